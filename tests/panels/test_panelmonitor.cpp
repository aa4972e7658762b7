// The keypad's monitor displays: the offered signals, the default selections, the value rules,
// one display a pass, and the up and down keys.
#include "keypad_fixture.h"
#include "model/vardrive.h"
#include "panels/panelmonitor.h"
#include "platform/digital.h"
#include "tests/support/fatal_catcher.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Scans MonitorList from row 1 through MonitorCount and returns the first row whose name matches
// exactly, or -1 when none does; callers assert a positive row before indexing with it.
int RowOf(const char *name) {
    for (int i = 1; i <= MonitorCount; ++i)
        if (MonitorList[size_t(i)]->Name == QLatin1String(name))
            return i;
    return -1;
}

// The tests here rewrite shared MonitorList rows and DriveRatedCurrent, so the control tables are
// rebuilt before each test and again after it.
class KeypadValues : public ::testing::Test {
protected:
    void SetUp() override {
        InitControlTables();
        // A nonzero rated current lets the rated-current kind produce a number; the one case
        // expecting "-" sets it to 0 itself.
        DriveRatedCurrent = 4;
    }
    void TearDown() override { InitControlTables(); }
};

TEST_F(KeypadValues, BuiltInListOffersThirteenEntries) {
    // The 'U' group with "1" is the built-in list; its count includes "NOT USED" at index 0, so 12
    // of the 13 entries are signals.
    const KeypadSignalTable t = CollectKeypadSignals('U', QStringLiteral("1"));
    ASSERT_EQ(t.Count, 13);
    EXPECT_EQ(t.Entries.front(), QStringLiteral("NOT USED"));
    EXPECT_EQ(t.Entries[1], QStringLiteral("U01 Frequency reference"));
    EXPECT_FALSE(t.Entries.contains(QStringLiteral("U10 Analog AIN Input"))) << "kind 10 is not offered";
    EXPECT_FALSE(t.Entries.join(';').contains(QStringLiteral("terminal")))
        << "terminals are another sub-group";
    EXPECT_EQ(MonitorList[t.Rows[2]]->Name, QStringLiteral("Frequency reference"));
}

TEST_F(KeypadValues, EachKindFormatsByItsRule) {
    struct Case {
        const char *signal;
        Word raw;
        double max;
        const char *text;
    };
    // Each case formats one raw register word with a maximum frequency; for the torque, 65036 read
    // as a signed 16-bit word is 65036 - 65536 = -500, and scale 10 gives -50.0.
    const std::vector<Case> cases = {
        {"Output Torque", 65036, 60, "-50.0"},   // signed, scale 10
        {"Output Frequency", 4500, 60, "45.00"}, // kind 4 by the reference scale
        {"Output Voltage", 2200, 60, "220.0"},   // kind 6, scale 10
        {"DC Bus Voltage", 310, 60, "310"},      // scale 1
        {"Output Current", 40, 60, "4.0"},       // scale 10
        {"PID Input", 3000, 60, "50.00"},        // share of the maximum frequency
        {"PID Input", 3000, 0, "-"},             // no maximum: no division
        {"Keypad Frequency", 6000, 60, "60.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signal);
        const int row = RowOf(c.signal);
        ASSERT_GT(row, 0);
        const KeypadMonitorValue v = FormatKeypadMonitorValue(row, c.raw, c.max, 100);
        EXPECT_EQ(v.Text, QLatin1String(c.text));
    }
    // Formatting also stores the signed, scaled value in the row's ModeValues[0], apart from the
    // returned text, so the torque is formatted once more to check it.
    const int torque = RowOf("Output Torque");
    FormatKeypadMonitorValue(torque, 65036, 60, 100);
    EXPECT_FLOAT_EQ(MonitorList[torque]->ModeValues[0], -50.0f);

    // A frequency below 0 shows without its sign; the diagnostic word as hex.
    ParamRec &r = *MonitorList[1];
    // Row 1 is borrowed for the remaining kinds by rewriting its EditType, Min and Scale; with Min
    // below zero, 65036 reads as -500, and Scale 100 gives -5.00, shown as 5.00.
    r.EditType = 4;
    r.Min = -100;
    r.Scale = 100;
    EXPECT_EQ(FormatKeypadMonitorValue(1, 65036, 60, 100).Text, QStringLiteral("5.00"));
    // Kind 12 prints four upper-case hex digits, padded with zeros as 0x00A5 shows.
    r.EditType = 12;
    EXPECT_EQ(FormatKeypadMonitorValue(1, 0xBEEF, 60, 100).Text, QStringLiteral("BEEF"));
    EXPECT_EQ(FormatKeypadMonitorValue(1, 0x00A5, 60, 100).Text, QStringLiteral("00A5"));
    // Rated-current counts by the keypad's decimals; no rated current gives "-".
    r.EditType = 7;
    r.Min = 0;
    r.Scale = 10;
    EXPECT_EQ(FormatKeypadMonitorValue(1, 4096, 60, 100).Text, QStringLiteral("2.0"));
    DriveRatedCurrent = 0;
    EXPECT_EQ(FormatKeypadMonitorValue(1, 4096, 60, 100).Text, QStringLiteral("-"));
    r.EditType = 11;
    EXPECT_TRUE(FormatKeypadMonitorValue(1, 5, 60, 100).Text.isEmpty());
    // Kind 0 with Scale 0 raises a fatal error naming the row, and FatalTextOf captures its text
    // instead of ending the test.
    r.EditType = 0;
    r.Scale = 0;
    EXPECT_EQ(FatalTextOf([] { FormatKeypadMonitorValue(1, 5, 60, 100); }),
              QStringLiteral("Parameter table entry error !, NO. 1"));
}

class KeypadDisplays : public KeypadTest {};

TEST_F(KeypadDisplays, StartWithTheDefaultSignalsAndRefreshOneDisplayAPass) {
    // Registers 291 to 295 of unit 1 feed the five default displays in order; 293 is the output
    // voltage whose reads are counted at the end.
    sim.SetRegister(1, 291, 4500); // frequency reference
    sim.SetRegister(1, 292, 4500); // output frequency
    sim.SetRegister(1, 293, 2200);
    sim.SetRegister(1, 294, 310);
    sim.SetRegister(1, 295, 40);
    Open();
    ASSERT_EQ(keypad->Signals.Count, 13);
    // Index 0 is a placeholder so display numbers index the array directly; display 1 is the main
    // display, and displays 2 to 5 write SIG[1] to SIG[4].
    const char *expected[] = {"",
                              "U01 Frequency reference",
                              "U02 Output Frequency",
                              "U03 Output Voltage",
                              "U04 DC Bus Voltage",
                              "U05 Output Current"};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(keypad->Monitor[size_t(i)]->count(), 13);
        EXPECT_EQ(keypad->Monitor[size_t(i)]->currentText(), QLatin1String(expected[i])) << i;
    }
    // Each Pass refreshes one display in turn, so five passes refresh all five once.
    DriveRatedCurrent = 4;
    for (int pass = 1; pass <= 5; ++pass)
        Pass();
    EXPECT_EQ(keypad->DISPLAY1->Precision(), 2);
    EXPECT_DOUBLE_EQ(keypad->DISPLAY1->Value(), 45.0);
    EXPECT_EQ(keypad->SIG[1]->text(), QStringLiteral("45.00 Hz"));
    EXPECT_EQ(keypad->SIG[2]->text(), QStringLiteral("220.0 V"));
    EXPECT_EQ(keypad->SIG[3]->text(), QStringLiteral("310 VDC"));
    EXPECT_EQ(keypad->SIG[4]->text(), QStringLiteral("4.0 A"));

    // 100 or more shows one decimal on the main display.
    keypad->Monitor[1]->setCurrentIndex(3);
    Pass();
    EXPECT_EQ(keypad->DISPLAY1->Precision(), 1);
    EXPECT_DOUBLE_EQ(keypad->DISPLAY1->Value(), 220.0);

    // "NOT USED" empties its label at its next turn, and that turn reads nothing.
    keypad->Monitor[3]->setCurrentIndex(0);
    sim.ClearLog();
    Pass(); // turn 2
    EXPECT_FALSE(keypad->SIG[2]->text().isEmpty());
    Pass(); // turn 3
    EXPECT_TRUE(keypad->SIG[2]->text().isEmpty());
    const std::vector<int> reads = ReadRegisters();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 293), 0);
}

// Entry 12 is the last of 13; up and down wrap between entries 1 and 12 and never land on 0, "NOT
// USED", even when starting from it.
TEST_F(KeypadDisplays, UpAndDownWrapAndNeverChooseNotUsed) {
    Open();
    QComboBox *main = keypad->Monitor[1];
    main->setCurrentIndex(12);
    QTest::mouseClick(keypad->UPKEY1, Qt::LeftButton);
    EXPECT_EQ(main->currentIndex(), 1) << "up from the last entry";
    QTest::mouseClick(keypad->DOWNKEY1, Qt::LeftButton);
    EXPECT_EQ(main->currentIndex(), 12) << "down from entry 1";
    main->setCurrentIndex(0);
    QTest::mouseClick(keypad->DOWNKEY1, Qt::LeftButton);
    EXPECT_EQ(main->currentIndex(), 12) << "down from entry 0";
    QTest::mouseClick(keypad->UPKEY1, Qt::LeftButton);
    EXPECT_EQ(main->currentIndex(), 1);
}

// Open rebuilds the list from the rows whose FirmwareSet holds the bit for FirmwareIndex, so a
// firmware change takes effect at the next Open.
TEST_F(KeypadDisplays, RowsAreRebuiltWhenTheFirmwareOrModeChanged) {
    Open();
    ASSERT_EQ(keypad->Signals.Count, 13);
    keypad->close();
    // Another firmware without the pulse frequency.
    const int pulse = RowOf("Pulse Frequency");
    FirmwareIndex = 2;
    for (int i = 1; i <= MonitorCount; ++i)
        MonitorList[size_t(i)]->FirmwareSet.set(2);
    MonitorList[size_t(pulse)]->FirmwareSet.reset(2);
    Open();
    EXPECT_EQ(keypad->Signals.Count, 12);
    EXPECT_EQ(keypad->Monitor[1]->count(), 12);

    // No signal at all: both warnings and the lists disabled.
    keypad->close();
    // No row carries bit 3, so firmware 3 offers nothing and both warnings are expected.
    for (int i = 1; i <= MonitorCount; ++i)
        MonitorList[size_t(i)]->FirmwareSet.reset(3);
    FirmwareIndex = 3;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("No Monitor signals Available !"));
    msgs.Expect(MsgKind::Warning, QStringLiteral("No Monitor signals available !"));
    Open();
    EXPECT_FALSE(keypad->Monitor[1]->isEnabled());
    EXPECT_EQ(keypad->Signals.Count, 0);
    Pass(); // no display to refresh: nothing breaks
}

} // namespace
