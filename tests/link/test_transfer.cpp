// Parameter transfer: the register words of values, receive-all and send-all in their modes, a page
// and a single parameter, the drive check before a transmit, Abort, against the simulated drive.
#include "tests/link/transfer_fixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>

using drivesim::Faults;

namespace {
// The log line a finished transmit leaves; the send cases compare Log against it, and a count of
// unconfirmed writes is appended to it when some went unanswered.
const QString Sent = QStringLiteral("Transmitted Parameters to K7");

// The last value written to each register, as the drive keeps it.
std::map<int, Word> LastEncoded(const std::vector<int> &regs) {
    std::map<int, Word> words;
    // The table is indexed from 1 to ParamCount inclusive, so row 0 is never looked at.
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec &r = *ParamList[i];
        // Only rows whose register is in regs and that are transferable in mode 0 count; when two
        // rows share a register, the later row's word replaces the earlier one in the map.
        if (std::find(regs.begin(), regs.end(), r.Tag) != regs.end() && TransferAvailable(r, 0))
            words[r.Tag] = EncodeParameterValue(i, 0);
    }
    return words;
}
} // namespace

// ---- Values and words

TEST(TransferValues, TextHasTheDecimalsOfTheScale) {
    // The scale sets the decimals: 10000 gives four, so 1.23456 rounds to 1.2346; 1000 gives three
    // and pads 1.5 to 1.500.
    EXPECT_EQ(FormatTransferValue(10000, 1.23456f), QStringLiteral("1.2346"));
    EXPECT_EQ(FormatTransferValue(1000, 1.5f), QStringLiteral("1.500"));
    EXPECT_EQ(FormatTransferValue(100, 60), QStringLiteral("60.00"));
    EXPECT_EQ(FormatTransferValue(10, -1.5f), QStringLiteral("-1.5"));
    EXPECT_EQ(FormatTransferValue(1, 1800), QStringLiteral("1800"));
    // A scale that is not a power of ten gives no decimals here, and 2.6 rounds up to 3.
    EXPECT_EQ(FormatTransferValue(3, 2.6f), QStringLiteral("3"));
    // The float nearest 123456.7 is 123456.703125, so the digits after the first decimal come from
    // the float, not from the literal.
    EXPECT_EQ(FormatTransferValue(10000, 123456.7f), QStringLiteral("123456.703")); // cut to 10
}

TEST_F(TransferTest, ValuesBecomeRegisterWordsAndBack) {
    // One encoding case: the value put into mode 0, the scale, EditType and Min to set on the
    // record, then the expected word and whether it fits; every case that does not fit expects a
    // word of 0.
    struct Case {
        float value;
        float scale;
        int kind;
        float min;
        Word word;
        bool fits;
    };
    // Worked words: -1.5 at scale 10 is -15, stored as 65536 - 15 = 65521; 0.25 and 0.75 give 2.5
    // and 7.5, which round to the even 2 and 8; 655.36 at scale 100 is 65536, one past a 16-bit
    // word; -3276.9 at scale 10 is -32769, one below the signed range.
    const Case cases[] = {
        {-1.5f, 10, 0, -10, 65521, true},
        {60, 100, 0, 0, 6000, true},
        {0.25f, 10, 0, 0, 2, true}, // half to even
        {0.75f, 10, 0, 0, 8, true},
        {655.35f, 100, 2, 0, 65535, true},
        {655.36f, 100, 2, 0, 0, false},
        {-3276.8f, 10, 0, -4000, 32768, true},
        {-3276.9f, 10, 0, -4000, 0, false},
        {-1, 1, 2, 0, 0, false},
        {3, 1, 1, 0, 3, true},
    };
    // Every case rewrites the same record, A014, setting all four fields, so no case depends on
    // the one before; Max stays as the table has it.
    const int row = Row('A', 14);
    ParamRec &r = *ParamList[row];
    for (const Case &c : cases) {
        r.ModeValues[0] = c.value;
        r.Scale = c.scale;
        r.EditType = static_cast<Byte>(c.kind);
        r.Min = c.min;
        bool fits = false;
        // fits is a fresh false on each case, so only what the encoder writes through the pointer
        // can make it true.
        EXPECT_EQ(EncodeParameterValue(row, 0, &fits), c.word) << c.value;
        EXPECT_EQ(fits, c.fits) << c.value;
    }

    // Back: signed only where the range goes below 0.
    r.EditType = 0;
    r.Scale = 10;
    r.Min = -10;
    r.Max = 10;
    DecodeParameterValue(row, 65521, 0);
    EXPECT_FLOAT_EQ(r.TransferValue, -1.5f);
    r.Min = 0;
    r.Max = 7000;
    DecodeParameterValue(row, 65521, 0);
    EXPECT_FLOAT_EQ(r.TransferValue, 6552.1f);
    // EditType 2 at scale 100 reads the top word 65535 as 655.35, unsigned.
    r.EditType = 2;
    r.Scale = 100;
    DecodeParameterValue(row, 65535, 0);
    EXPECT_FLOAT_EQ(r.TransferValue, 655.35f);
    EXPECT_EQ(beeps, 0);

    // Limits checked on read, when the option asks for it.
    OptCheckLimitsOnRead = true;
    // Range -1 to 2 at scale 10: word 21 is 2.1 and Word(-11) is -1.1, both outside, so each warns
    // and TransferValue falls back to the program value 0.5 set in mode 0.
    r.EditType = 0;
    r.Scale = 10;
    r.Min = -1;
    r.Max = 2;
    r.ModeValues[0] = 0.5f;
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning,
                    QStringLiteral("Parameter Setting out of range: A014 Power Loss Ride-Thru "
                                   "Time\rParameter skipped."))
            .Expect(MsgKind::Warning,
                    QStringLiteral("Parameter Setting out of range: A014  Power Loss Ride-Thru "
                                   "Time\rParameter skipped."));
        DecodeParameterValue(row, 21, 0);
        EXPECT_FLOAT_EQ(r.TransferValue, 0.5f);
        DecodeParameterValue(row, Word(-11), 0);
        EXPECT_FLOAT_EQ(r.TransferValue, 0.5f);
        DecodeParameterValue(row, Word(-10), 0); // the limit itself is in range
        EXPECT_FLOAT_EQ(r.TransferValue, -1.0f);
    }
    // One beep for each out-of-range warning.
    EXPECT_EQ(beeps, 2);
    OptCheckLimitsOnRead = false;

    // A scale of 0 is a defect of the table: the receive stops.
    r.Scale = 0;
    ScriptedMessages msgs;
    // The table-error text carries the row index after "A0-", not the parameter number; the decode
    // then leaves TransferAborted set.
    msgs.Expect(MsgKind::Warning,
                QStringLiteral("Parameter table entry error! A0-%1 Power Loss Ride-Thru Time").arg(row));
    DecodeParameterValue(row, 5, 0);
    EXPECT_TRUE(TransferAborted);
}

TEST_F(TransferTest, ListValuesNeedATextAllowedInTheMode) {
    const int row = Row('B', 2); // Reverse Operation: 0 and 1
    ParamRec &r = *ParamList[row];
    r.ModeValues[0] = 1;
    // Word 0 is an allowed choice and is taken; 7 is no choice of this list, so it warns and
    // TransferValue stays the program value 1.
    DecodeParameterValue(row, 0, 0);
    EXPECT_FLOAT_EQ(r.TransferValue, 0);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning,
                QStringLiteral("Unknown Parameter Setting: B002 Reverse Operation\rParameter skipped."));
    DecodeParameterValue(row, 7, 0);
    EXPECT_FLOAT_EQ(r.TransferValue, 1);
    r.ChoiceModes[1][0] = false; // "00-..." not allowed in V/F
    // With choice 0 disallowed, the same word 0 now gives two warnings, the disabled one first,
    // and the value stays 1.
    msgs.Expect(MsgKind::Warning,
                QStringLiteral("PARAMETER SETTING DISABLED: B0-%1 Reverse Operation").arg(row))
        .Expect(MsgKind::Warning,
                QStringLiteral("Unknown Parameter Setting: B002 Reverse Operation\rParameter "
                               "skipped."));
    DecodeParameterValue(row, 0, 0);
    EXPECT_FLOAT_EQ(r.TransferValue, 1);
    // Three warnings in this case, one beep each.
    EXPECT_EQ(beeps, 3);
}

// ---- Receive

TEST_F(TransferTest, ReceiveAllReadsEveryAvailableParameterOnceInTableOrder) {
    // Register numbers are not parameter numbers: A005 is register 5, B007 register 26, A014
    // register 18, B002 register 11; 555 at scale 10 reads as 55.5.
    sim.SetRegister(1, 5, 555);    // A005 Motor Frequency, scale 10
    sim.SetRegister(1, 26, 123);   // B007 Acceleration Time
    sim.SetRegister(1, 18, 65521); // A014, made signed below
    sim.SetRegister(1, 11, 7);     // B002: no such list value
    // Min -10 makes A014 signed, so 65521 decodes to -1.5; B002 starts at 1, so the skipped word 7
    // leaves it at 1.
    Param('A', 14).Min = -10;
    Param('B', 2).ModeValues[0] = 1;
    Param('A', 6).ModeValues[0] = 1; // not in any firmware: never read
    // Every row first holds 999, so the comparison loop below fails for any available unsigned row
    // this receive did not overwrite.
    for (int i = 1; i <= ParamCount; ++i)
        ParamList[i]->TransferValue = 999; // what an earlier receive left
    sim.ClearLog();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning,
                QStringLiteral("Unknown Parameter Setting: B002 Reverse Operation\rParameter skipped."));
    // The skipped B002 value does not make the receive fail.
    ASSERT_TRUE(ReceiveAllParameters(ParamList, 0));

    const std::vector<int> expected = TableRegisters([](const ParamRec &) { return true; });
    // The reads must equal the table's registers exactly, so each is read once and in table order,
    // and no write goes out.
    EXPECT_EQ(Registers(3), expected);
    EXPECT_GT(expected.size(), 150u);
    EXPECT_EQ(Registers(6).size(), 0u);
    EXPECT_FLOAT_EQ(Param('A', 5).TransferValue, 55.5f);
    EXPECT_FLOAT_EQ(Param('B', 7).TransferValue, 12.3f);
    EXPECT_FLOAT_EQ(Param('A', 14).TransferValue, -1.5f);
    EXPECT_FLOAT_EQ(Param('B', 2).TransferValue, 1);
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec &r = *ParamList[i];
        // Only available rows with EditType 0 and Min at or above 0 are compared, where the drive
        // word equals value times scale; signed and list rows were checked one by one above, and
        // 0.01 allows for float rounding.
        if (!TransferAvailable(r, 0) || r.EditType != 0 || r.Min < 0)
            continue;
        EXPECT_NEAR(r.TransferValue * r.Scale, sim.Register(1, r.Tag), 0.01) << r.Name.toStdString();
    }
    EXPECT_FALSE(TransferBusy);
    EXPECT_TRUE(ShowTransferNotices);
    EXPECT_FALSE(statusWin.isVisible());
    EXPECT_EQ(statusWin.Transfer_Label->text(), QStringLiteral("Receiving Data from the K7"));
    EXPECT_EQ(statusWin.ProgressBar1->value(), 100);

    // Taken over: what was read becomes program memory; what was not read keeps its value.
    CopyReceivedToMemory();
    EXPECT_FLOAT_EQ(Param('A', 5).ModeValues[0], 55.5f);
    EXPECT_FLOAT_EQ(Param('A', 14).ModeValues[0], -1.5f);
    EXPECT_FLOAT_EQ(Param('B', 2).ModeValues[0], 1);
    // A006 was never read, so copying leaves its program value 1, while the rows read take the
    // received values.
    EXPECT_FLOAT_EQ(Param('A', 6).ModeValues[0], 1);
}

TEST_F(TransferTest, IgnoredReadErrorIsLoggedAndKeepsProgramMemory) {
    // before is the register read just ahead of register 5 in table order; its own request is
    // still answered, and the silence then covers the five attempts at register 5.
    const std::vector<int> regs = TableRegisters([](const ParamRec &) { return true; });
    // The drive falls silent for the five attempts at A005's register.
    const int before = regs[std::find(regs.begin(), regs.end(), 5) - regs.begin() - 1];
    sim.SetRequestHook([this, before](const drivesim::Request &r) {
        // An 8-byte request whose address bytes 2 and 3 are 0 and before, the request preceding
        // A005's.
        if (r.frame.size() == 8 && Byte(r.frame[3]) == before && r.frame[2] == 0)
            sim.SetFaults(Faults{.silent = true, .count = 5});
    });
    sim.SetRegister(1, 5, 555);
    Param('A', 5).ModeValues[0] = 48;
    ScriptedMessages msgs;
    // Answering the error window with Ignore lets the receive go on to the next register instead
    // of stopping.
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultIgnore);
    ASSERT_TRUE(ReceiveAllParameters(ParamList, 0));
    sim.SetRequestHook(nullptr);
    EXPECT_EQ(Logged(QStringLiteral("Communication Error: No message received!")), 1);
    EXPECT_EQ(Log.filter(QStringLiteral("IGNORED")),
              QStringList{"Parameter receive error NO#: A005 Motor Frequency IGNORED!"});
    // Four attempts more at A005's register, and the read that finds the line in step again after
    // the silence that ended them.
    EXPECT_EQ(Registers(3).size(), regs.size() + 5);
    CopyReceivedToMemory();
    // The ignored read gave no value, so copying keeps A005's program value 48.
    EXPECT_FLOAT_EQ(Param('A', 5).ModeValues[0], 48);
}

TEST_F(TransferTest, AbortedReadStopsAndLeavesProgramMemory) {
    // The fault takes effect from the request after the 20th, so twenty reads are answered; with
    // no count set the line then stays silent until the error window's Abort ends the receive.
    sim.SetRequestHook([this](const drivesim::Request &) {
        if (sim.RequestCount() == 20)
            sim.SetFaults(Faults{.silent = true});
    });
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    EXPECT_FALSE(ReceiveAllParameters(ParamList, 0));
    sim.SetRequestHook(nullptr);
    EXPECT_TRUE(TransferAborted);
    EXPECT_FALSE(TransferBusy);
    EXPECT_FALSE(statusWin.isVisible());
    const int total = int(TableRegisters([](const ParamRec &) { return true; }).size());
    // The stop line counts the answered reads against the registers of a full receive.
    EXPECT_EQ(Log.last(),
              QStringLiteral("Reception from K7 stopped, 20 of %1 parameters received").arg(total));
}

TEST_F(TransferTest, GroupWithNothingToReadSaysSoUnlessDuringReceiveAll) {
    ScriptedMessages msgs;
    // Group C has no active rows in mode 0, so the call returns true after one warning and one
    // beep, having sent no request.
    msgs.Expect(MsgKind::Warning, QStringLiteral("This page contains no active parameters."));
    EXPECT_TRUE(ReceiveParameterList(ParamList, CharSet::Of("C"), CharSet::Range('0', '9'), 0));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(sim.RequestCount(), 0);
    // With ShowTransferNotices off the empty page gives no warning, as during a receive-all; page
    // B alone then accounts for all 17 reads.
    ShowTransferNotices = false;
    EXPECT_TRUE(ReceiveParameterList(ParamList, CharSet::Of("C"), CharSet::Range('0', '9'), 0));
    EXPECT_TRUE(ReceiveParameterList(ParamList, CharSet::Of("B"), CharSet::Range('0', '9'), 0));
    EXPECT_EQ(Registers(3).size(), 17u);
}

// ---- Send

TEST_F(TransferTest, SendAllWritesEveryParameterInTableOrder) {
    Param('A', 5).ModeValues[0] = 55.5f;
    Param('B', 7).ModeValues[0] = 12.3f;
    // Program memory is captured first to show that this send leaves it unchanged.
    const auto before = [] {
        std::vector<float> v;
        for (int i = 1; i <= ParamCount; ++i)
            v.push_back(ParamList[i]->ModeValues[0]);
        return v;
    }();
    sim.ClearLog();
    ScriptedMessages msgs;
    ASSERT_TRUE(SendAllParameters(ParamList, 0, 0));
    const std::vector<int> expected = TableRegisters([](const ParamRec &) { return true; });
    // The writes cover the table's registers exactly, one each, in table order.
    EXPECT_EQ(Registers(6), expected);
    EXPECT_EQ(Registers(3), (std::vector<int>{288, 288, 101})); // running twice, no-load current
    // The drive ends holding, for each register, the encoding of the last row written to it.
    for (const auto &[reg, word] : LastEncoded(expected))
        EXPECT_EQ(sim.Register(1, reg), word) << reg;
    // 55.5 and 12.3 at scale 10 arrive as 555 and 123.
    EXPECT_EQ(sim.Register(1, 5), 555);
    EXPECT_EQ(sim.Register(1, 26), 123);
    EXPECT_EQ(Log, QStringList{Sent});
    EXPECT_FALSE(TransferBusy);
    EXPECT_FALSE(statusWin.isVisible());
    EXPECT_EQ(statusWin.Transfer_Label->text(), QStringLiteral("Transferring Data to the K7"));
    for (int i = 1; i <= ParamCount; ++i)
        EXPECT_EQ(ParamList[i]->ModeValues[0], before[i - 1]);
}

TEST_F(TransferTest, SizeIndependentModesLeaveTheMotorAlone) {
    // Mode 4 leaves out size-dependent rows; mode 5 also leaves out voltage-dependent rows.
    for (const int mode : {4, 5}) {
        sim.ClearLog();
        ScriptedMessages msgs;
        ASSERT_TRUE(SendAllParameters(ParamList, 0, mode));
        const std::vector<int> expected = TableRegisters(
            [mode](const ParamRec &r) { return !r.SizeDependent && !(mode == 5 && r.VoltageDependent); });
        EXPECT_EQ(Registers(6), expected) << mode;
        const std::vector<int> writes = Registers(6);
        // None of these registers may be written in either mode, 101 included, which the mode 0
        // send-all reads for its no-load check.
        for (const int reg : {1, 2, 3, 7, 101, 129, 130})
            EXPECT_EQ(std::count(writes.begin(), writes.end(), reg), 0) << reg;
    }
}

TEST_F(TransferTest, RunningDriveTakesOnlyWhatMayChangeInRun) {
    // The run command goes out before ClearLog, so it does not count among the writes below.
    ASSERT_TRUE(WriteRegister(1, 257, drivesim::CommandRun));
    sim.ClearLog();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation,
                    QStringLiteral("Motor is running, proceed transmitting only enabled parameters?"),
                    MsgResult::No);
        // Answering No ends the send with false before any write.
        EXPECT_FALSE(SendAllParameters(ParamList, 0, 0));
        EXPECT_TRUE(Registers(6).empty());
    }
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation,
                QStringLiteral("Motor is running, proceed transmitting only enabled parameters?"),
                MsgResult::Yes);
    ASSERT_TRUE(SendAllParameters(ParamList, 0, 0));
    // With Yes only rows changeable in run are written.
    EXPECT_EQ(Registers(6), TableRegisters([](const ParamRec &r) { return r.ChangeableInRun; }));
    const std::vector<int> reads = Registers(3);
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 101), 0); // no no-load check while running
    EXPECT_EQ(Log.last(), Sent);
}

TEST_F(TransferTest, NoLoadCurrentAboveTheRatedCurrentIsLoweredFirst) {
    // The drive holds 50 in register 101, 5.0 A at scale 10, above the 4.0 A rated current the
    // program sends for A002.
    sim.SetRegister(1, 101, 50); // the drive holds 5.0 A
    Param('A', 2).ModeValues[0] = 4.0f;
    const float noLoad = Param('A', 130).ModeValues[0];
    sim.ClearLog();
    ScriptedMessages msgs;
    ASSERT_TRUE(SendAllParameters(ParamList, 0, 0));
    const std::vector<int> writes = Registers(6);
    ASSERT_FALSE(writes.empty());
    // The send first writes 101 alone and then the whole table, one write more than the table has
    // registers.
    EXPECT_EQ(writes.front(), 101);
    EXPECT_EQ(writes.size(), TableRegisters([](const ParamRec &) { return true; }).size() + 1);
    const auto log = sim.Log();
    const auto first = std::find_if(log.begin(), log.end(), [](const auto &r) { return r.frame[1] == 6; });
    ASSERT_NE(first, log.end());
    // 0x0027 is 39, 3.9 A at scale 10, under the 4.0 A rated value; A130's program value is not
    // what this first write carries.
    EXPECT_EQ(first->frame.mid(4, 2), QByteArray::fromHex("0027")); // 3.9 A
    EXPECT_FLOAT_EQ(Param('A', 130).ModeValues[0], noLoad);         // program memory as it was
    EXPECT_FLOAT_EQ(NoLoadCurrentMax, 4.0f);
    EXPECT_EQ(Log, (QStringList{"Transmitted single parameter no: A130 Motor No Load Current", Sent}));
    // The later table write puts A130's own encoding into register 101, so the lowered value does
    // not stay.
    EXPECT_EQ(sim.Register(1, 101), EncodeParameterValue(Row('A', 130), 0));
}

TEST_F(TransferTest, PageAndSingleParameter) {
    // With the option set each page or single send asks first; Cancel returns false with no
    // request at all.
    OptConfirmDriveChange = true;
    Param('A', 25).ModeValues[0] = 20;
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning, QStringLiteral("Change drive parameter values?"), MsgResult::Cancel);
        EXPECT_FALSE(SendParameterPage(ParamList, CharSet::Of("A"), 23, 35, 0, false, false));
        EXPECT_EQ(sim.RequestCount(), 0);
    }
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("Change drive parameter values?"), MsgResult::Yes);
    ASSERT_TRUE(SendParameterPage(ParamList, CharSet::Of("A"), 23, 35, 0, false, false));
    EXPECT_EQ(Registers(6), TableRegisters([](const ParamRec &r) {
                  return r.Group == 'A' && r.Number >= 23 && r.Number <= 35;
              }));
    // Register 30 ends at 200, as 20 at scale 10 gives.
    EXPECT_EQ(sim.Register(1, 30), 200);
    EXPECT_EQ(Log, QStringList{Sent});

    sim.ClearLog();
    Log.clear();
    Param('A', 5).ModeValues[0] = 50;
    // A single send asks with the singular wording.
    msgs.Expect(MsgKind::Warning, QStringLiteral("Change drive parameter value?"), MsgResult::Yes);
    ASSERT_TRUE(SendSingleParameter(ParamList, Row('A', 5), 0));
    EXPECT_EQ(Registers(6), std::vector<int>{5});
    EXPECT_EQ(sim.Register(1, 5), 500);
    EXPECT_EQ(Log, QStringList{"Transmitted single parameter no: A005 Motor Frequency"});
    // The status window keeps the last parameter's name and its value text with the unit.
    EXPECT_EQ(statusWin.PINF->text(), QStringLiteral("Motor Frequency"));
    EXPECT_EQ(statusWin.PV->text(), QStringLiteral("50.0 Hz"));

    // What cannot take part says why, and sends nothing.
    OptConfirmDriveChange = false;
    sim.ClearLog();
    msgs.Expect(MsgKind::Warning, QStringLiteral("This parameter is currently not active"))
        .Expect(MsgKind::Warning, QStringLiteral("This page contains no active parameters."));
    // A reserved slot and a page with no active rows each warn and return true, sending nothing.
    EXPECT_TRUE(SendSingleParameter(ParamList, Row('A', 21), 0)); // a reserved slot
    EXPECT_TRUE(SendParameterPage(ParamList, CharSet::Of("A"), 36, 38, 0, false, false));
    ASSERT_TRUE(WriteRegister(1, 257, drivesim::CommandRun));
    msgs.Expect(MsgKind::Warning, QStringLiteral("This parameter cannot be changed during running"))
        .Expect(
            MsgKind::Warning,
            QStringLiteral("This page contains no active parameters that can be changed during running."));
    EXPECT_TRUE(SendSingleParameter(ParamList, Row('A', 5), 0));
    EXPECT_TRUE(SendParameterPage(ParamList, CharSet::Of("A"), 0, 7, 0, false, false));
    // Only the run command itself shows among the writes: while running, neither A005 nor any row
    // from A0 to A7 was sent.
    EXPECT_EQ(Registers(6), std::vector<int>{257});
}

TEST_F(TransferTest, ValueWithoutARegisterWordIsNotSent) {
    // 70000 at scale 1 is over 65535, the largest word, so A004 is skipped with a warning while
    // A005 beside it is still written once.
    Param('A', 4).ModeValues[0] = 70000; // Motor Speed, scale 1
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning,
                QStringLiteral("Parameter Setting out of range: A004 Motor Speed\rParameter "
                               "skipped."));
    ASSERT_TRUE(SendParameterPage(ParamList, CharSet::Of("A"), 0, 7, 0, false, false));
    const std::vector<int> writes = Registers(6);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 4), 0);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 5), 1);
    EXPECT_EQ(Log.last(), Sent);
}

TEST_F(TransferTest, WritesLetThroughUnconfirmedAreCounted) {
    OptIgnoreCommErrors = true;
    sim.SetRequestHook([this](const drivesim::Request &r) {
        // Writes to registers 4 and 28 each arm a single refusal, so two writes of the page go
        // unconfirmed.
        if (r.frame.size() == 8 && r.frame[1] == 6 && r.frame[2] == 0 &&
            (Byte(r.frame[3]) == 4 || Byte(r.frame[3]) == 28))
            sim.SetFaults(Faults{.exceptionCode = 3, .count = 1}); // the next write is refused
    });
    ScriptedMessages msgs;
    ASSERT_TRUE(SendParameterPage(ParamList, CharSet::Of("A"), 0, 35, 0, false, false));
    sim.SetRequestHook(nullptr);
    // With communication errors ignored each refusal is logged and the send goes on; the last line
    // appends the count, 2.
    EXPECT_EQ(Log.filter(QStringLiteral("Communication Error")).size(), 2);
    EXPECT_EQ(Log.last(), Sent + QStringLiteral(" (2 writes not confirmed)"));
    OptIgnoreCommErrors = false;
}

TEST_F(TransferTest, AbortStopsBeforeTheNextRegister) {
    // The user presses Abort once the drive has seen twelve writes.
    QTimer watch;
    // The timer can fire only while the send runs events between its requests, so the click lands
    // inside the transfer.
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Registers(6).size() >= 12 && !TransferAborted)
            QTest::mouseClick(statusWin.Cancel, Qt::LeftButton);
    });
    watch.start();
    ScriptedMessages msgs;
    EXPECT_FALSE(SendAllParameters(ParamList, 0, 0));
    watch.stop();
    const int total = int(TableRegisters([](const ParamRec &) { return true; }).size());
    const int seen = int(Registers(6).size());
    EXPECT_GE(seen, 12);
    // A write may be under way when the click comes, so 12 or 13 writes reach the drive before the
    // stop.
    EXPECT_LE(seen, 13);
    EXPECT_EQ(
        Log,
        QStringList{
            QStringLiteral("Transmission to K7 stopped, %1 of %2 parameters sent").arg(seen).arg(total)});
    EXPECT_TRUE(TransferAborted);
    EXPECT_FALSE(TransferBusy);
    EXPECT_FALSE(statusWin.isVisible());
}

TEST_F(TransferTest, FailedWriteEndsTheTransfer) {
    sim.SetRequestHook([this](const drivesim::Request &) {
        // Silent from the request after the tenth, with no count, so every retry fails and the
        // error window's Abort ends the send.
        if (sim.RequestCount() == 10)
            sim.SetFaults(Faults{.silent = true});
    });
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    EXPECT_FALSE(SendAllParameters(ParamList, 0, 0));
    sim.SetRequestHook(nullptr);
    EXPECT_TRUE(TransferAborted);
    // Three reads before the writes, and seven writes answered.
    EXPECT_TRUE(Log.last().startsWith(QStringLiteral("Transmission to K7 stopped, 7 of ")))
        << Log.last().toStdString();
}

// ---- The drive against the program

TEST_F(TransferTest, DriveCheckComparesFirmwareAndType) {
    // The program is set to the firmware the drive reports, so the check passes without a message
    // and leaves KvaIndependentOnly false.
    FirmwareIndex = 6;
    FirmwareNo = 129;
    ScriptedMessages msgs;
    EXPECT_TRUE(CheckDriveAgainstProgram(1));
    EXPECT_FALSE(KvaIndependentOnly);
    // The firmware register 135 is read before the type register 134.
    EXPECT_EQ(Registers(3), (std::vector<int>{135, 134}));
    EXPECT_FALSE(TransferBusy);

    // An older firmware than the program's; then a newer one within the known range.
    sim.SetRegister(1, 135, 126);
    msgs.Expect(MsgKind::Warning,
                QStringLiteral("Firmware Version does not match Firmware Version selected in "
                               "Program!, use Drive Setup to change Firmware Version."));
    EXPECT_FALSE(CheckDriveAgainstProgram(1));
    // Program at 123 with the drive at 126, newer: the question, answered Yes, gives true.
    FirmwareIndex = 4;
    FirmwareNo = 123;
    msgs.Expect(MsgKind::Warning,
                QStringLiteral(
                    "Firmware Version does not match Firmware Version selected in Program! Proceed anyway?"),
                MsgResult::Yes);
    EXPECT_TRUE(CheckDriveAgainstProgram(1));
    OptStandardSoftware = true; // any firmware will do
    EXPECT_TRUE(CheckDriveAgainstProgram(1));
    OptStandardSoftware = false;
    // The program firmware is set back to the drive's 126 so that only the type differs below.
    FirmwareIndex = 5;
    FirmwareNo = 126;

    // Another size of the same voltage class, then of the other class.
    const QString kva =
        QStringLiteral("Drive KVA Type does not match Drive KVA Type Selected in Program!\rTransmit KVA "
                       "independent parameters only? ");
    const QString sized =
        QStringLiteral("Please take into account that certain parameters are drive size dependent "
                       "(e.g. motor settings).\rOnce the drive has been programmed, download and "
                       "save the settings.");
    sim.SetRegister(1, 134, 430);
    // 430 and 440 count as the same voltage class: both answers Yes give true with
    // KvaIndependentOnly and KvaFamilyMatch set.
    DriveType = 440;
    msgs.Expect(MsgKind::Confirmation, kva, MsgResult::Yes).Expect(MsgKind::Warning, sized, MsgResult::Yes);
    EXPECT_TRUE(CheckDriveAgainstProgram(1));
    EXPECT_TRUE(KvaIndependentOnly);
    EXPECT_TRUE(KvaFamilyMatch);
    // 220 is of the other class, so KvaFamilyMatch is false; Abort at the size warning returns
    // false, yet KvaIndependentOnly stays set.
    DriveType = 220;
    msgs.Expect(MsgKind::Confirmation, kva, MsgResult::Yes).Expect(MsgKind::Warning, sized, MsgResult::Abort);
    EXPECT_FALSE(CheckDriveAgainstProgram(1));
    EXPECT_TRUE(KvaIndependentOnly);
    EXPECT_FALSE(KvaFamilyMatch);
    // Abort at the first question returns false and clears KvaIndependentOnly.
    msgs.Expect(MsgKind::Confirmation, kva, MsgResult::Abort);
    EXPECT_FALSE(CheckDriveAgainstProgram(1));
    EXPECT_FALSE(KvaIndependentOnly);
}

TEST_F(TransferTest, IdentificationKeepsAGroupTransmitBusy) {
    FirmwareIndex = 6;
    FirmwareNo = 129;
    TransferBusy = true; // set by the group window around its transmit
    ScriptedMessages msgs;
    EXPECT_TRUE(CheckDriveAgainstProgram(1));
    // A busy flag the caller set survives the check, while one that was clear stays clear as in
    // the case above.
    EXPECT_TRUE(TransferBusy);
    TransferBusy = false;
}
