/*
 * Tests for the Program setup window TPSetup, using the ShellTest helpers SetSetting and Setting
 * on the PRG section, where Setting returns "<missing>" for an absent item. Building a TPSetup
 * reads the stored PRG values into the Opt globals and ScanNodeCount, FormShow copies the globals
 * onto the boxes and writes L1 and L9 to match the program's state, and SpeedButton1Click writes
 * every option as "1" or "0", applies it and logs "Program setup activated". Changing L1 makes the
 * accept ask StandardChanged, and only a Yes calls DriveSelectionRequested. When the file cannot
 * be written, the accept reports the failure and changes neither the stored values nor the
 * globals.
 */
#include "platform/system.h"
#include "shell/setup.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/full_disk.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {
// Asked on accept only when the L1 box differs from OptStandardSoftware.
const QString StandardChanged = QStringLiteral(
    "Standard software setup has been changed, to activate this function select drive model. Proceed?");

class Setup : public ShellTest {
protected:
    // A click on the box's indicator, as a user makes it.
    static void ClickBox(QCheckBox *box) {
        // The x of 6 pixels at half height puts the click on the indicator at the box's left edge.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    // Follows the order of ProgramOptions(), so expected lists are in that table's order, not in
    // L-number order.
    QStringList CheckedBoxes(const TPSetup &w) const {
        QStringList on;
        for (const ProgramOption &o : ProgramOptions())
            if (w.Box(QString::fromLatin1(o.Value))->isChecked())
                on << QString::fromLatin1(o.Value);
        return on;
    }
};
} // namespace

TEST_F(Setup, EmptySettingsGiveTheDefaults) {
    TPSetup w;
    // Created: L1 false and L9 true until the main window reads them again.
    EXPECT_FALSE(OptStandardSoftware);
    EXPECT_TRUE(OptTransparentSoftware);
    EXPECT_TRUE(OptShowWelcome);
    EXPECT_TRUE(OptOverviewAfterRead);
    EXPECT_TRUE(OptSerialHeartbeat);
    EXPECT_FALSE(OptAdvancedParameters);
    EXPECT_EQ(ScanNodeCount, 16);

    OptStandardSoftware = true; // as the main window's first show reads it
    OptTransparentSoftware = false;
    w.FormShow();
    EXPECT_EQ(CheckedBoxes(w),
              (QStringList{"L1", "L14", "L4", "L26", "L7", "L8", "L13", "L12", "L21", "L28"}));
    EXPECT_TRUE(w.Class60Hz->isChecked());
    EXPECT_FALSE(w.Class50Hz->isChecked());
    EXPECT_TRUE(w.Box(QStringLiteral("L9"))->isEnabled());
    EXPECT_EQ(w.SCANNODE->text(), QStringLiteral("16"));
    EXPECT_TRUE(w.SetupFormReady);
    // The two standard-software values were written to match the program's state.
    EXPECT_EQ(Setting("PRG", "L1"), "1");
    // L9 stays missing while L1 is written, so FormShow writes only the values that differ from
    // the stored ones.
    EXPECT_EQ(Setting("PRG", "L9"), "<missing>");
}

TEST_F(Setup, PagesShowTheirOptionsAndHideTheHiddenOnes) {
    TPSetup w;
    ASSERT_EQ(w.PageControl->count(), 4);
    EXPECT_EQ(w.PageControl->tabText(0), "Software / Network");
    EXPECT_EQ(w.PageControl->tabText(3), "Keypad /  Operator");
    EXPECT_EQ(w.windowTitle(), "Program setup");
    for (const char *hidden : {"L9", "L14", "L10"})
        EXPECT_TRUE(w.Box(QString::fromLatin1(hidden))->isHidden()) << hidden;
    EXPECT_FALSE(w.Box(QStringLiteral("L15"))->isHidden()); // advanced parameters can be switched on
    EXPECT_EQ(w.Box("L5")->text(), "Startup questions (e.g drive connected ? etc..)");
    EXPECT_EQ(w.SCANNODE->maxLength(), 3);
    // Windows that come later: their controls stay disabled until they exist.
    EXPECT_FALSE(w.Help->isEnabled());
    EXPECT_FALSE(w.URL->isEnabled());
}

TEST_F(Setup, StoredValuesAndGarbageAreRead) {
    SetSetting("PRG", "L4", "0");
    // A value counts as true when it begins with "1", so "1yes" is true and "true" is false; NSC
    // "abc" falls back to 16.
    SetSetting("PRG", "L16", "1yes");
    SetSetting("PRG", "L21", "true"); // not beginning with "1": false
    SetSetting("PRG", "L24", "1");
    SetSetting("PRG", "NSC", "abc");
    TPSetup w;
    EXPECT_FALSE(OptShowWelcome);
    EXPECT_TRUE(OptConfirmRun);
    EXPECT_FALSE(OptConfirmOperatorClose);
    EXPECT_TRUE(OptClass50Hz);
    EXPECT_EQ(ScanNodeCount, 16);
    w.FormShow();
    EXPECT_TRUE(w.Class50Hz->isChecked());
    EXPECT_FALSE(w.Class60Hz->isChecked());
}

TEST_F(Setup, NodeCountIsKeptWithinTheStationAddresses) {
    struct Case {
        const char *stored;
        int count;
    } cases[] = {{"300", 254}, {"254", 254}, {"0", 1}, {"-7", 1},
                 {"1", 1},     {"12", 12},   {"", 16}, {"1.5", 16}};
    for (const Case &c : cases) {
        SetSetting("PRG", "NSC", QString::fromLatin1(c.stored));
        TPSetup w;
        EXPECT_EQ(ScanNodeCount, c.count) << c.stored;
        w.FormShow();
        EXPECT_EQ(w.SCANNODE->text(), QString::number(c.count)) << c.stored;
    }
}

TEST_F(Setup, NodeCountEditFiltersKeysAndClampsWhenLeft) {
    TPSetup w;
    w.SCANNODE->clear();
    // The filter drops "a", " " and "x", and the three-character limit stops the rest at "300";
    // leaving the field then clamps it to 254.
    QTest::keyClicks(w.SCANNODE, QStringLiteral("3a0 0x"));
    EXPECT_EQ(w.SCANNODE->text(), "300"); // letters and blanks dropped, three characters at most
    w.SCANNODEExit();
    EXPECT_EQ(w.SCANNODE->text(), "254");

    struct Case {
        const char *typed, *left;
    } cases[] = {{"", "1"}, {"0", "1"}, {"-5", "1"}, {"254", "254"}, {"1.5", "1.5"}, {"-", "-"}, {"7", "7"}};
    for (const Case &c : cases) {
        w.SCANNODE->setText(QString::fromLatin1(c.typed));
        w.SCANNODEExit();
        EXPECT_EQ(w.SCANNODE->text(), QString::fromLatin1(c.left)) << c.typed;
    }
    // Backspace removes the last "7", leaving the field empty.
    QTest::keyClick(w.SCANNODE, Qt::Key_Backspace);
    EXPECT_EQ(w.SCANNODE->text(), "");
}

TEST_F(Setup, AcceptWritesEveryValueAsTextAndAppliesIt) {
    SetSetting("PRG", "L14", "0"); // a hidden option keeps what it was
    TPSetup w;
    OptStandardSoftware = true;
    OptTransparentSoftware = false;
    w.FormShow();
    w.Box("L22")->setChecked(true);
    w.Box("L4")->setChecked(false);
    w.Class50Hz->setChecked(true);
    w.SCANNODE->setText(QStringLiteral("40"));
    // A ScriptedMessages with no expectations: L1 is unchanged, so no question is expected.
    ScriptedMessages msgs;
    w.SpeedButton1Click();

    for (const ProgramOption &o : ProgramOptions()) {
        const QString v = Setting("PRG", QString::fromLatin1(o.Value));
        EXPECT_TRUE(v == "1" || v == "0") << o.Value << " " << v.toStdString();
    }
    EXPECT_EQ(Setting("PRG", "L22"), "1");
    EXPECT_EQ(Setting("PRG", "L4"), "0");
    // Hidden boxes are written as well, with the values they were loaded with: L14 keeps "0" and
    // L9 becomes "0".
    EXPECT_EQ(Setting("PRG", "L14"), "0");
    EXPECT_EQ(Setting("PRG", "L9"), "0");
    EXPECT_EQ(Setting("PRG", "L24"), "1");
    EXPECT_EQ(Setting("PRG", "NSC"), "40");
    EXPECT_TRUE(OptIgnoreCommErrors);
    EXPECT_FALSE(OptShowWelcome);
    EXPECT_FALSE(OptSerialHeartbeat);
    EXPECT_TRUE(OptClass50Hz);
    EXPECT_EQ(ScanNodeCount, 40);
    // The accept adds a single event log line.
    EXPECT_EQ(Log, QStringList{"Program setup activated"});
}

TEST_F(Setup, AcceptWithoutChangesRewritesTheSameValues) {
    SetSetting("PRG", "L10", "1");
    SetSetting("PRG", "L15", "1");
    SetSetting("PRG", "NSC", "9");
    TPSetup w;
    OptStandardSoftware = true;
    OptTransparentSoftware = false;
    w.FormShow();
    ScriptedMessages msgs;
    w.SpeedButton1Click();
    EXPECT_EQ(Setting("PRG", "L10"), "1");
    EXPECT_EQ(Setting("PRG", "L15"), "1");
    EXPECT_EQ(Setting("PRG", "L1"), "1");
    EXPECT_EQ(Setting("PRG", "NSC"), "9");
    EXPECT_TRUE(OptShowListMenu);
    EXPECT_TRUE(OptAdvancedParameters);
}

// An entry that is no whole number leaves the stored count and ScanNodeCount at 20, while "300"
// accepted before leaving the field is clamped on accept and applied as 254.
TEST_F(Setup, NodeCountThatIsNoWholeNumberKeepsTheStoredValue) {
    SetSetting("PRG", "NSC", "20");
    TPSetup w;
    w.FormShow();
    ScriptedMessages msgs;
    w.SCANNODE->setText(QStringLiteral("1.5"));
    w.SpeedButton1Click();
    EXPECT_EQ(Setting("PRG", "NSC"), "20");
    EXPECT_EQ(ScanNodeCount, 20);
    w.SCANNODE->setText(QStringLiteral("300")); // accepted before leaving the field: read back clamped
    w.SpeedButton1Click();
    EXPECT_EQ(ScanNodeCount, 254);
}

TEST_F(Setup, ChangingTheStandardSoftwareAsksForTheDriveModel) {
    TPSetup w;
    int selections = 0;
    w.DriveSelectionRequested = [&] { ++selections; };
    // Asked twice, once answered Yes and once No: L1 is written "0" either way, but only the Yes
    // calls DriveSelectionRequested, so the count ends at 1.
    for (MsgResult answer : {MsgResult::Yes, MsgResult::No}) {
        OptStandardSoftware = true;
        OptTransparentSoftware = false;
        w.FormShow();
        w.Box("L1")->setChecked(false);
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning, StandardChanged, answer);
        w.SpeedButton1Click();
        EXPECT_FALSE(OptStandardSoftware); // the new setting holds either way
        EXPECT_EQ(Setting("PRG", "L1"), "0");
    }
    EXPECT_EQ(selections, 1);

    // Unchanged: no question.
    w.FormShow();
    ScriptedMessages quiet;
    w.SpeedButton1Click();
    EXPECT_EQ(selections, 1);
}

TEST_F(Setup, FileLoadsThatSwitchedTheStandardSoftwareAreWrittenAtShow) {
    SetSetting("PRG", "L1", "1");
    TPSetup w;
    // FormShow writes the globals back: L1 becomes "0" and L9 "1", and L9 is enabled only while L1
    // is checked.
    OptStandardSoftware = false; // a file load switched it off, and on the transparent one
    OptTransparentSoftware = true;
    w.FormShow();
    EXPECT_EQ(Setting("PRG", "L1"), "0");
    EXPECT_EQ(Setting("PRG", "L9"), "1");
    EXPECT_FALSE(w.Box("L1")->isChecked());
    EXPECT_TRUE(w.Box("L9")->isChecked());
    EXPECT_FALSE(w.Box("L9")->isEnabled());
}

TEST_F(Setup, BoxClicksAndPageButtons) {
    TPSetup w;
    OptStandardSoftware = true;
    OptTransparentSoftware = false;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    w.PageControl->setCurrentIndex(0);
    // Unchecking L1 disables L9 and checking it again enables it.
    ClickBox(w.Box("L1"));
    EXPECT_FALSE(w.Box("L9")->isEnabled());
    ClickBox(w.Box("L1"));
    EXPECT_TRUE(w.Box("L9")->isEnabled());

    w.PageControl->setCurrentIndex(1);
    {
        ScriptedMessages msgs;
        // Checking L5 while L4 is checked shows this notice, and both boxes stay checked.
        msgs.Expect(MsgKind::Information,
                    QStringLiteral("Uncheck the welcome screen option for the startup questions to work!"));
        ClickBox(w.Box("L5"));
        EXPECT_TRUE(w.Box("L5")->isChecked());
        EXPECT_TRUE(w.Box("L4")->isChecked());
    }
    {
        ScriptedMessages quiet; // unchecking, or checking without the welcome box, says nothing
        ClickBox(w.Box("L5"));
        w.Box("L4")->setChecked(false);
        ClickBox(w.Box("L5"));
    }

    w.PageControl->setCurrentIndex(3);
    // Next on the last page wraps to the first, and Back on the first wraps to the last.
    w.NextStepButton->click();
    EXPECT_EQ(w.PageControl->currentIndex(), 0);
    w.BackStepButton->click();
    EXPECT_EQ(w.PageControl->currentIndex(), 3);
    w.BackStepButton->click();
    EXPECT_EQ(w.PageControl->currentIndex(), 2);

    // Cancel closes without writing.
    w.Box("L22")->setChecked(true);
    // Escape closes the window without writing, so L22 stays missing.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Setting("PRG", "L22"), "<missing>");
}

// Needs a disk that can be filled, and is skipped where none is available.
TEST_F(Setup, AcceptThatCannotStoreSaysSoAndKeepsTheStoredOptions) {
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    SetSetting("PRG", "NSC", "20");
    const QString file = disk.Path(QStringLiteral("settings.ini"));
    ASSERT_TRUE(QFile::copy(SettingsStore::File(), file));
    // A copy of the current settings on the disk becomes the settings file, so the accept writes
    // there.
    SettingsStore::SetFile(file);
    int beeps = 0;
    SetBeepHook([&] { ++beeps; });
    TPSetup w;
    OptStandardSoftware = true; // as the main window's first show reads it
    OptTransparentSoftware = false;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ClickBox(w.Box("L22"));
    ClickBox(w.Box("L1"));
    w.SCANNODE->setText(QStringLiteral("40"));
    ASSERT_TRUE(w.Box("L22")->isChecked());
    // Fill(0) leaves no room at all, so the write during accept fails.
    ASSERT_TRUE(disk.Fill(0));
    // These bytes are compared after the failed accept to prove that the file was left untouched.
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error, QStringLiteral("Not possible to save program setup to disk!"));
        // The failed accept shows one error with one beep, adds no log line, keeps the old globals
        // and the old stored values, and leaves the window open.
        QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    }
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(Log.isEmpty()) << Log.join(u'|').toStdString();
    EXPECT_FALSE(OptIgnoreCommErrors);
    EXPECT_TRUE(OptStandardSoftware);
    EXPECT_EQ(ScanNodeCount, 20);
    EXPECT_EQ(Setting("PRG", "L22"), "<missing>");
    EXPECT_EQ(Setting("PRG", "NSC"), "20");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
    // The window keeps the choices, to be accepted again once there is room.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Box("L22")->isChecked());
    // With space free again, the same choices are accepted; L1 changed, so the question comes
    // back, and a No still applies everything without a second beep.
    disk.Free();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning, StandardChanged, MsgResult::No);
        QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    }
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Log, QStringList{"Program setup activated"});
    EXPECT_TRUE(OptIgnoreCommErrors);
    EXPECT_FALSE(OptStandardSoftware);
    EXPECT_EQ(ScanNodeCount, 40);
    EXPECT_EQ(Setting("PRG", "L22"), "1");
    EXPECT_FALSE(w.isVisible());
    // The hook is cleared before beeps, which the hook refers to, goes out of scope.
    SetBeepHook(nullptr);
}
