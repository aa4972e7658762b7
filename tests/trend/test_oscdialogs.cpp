/*
 * Tests for the trend window's sample rate (TSMP), trigger (TTRG) and signal colour (TSIGCOLOR)
 * dialogs, driven through simulated keys, focus changes, clipboard pastes and button clicks. Free
 * helpers feed text into a QLineEdit in those four ways. Two fixtures reset the static and global
 * values the dialogs share across instances. For dialogs a window opens itself, ScriptedMessages
 * is told in advance which dialog will appear, what result it ends with and what to do inside it;
 * the window's action is triggered after that.
 */
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/instruments.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "tests/platform/widget_events.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"
#include "trend/oscdialogs.h"
#include "trend/oscil.h"

#include "tests/support/fake_services.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sends each character as one key press: digits use the matching Qt::Key_0 to Key_9 code, and any
// other character goes as Key_A carrying that character as its text, so the edit's filter judges
// the text alone.
void Type(QLineEdit &edit, const QString &text) {
    for (QChar c : text)
        SendKey(edit, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
}
// A Tab-reason FocusOut event makes the edit act as if the user tabbed away, with no second widget
// needed to take the focus.
void Leave(QLineEdit &edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &out);
}
// The "\r" text goes with Key_Return so that handlers reading either the key or the text both see
// Enter.
void Enter(QLineEdit &edit) {
    SendKey(edit, Qt::Key_Return, QStringLiteral("\r"));
}
// Goes through the real clipboard so QLineEdit::paste runs the same filtering and length limit a
// user's paste would.
void Paste(QLineEdit &edit, const QString &text) {
    QApplication::clipboard()->setText(text);
    edit.paste();
}

class SampleRateDialog : public ::testing::Test {
protected:
    // SampleDialogValue is static and outlives every TSMP, so it is reset to 10 on both sides of
    // each test to keep cases from leaking into one another.
    void SetUp() override { TSMP::SampleDialogValue = 10; }
    void TearDown() override { TSMP::SampleDialogValue = 10; }
};

class TrendDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test writes its settings into a fresh temporary directory, so stored colours start
        // out absent and StoredColour can report "missing".
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        InitControlTables();
        FirmwareIndex = 1;
        TrendOffline = false;
        TrendRunning = false;
        TSMP::SampleDialogValue = 10;
        TrendCustomDivisor = 10;
    }
    void TearDown() override {
        TSMP::SampleDialogValue = 10;
        TrendCustomDivisor = 10;
    }
    // Reads the stored value for signal n, with "missing" as the default so a colour that was
    // never saved can be told apart from any stored number.
    static QString StoredColour(int n) {
        return SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\OSC\\SETTINGS"))
            .ReadString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG%1").arg(n),
                        QStringLiteral("missing"));
    }
    // The colour dialog answers `colour`.
    void ExpectColour(const QColor &colour) {
        msgs.ExpectDialog(QStringLiteral("ColorDialog"), QDialog::Accepted,
                          [colour](QDialog &d) { static_cast<QColorDialog &>(d).setCurrentColor(colour); });
    }

    // Declared before msgs, so the temporary directory exists by the time SetUp points the
    // settings file into it.
    QTemporaryDir dir;
    ScriptedMessages msgs;
};

} // namespace

TEST_F(SampleRateDialog, TheEditGivesTheValue) {
    enum Way { Leaving, Pressing };
    struct Case {
        const char *typed;
        Way way;
        const char *shown;
        Word value;
    };
    // The typed text, then whether focus leaves or Enter is pressed, then the text shown and the
    // value stored. Leaving turns 0, an empty edit or a lone "-" into 1, while Enter leaves 0 as
    // it is. Negative numbers wrap into the unsigned 16-bit range: "-1" becomes 65535 and "-2"
    // becomes 65534.
    const Case cases[] = {
        {"0", Leaving, "1", 1},           {"", Leaving, "1", 1},           {"-", Leaving, "1", 1},
        {"-1", Pressing, "65535", 65535}, {"-1", Leaving, "65535", 65535}, {"250", Leaving, "250", 250},
        {"0", Pressing, "0", 0},          {"", Pressing, "0", 0},          {"9999", Pressing, "9999", 9999},
        {"-2", Pressing, "65534", 65534},
    };
    TSMP d;
    for (const Case &c : cases) {
        // Cleared before every case so each one types into an empty edit.
        d.SAMPLER->clear();
        Type(*d.SAMPLER, QString::fromLatin1(c.typed));
        if (c.way == Leaving)
            Leave(*d.SAMPLER);
        else
            Enter(*d.SAMPLER);
        EXPECT_EQ(d.SAMPLER->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(TSMP::SampleDialogValue, c.value) << c.typed;
        // The result stays 0 (neither accepted nor rejected) because Enter and focus loss only
        // update the value and never close the dialog.
        EXPECT_EQ(d.result(), 0) << "Enter never closes the dialog";
    }

    // Accept turns a 0 left by Enter into 1 too.
    d.SAMPLER->clear();
    // Enter stores the 0 first; OK must then raise it to 1 in both the static value and the edit.
    Type(*d.SAMPLER, QStringLiteral("0"));
    Enter(*d.SAMPLER);
    d.OKBTN->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(TSMP::SampleDialogValue, 1);
    EXPECT_EQ(d.SAMPLER->text(), QStringLiteral("1"));

    // The value outlives the dialog and the next one shows it.
    TSMP::SampleDialogValue = 65535;
    // A freshly constructed dialog shows the constructor's 10; only FormShow copies in the static
    // value, here 65535.
    TSMP next;
    EXPECT_EQ(next.SAMPLER->text(), QStringLiteral("10"));
    next.FormShow();
    EXPECT_EQ(next.SAMPLER->text(), QStringLiteral("65535"));
}

TEST_F(SampleRateDialog, OnlyDigitsAndTheMinusAreTypedOrPasted) {
    TSMP d;
    d.SAMPLER->clear();
    // None of these keys is a digit or a minus, so the edit stays empty.
    for (const char *key : {"a", "Z", ".", ",", " ", "+", "e"})
        SendKey(*d.SAMPLER, Qt::Key_A, QString::fromLatin1(key));
    EXPECT_EQ(d.SAMPLER->text(), QString());
    // The fifth digit is dropped, so typing "12345" gives "1234".
    Type(*d.SAMPLER, QStringLiteral("12345"));
    EXPECT_EQ(d.SAMPLER->text(), QStringLiteral("1234")) << "four characters are typed at most";
    SendKey(*d.SAMPLER, Qt::Key_Backspace);
    EXPECT_EQ(d.SAMPLER->text(), QStringLiteral("123"));

    struct Case {
        const char *before, *pasted, *after;
    };
    // Before, pasted, after: a paste keeps only its digits and minus, then the result is cut to
    // the same limit as typing. For example, "12" plus "3456" gives "1234". "65535" is already
    // past the limit, so pasting "1" onto it changes nothing.
    const Case cases[] = {
        {"", "1a2b", "12"},      {"", "x-7y", "-7"}, {"", "123456", "1234"}, {"5", "abc", "5"},
        {"65535", "1", "65535"}, {"", "   ", ""},    {"12", "3456", "1234"},
    };
    for (const Case &c : cases) {
        d.SAMPLER->setText(QString::fromLatin1(c.before));
        // Puts the cursor at the end so the paste appends to "before".
        d.SAMPLER->end(false);
        Paste(*d.SAMPLER, QString::fromLatin1(c.pasted));
        EXPECT_EQ(d.SAMPLER->text(), QString::fromLatin1(c.after)) << c.before << " + " << c.pasted;
    }
    // A paste over a selection replaces it within the same limit.
    d.SAMPLER->setText(QStringLiteral("65535"));
    // With everything selected, "65535" is replaced rather than added to, and "7q7" filters to
    // "77".
    d.SAMPLER->selectAll();
    Paste(*d.SAMPLER, QStringLiteral("7q7"));
    EXPECT_EQ(d.SAMPLER->text(), QStringLiteral("77"));
}

TEST_F(TrendDialogs, CustomSampleRateStoresTheDialogsValue) {
    TOscilloscope w{TestLine()};
    // Before the window is shown, and again while "Ultra Fast" is selected, the command stays
    // disabled; only choosing "Custom" enables it.
    EXPECT_FALSE(w.CustomSampleRate->isEnabled());
    w.show();
    // The box on "Ultra Fast" has no custom rate to set; on "Custom" it has.
    ASSERT_EQ(w.SampleBox->currentText(), QStringLiteral("Ultra Fast"));
    EXPECT_FALSE(w.CustomSampleRate->isEnabled());
    w.SampleBox->setCurrentIndex(w.SampleBox->findText(QStringLiteral("Custom")));
    ASSERT_TRUE(w.CustomSampleRate->isEnabled());

    // The dialog opens with the static value, still 10 from SetUp. Typing 250 and clicking OK
    // stores it, and the window copies it into TrendCustomDivisor.
    msgs.ExpectDialog(QStringLiteral("TSMP"), QDialog::Accepted, [](QDialog &d) {
        auto &smp = static_cast<TSMP &>(d);
        EXPECT_EQ(smp.SAMPLER->text(), QStringLiteral("10"));
        smp.SAMPLER->clear();
        Type(*smp.SAMPLER, QStringLiteral("250"));
        smp.OKBTN->click();
    });
    // The expectation above must be queued before the trigger, because the dialog runs modally
    // inside this call.
    w.CustomSampleRate->trigger();
    EXPECT_EQ(TrendCustomDivisor, 250);

    // Closed another way after Enter left 0: the window still never gets a divisor of 0.
    msgs.ExpectDialog(QStringLiteral("TSMP"), QDialog::Rejected, [](QDialog &d) {
        auto &smp = static_cast<TSMP &>(d);
        EXPECT_EQ(smp.SAMPLER->text(), QStringLiteral("250"));
        smp.SAMPLER->clear();
        Enter(*smp.SAMPLER);
        smp.reject();
    });
    w.CustomSampleRate->trigger();
    // Enter on an empty edit leaves 0, then the dialog is rejected; the window still ends up with
    // a divisor of 1, never 0. The dialog showed 250, the value kept from the previous run.
    EXPECT_EQ(TrendCustomDivisor, 1);

    // Offline the command stays off.
    w.hide();
    // Enablement is judged when the window is shown, so the window is hidden and shown again for
    // TrendOffline to take effect.
    TrendOffline = true;
    w.show();
    EXPECT_FALSE(w.CustomSampleRate->isEnabled());
    TrendOffline = false;
}

TEST_F(TrendDialogs, ColourChangedThenCancelStaysOnTheChartAndInTheSettings) {
    TOscilloscope w{TestLine()};
    w.show();
    // Dialog and window circles are indexed from 1 to 6, while OSC1 channels are indexed from 0:
    // circle 3 matches ChannelColour(2).
    const QColor before3 = w.SIGCOLOR[3]->Colour();
    const QColor chosen(12, 34, 56);
    msgs.ExpectDialog(QStringLiteral("TSIGCOLOR"), QDialog::Rejected, [&](QDialog &d) {
        auto &dialog = static_cast<TSIGCOLOR &>(d);
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(dialog.SIGCOLOR[size_t(n)]->Colour(), w.SIGCOLOR[size_t(n)]->Colour()) << n;
        ExpectColour(chosen);
        // The queued colour dialog answers `chosen`, so the chart, the dialog's circle and the
        // settings all change while TSIGCOLOR is still open.
        dialog.BitBtn[3]->click();
        // At once, before the dialog closes.
        EXPECT_EQ(w.OSC1->ChannelColour(2), chosen);
        EXPECT_EQ(dialog.SIGCOLOR[3]->Colour(), chosen);
        // The colour is stored as the decimal of ToWinColor under COLORSIG3.
        EXPECT_EQ(StoredColour(3), QString::number(ToWinColor(chosen)));
        // A choice that is cancelled changes nothing.
        msgs.ExpectDialog(QStringLiteral("ColorDialog"), QDialog::Rejected);
        // The rejected colour dialog leaves COLORSIG4 unwritten, and cancelling TSIGCOLOR itself
        // undoes none of the changes already applied.
        dialog.BitBtn[4]->click();
        dialog.CANCEL->click();
    });
    w.SelectColors->trigger();
    EXPECT_EQ(w.OSC1->ChannelColour(2), chosen);
    EXPECT_EQ(StoredColour(3), QString::number(ToWinColor(chosen)));
    EXPECT_EQ(StoredColour(4), QStringLiteral("missing"));
    // Cancelling leaves the window's own circle unchanged, even though the chart already uses the
    // new colour.
    EXPECT_EQ(w.SIGCOLOR[3]->Colour(), before3) << "the window's circle waits for its next show";
}

TEST_F(TrendDialogs, AcceptGivesTheColoursToTheWindowsCircles) {
    TOscilloscope w{TestLine()};
    w.show();
    const QColor chosen(200, 100, 0);
    const QColor before1 = w.SIGCOLOR[1]->Colour();
    msgs.ExpectDialog(QStringLiteral("TSIGCOLOR"), QDialog::Accepted, [&](QDialog &d) {
        auto &dialog = static_cast<TSIGCOLOR &>(d);
        ExpectColour(chosen);
        dialog.BitBtn[6]->click();
        dialog.OKBTN->click();
    });
    // The Display page's button opens the same dialog.
    ASSERT_TRUE(w.BitBtn1->isEnabled());
    // BitBtn1 opens TSIGCOLOR just like the SelectColors action. Accepting copies the colour into
    // the window's circle 6 and chart channel 5, and leaves circle 1 as it was.
    w.BitBtn1->click();
    EXPECT_EQ(w.SIGCOLOR[6]->Colour(), chosen);
    EXPECT_EQ(w.OSC1->ChannelColour(5), chosen);
    EXPECT_EQ(w.SIGCOLOR[1]->Colour(), before1);
    // Alt+C only works from the window if the action is added to it, which the second check
    // confirms.
    EXPECT_EQ(w.SelectColors->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    EXPECT_TRUE(w.actions().contains(w.SelectColors));
}

TEST_F(TrendDialogs, TriggerDialogStoresItsChoicesAndLogsThem) {
    LogServices services;
    QStringList &log = services.EventLog;
    TTRG d;
    EXPECT_EQ(d.Triggerchannel->currentText(), QStringLiteral("Auto"));
    // Seven entries: "Auto" at index 0 plus the channel choices, so index 3 gives TriggerChannel
    // 3.
    EXPECT_EQ(d.Triggerchannel->count(), 7);
    EXPECT_EQ(d.Edge->currentText(), QStringLiteral("Rise"));
    EXPECT_EQ(d.TRIGGERLEV->text(), QStringLiteral("0.00"));
    EXPECT_EQ(d.TriggerChannel, 0);
    EXPECT_FALSE(d.TriggerFalling);

    // The members follow the combo boxes as soon as the index changes, with no button press
    // needed.
    d.Triggerchannel->setCurrentIndex(3);
    d.Edge->setCurrentIndex(1);
    EXPECT_EQ(d.TriggerChannel, 3);
    EXPECT_TRUE(d.TriggerFalling);

    struct Case {
        const char *typed;
        bool enter;
        const char *shown;
        double level;
    };
    // Valid text is shown with two decimals. Letters are filtered out, so "a1b.2" becomes 1.2. A
    // lone "-" or an empty edit keeps the previous level, 1.20. Typing stops after eight
    // characters, so "123456789" gives 12345678.
    const Case cases[] = {
        {"12.5", true, "12.50", 12.5}, {"-3", false, "-3.00", -3},
        {"a1b.2", true, "1.20", 1.2},  {"-", false, "1.20", 1.2},
        {"", true, "1.20", 1.2},       {"123456789", true, "12345678.00", 12345678},
    };
    for (const Case &c : cases) {
        d.TRIGGERLEV->clear();
        Type(*d.TRIGGERLEV, QString::fromLatin1(c.typed));
        if (c.enter)
            Enter(*d.TRIGGERLEV);
        else
            Leave(*d.TRIGGERLEV);
        EXPECT_EQ(d.TRIGGERLEV->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_DOUBLE_EQ(d.TriggerLevel, c.level) << c.typed;
    }
    EXPECT_EQ(d.result(), 0);

    // No Enter or focus loss here: clicking OK must itself read "7.25" from the edit before
    // accepting.
    d.TRIGGERLEV->clear();
    Type(*d.TRIGGERLEV, QStringLiteral("7.25"));
    d.OKBTN->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Accepting writes exactly one event log line naming the channel, the edge and the level; the
    // earlier edits logged nothing.
    EXPECT_EQ(log, QStringList{QStringLiteral("Oscilloscope Triggering: set to Sig 3, Fall, Level=7.25")});
}

TEST_F(TrendDialogs, EnterPressesOnlyTheButtonThatHasTheFocus) {
    // In the sample rate and trigger dialogs Enter belongs to the edit or list it is typed into.
    TTRG trigger;
    trigger.show();
    // Each dialog is made the active window so that QTest key clicks reach the focused widget the
    // way real key presses would.
    QApplication::setActiveWindow(&trigger);
    for (QWidget *w :
         std::initializer_list<QWidget *>{trigger.Triggerchannel, trigger.Edge, trigger.TRIGGERLEV}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_TRUE(trigger.isVisible()) << w->objectName().toStdString();
    }
    TSMP sample;
    sample.show();
    QApplication::setActiveWindow(&sample);
    sample.SAMPLER->setFocus();
    QTest::keyClick(sample.SAMPLER, Qt::Key_Return);
    EXPECT_TRUE(sample.isVisible());

    // The colour dialog holds only buttons: Enter presses the focused one.
    TSIGCOLOR colours;
    colours.show();
    QApplication::setActiveWindow(&colours);
    // Enter on a focused colour button opens the colour dialog, as the queued ColorDialog shows.
    // Rejecting that choice leaves TSIGCOLOR open.
    colours.BitBtn[2]->setFocus();
    msgs.ExpectDialog(QStringLiteral("ColorDialog"), QDialog::Rejected);
    QTest::keyClick(colours.BitBtn[2], Qt::Key_Return);
    // Reports whether every queued dialog actually appeared.
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(colours.isVisible());
}
