/*
 * Exercises the TSCALE dialog, which edits one monitor slot's scaling level in MaxL and its Active
 * flag in CB1, and the functions that load and store those levels. Each test points SettingsStore
 * at an ini file in its own temporary directory and calls InitSignalScaling before and after, so
 * levels start at their default 100 and nothing stored carries over between tests. ScaleDialogSlot
 * selects the slot that FormShow loads and Accept saves, so it is set before FormShow. Levels are
 * kept as MSCALE<slot> texts under SCALE and come back after a restart; the Active flags stay in
 * memory only.
 */
#include "panels/scl.h"
#include "platform/settings.h"
#include "tests/platform/widget_events.h"
#include "tests/support/scripted_messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
const QString Key = QStringLiteral("SOFTWARE\\ORVI\\K7\\SCL\\SETTINGS");

class ScalingDialog : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::SetFile(dir.filePath(QStringLiteral("settings.ini")));
        InitSignalScaling();
    }
    void TearDown() override { InitSignalScaling(); }

    // Digits go with their own key codes and every other character with Key_A, always carrying the
    // real character as text, so the field's filter judges by the text.
    static void Type(QLineEdit &edit, const QString &text) {
        for (QChar c : text)
            SendKey(edit, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
    }
    // Sends focus-out straight to the edit, running the clamp on leaving without a shown window
    // holding real focus.
    static void Leave(QLineEdit &edit) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&edit, &out);
    }
    static void Replace(TSCALE &d, const QString &text) {
        d.MaxL->clear();
        Type(*d.MaxL, text);
    }
    // Reads a slot's stored text; "missing" marks a slot never written.
    static QString Stored(int slot) {
        return SettingsStore(Key).ReadString(QStringLiteral("SCALE"), QStringLiteral("MSCALE%1").arg(slot),
                                             QStringLiteral("missing"));
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(ScalingDialog, LeavingTheLevelClampsIt) {
    TSCALE d;
    d.FormShow();
    struct Case {
        const char *typed, *shown;
    };
    const Case cases[] = {{"2500", "2000.00"}, {"0", "1.00"},     {"", "1.00"},  {"2000", "2000.00"},
                          {"12.5", "12.50"},   {"0.004", "1.00"}, {".", "1.00"}, {"1999.999", "2000.00"}};
    for (const Case &c : cases) {
        Replace(d, QString::fromLatin1(c.typed));
        Leave(*d.MaxL);
        EXPECT_EQ(d.MaxL->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

TEST_F(ScalingDialog, OnlyDigitsAndThePointCanBeTyped) {
    TSCALE d;
    d.MaxL->clear();
    for (QString key : {QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("-"), QStringLiteral(","),
                        QStringLiteral(" "), QStringLiteral("e")})
        SendKey(*d.MaxL, Qt::Key_A, key);
    EXPECT_EQ(d.MaxL->text(), QString());
    Type(*d.MaxL, QStringLiteral("12.5"));
    EXPECT_EQ(d.MaxL->text(), QStringLiteral("12.5"));
    SendKey(*d.MaxL, Qt::Key_Backspace);
    EXPECT_EQ(d.MaxL->text(), QStringLiteral("12."));
    // The field holds at most eight characters: "12." takes three, so only 12345 of the typed
    // digits fit.
    Type(*d.MaxL, QStringLiteral("123456789"));
    EXPECT_EQ(d.MaxL->text(), QStringLiteral("12.12345")); // eight characters at most
    // Enter writes the number with two decimals and leaves the dialog open.
    d.MaxL->setText(QStringLiteral("42"));
    SendKey(*d.MaxL, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(d.MaxL->text(), QStringLiteral("42.00"));
    // Result 0 means the dialog was neither accepted nor rejected.
    EXPECT_EQ(d.result(), 0);
}

TEST_F(ScalingDialog, ShowTakesTheSlotsLevelAndFlag) {
    TSCALE d; // reads the stored levels: none, so 100 each
    MonitorScaleLevel[3] = 75.5;
    MonitorScaleActive[3] = true;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Signal Scaling"));
    EXPECT_EQ(d.MaxL->text(), QStringLiteral("100.00"));
    ScaleDialogSlot = 3;
    d.Comment->setText(QStringLiteral("old"));
    // FormShow takes the slot's level and flag from memory, titles the window with the slot number
    // and empties Comment.
    d.FormShow();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Monitor Signal 3 Scaling"));
    EXPECT_EQ(d.MaxL->text(), QStringLiteral("75.50"));
    EXPECT_TRUE(d.CB1->isChecked());
    EXPECT_TRUE(d.Comment->text().isEmpty());
    EXPECT_EQ(d.OKBTN->text(), QStringLiteral("&Accept"));
    EXPECT_EQ(d.CANCEL->toolTip(), QStringLiteral("Discard changes, return to main menu"));
}

TEST_F(ScalingDialog, AcceptStoresAndAClampedLevelSurvivesARestart) {
    {
        TSCALE d;
        ScaleDialogSlot = 2;
        d.FormShow();
        // Accept clamps even text that never left the field, so 2500 is saved and kept as 2000.
        Replace(d, QStringLiteral("2500")); // still in the edit when Accept is pressed
        d.CB1->setChecked(true);
        d.OKBTN->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(MonitorScaleLevel[2], 2000);
        EXPECT_TRUE(MonitorScaleActive[2]);
        EXPECT_EQ(Stored(2), QStringLiteral("2000.00"));
        // FormShow loads slot 4's flag, false, and CB1 is left unchecked, so Accept keeps it
        // false.
        ScaleDialogSlot = 4;
        d.FormShow();
        Replace(d, QStringLiteral("50"));
        d.OKBTN->click();
        EXPECT_EQ(Stored(4), QStringLiteral("50.00"));
        EXPECT_EQ(MonitorScaleLevel[4], 50);
        EXPECT_FALSE(MonitorScaleActive[4]);
    }
    // The program starts again: the levels come back, the Active flags do not.
    InitSignalScaling();
    TSCALE again;
    EXPECT_EQ(MonitorScaleLevel[2], 2000);
    EXPECT_EQ(MonitorScaleLevel[4], 50);
    EXPECT_EQ(MonitorScaleLevel[1], 100);
    EXPECT_FALSE(MonitorScaleActive[2]);
    ScaleDialogSlot = 2;
    again.FormShow();
    EXPECT_EQ(again.MaxL->text(), QStringLiteral("2000.00"));
    EXPECT_FALSE(again.CB1->isChecked());
}

TEST_F(ScalingDialog, CancelAndEscapeKeepTheLevelAndFlag) {
    TSCALE d;
    MonitorScaleLevel[1] = 30;
    MonitorScaleActive[1] = true;
    d.FormShow();
    Replace(d, QStringLiteral("99"));
    d.CB1->setChecked(false);
    d.CANCEL->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(MonitorScaleLevel[1], 30);
    EXPECT_TRUE(MonitorScaleActive[1]);
    // Neither Cancel nor Escape writes the store, so slot 1 was never stored.
    EXPECT_EQ(Stored(1), QStringLiteral("missing"));
    d.FormShow();
    EXPECT_EQ(d.MaxL->text(), QStringLiteral("30.00"));
    Replace(d, QStringLiteral("7"));
    SendKey(d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(MonitorScaleLevel[1], 30);
}

TEST_F(ScalingDialog, EscapeAndTabWorkFromTheLevelField) {
    // The keys as the keyboard gives them: their text is a control character.
    TSCALE d;
    MonitorScaleLevel[1] = 30;
    d.FormShow();
    d.show();
    QApplication::setActiveWindow(&d);
    d.MaxL->setFocus();
    ASSERT_TRUE(d.MaxL->hasFocus());
    // Tab and Escape go through QTest's key delivery here rather than SendKey.
    QTest::keyClick(d.MaxL, Qt::Key_Tab);
    EXPECT_FALSE(d.MaxL->hasFocus()) << "Tab moves on";
    EXPECT_TRUE(d.isVisible());
    d.MaxL->setFocus();
    d.MaxL->selectAll();
    QTest::keyClicks(d.MaxL, QStringLiteral("x5"));
    EXPECT_EQ(d.MaxL->text(), QStringLiteral("5")) << "typed letters are still refused";
    QTest::keyClick(d.MaxL, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(MonitorScaleLevel[1], 30);
}

TEST_F(ScalingDialog, StoredLevelsAreCheckedWhenRead) {
    SettingsStore reg(Key);
    // Index 0 is unused; slots 1 to 6 get text that is no number, above 2000, negative, zero,
    // nothing and 24 digits.
    const char *stored[7] = {nullptr, "abc", "5000", "-3", "0", nullptr, "123456789012345678901234"};
    for (int i = 1; i <= 6; ++i)
        if (stored[i])
            reg.WriteString(QStringLiteral("SCALE"), QStringLiteral("MSCALE%1").arg(i),
                            QString::fromLatin1(stored[i]));
    reg.Flush();
    MonitorScaleLevel[1] = 55; // a text that is no number leaves the level as it was
    ReadMonitorScaleLevels();
    EXPECT_EQ(MonitorScaleLevel[1], 55);
    EXPECT_EQ(MonitorScaleLevel[2], 2000);
    // Values below 1 rise to the minimum 1.
    EXPECT_EQ(MonitorScaleLevel[3], 1);
    EXPECT_EQ(MonitorScaleLevel[4], 1);
    EXPECT_EQ(MonitorScaleLevel[5], 100);  // missing: "100.0"
    EXPECT_EQ(MonitorScaleLevel[6], 2000); // cut to 20 characters, then limited
}

// ShowSignalScaling records the slot and runs the dialog modally, returning the scripted answer;
// d's field reading 12.00 shows the existing instance was the one loaded for slot 5.
TEST_F(ScalingDialog, PanelButtonsShowTheDialogModally) {
    TSCALE d;
    MonitorScaleLevel[5] = 12;
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TSCALE"), QDialog::Rejected);
    EXPECT_EQ(ShowSignalScaling(5), QDialog::Rejected);
    EXPECT_EQ(ScaleDialogSlot, 5);
    EXPECT_EQ(d.MaxL->text(), QStringLiteral("12.00"));
    EXPECT_EQ(msgs.Shown.value(0), QStringLiteral("TSCALE: Monitor Signal 5 Scaling"));
}
