/*
 * Drives the serial Modbus link end to end against a simulated drive: first frame bytes and CRCs,
 * then each read and write service through the LinkTest fixture, whose sim records every request
 * and can be told to fail in set ways. Parameterized suites pair each injected fault with the text
 * the error window shows, the log line, the request count the drive saw and whether Ignore is
 * enabled, while ScriptedMessages answers each dialog in scripted order. Later tests cover reply
 * assembly, echo, exception replies, time-outs, delay ticks, RTS, and how port devices come from
 * stored settings.
 */
#include "link/serialsetup.h"
#include "platform/settings.h"
#include "tests/link/link_fixture.h"
#include "tests/support/scripted_messages.h"

#include <chrono>
#include <thread>

using drivesim::Faults;

// ---- Frames

TEST(ModbusFrames, CrcIsReturnedWithItsBytesSwapped) {
    // A read of station 1, register 135: the value's high byte is the first CRC byte sent, which
    // is why the frame at the next test ends "34 23".
    EXPECT_EQ(CrcModbus(Hex("01 03 00 87 00 01")), 0x3423); // CRC 0x2334, low byte 34 first on the wire
    // Empty input leaves the initial 0xFFFF untouched, and swapping 0xFFFF gives the same value.
    EXPECT_EQ(CrcModbus(QByteArray()), 0xFFFF);
    // The CRC of the write frame built below, whose last two bytes are "AA DF".
    EXPECT_EQ(CrcModbus(Hex("01 06 00 8E 04 57")), 0xAADF);
}

TEST(ModbusFrames, RequestsAreByteExact) {
    // MasterBaseAddress is set right after, so a base left by an earlier test cannot shift the
    // registers in these frames.
    InitSerialModule();
    MasterBaseAddress = 0;
    // Read layout: station, function 03, register 135 = 0x0087 high byte first, count 00 01 for
    // one register, then the swapped CRC.
    EXPECT_EQ(ReadRequestFrame(1, 135), Hex("01 03 00 87 00 01 34 23"));
    // Station 0x11 and register 0x120 show that both bytes of the register go out high byte first.
    EXPECT_EQ(ReadRequestFrame(0x11, 0x120), Hex("11 03 01 20 00 01 86 AC"));
    // Write layout: function 06, register 142 = 0x008E, value 1111 = 0x0457, then the CRC checked
    // above.
    EXPECT_EQ(WriteRequestFrame(1, 142, 1111), Hex("01 06 00 8E 04 57 AA DF"));
    // Station 254 = FE; value 0x1234 goes out as "12 34".
    EXPECT_EQ(WriteRequestFrame(254, 0x101, 0x1234), Hex("FE 06 01 01 12 34 C0 8E"));
    MasterBaseAddress = 0x100; // added to the register on the wire
    // 135 + 0x100 = 0x187, sent as "01 87", and the CRC changes with it.
    EXPECT_EQ(ReadRequestFrame(1, 135), Hex("01 03 01 87 00 01 35 DF"));
    // Restored so that later tests address registers without an offset.
    MasterBaseAddress = 0;
}

TEST_F(LinkTest, ReadAndWriteGoOnTheWireAsFramed) {
    Word value = 0;
    ASSERT_TRUE(ReadRegister(1, 135, value));
    EXPECT_EQ(value, 129); // the drive's firmware number
    ASSERT_TRUE(WriteRegister(1, 142, 1111));
    // Log returns the requests in arrival order; each must match the frames built in
    // RequestsAreByteExact byte for byte.
    const std::vector<drivesim::Request> log = sim.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].frame, Hex("01 03 00 87 00 01 34 23"));
    EXPECT_EQ(log[1].frame, Hex("01 06 00 8E 04 57 AA DF"));
}

TEST_F(LinkTest, ValuesRoundTripThroughTheDrive) {
    // Zero, a single low byte, two distinct bytes and all ones check that both bytes of a Word
    // cross the wire in order.
    for (Word v : {Word(0), Word(1), Word(0x00FF), Word(0x1234), Word(0xFFFF)}) {
        ASSERT_TRUE(WriteRegisterQuiet(1, 300, v));
        // The simulator's store is read directly, so the write is checked independently of the
        // read back.
        EXPECT_EQ(sim.Register(1, 300), v);
        Word back = 0;
        ASSERT_TRUE(ReadRegisterQuiet(1, 300, back));
        EXPECT_EQ(back, v);
    }
}

TEST_F(LinkTest, StationsAreAddressedApart) {
    // A second drive on the same line, answering only to station 17.
    sim.AddStation(17);
    sim.SetRegister(1, 300, 111);
    sim.SetRegister(17, 300, 1717);
    Word a = 0, b = 0, none = 5;
    EXPECT_TRUE(ReadRegisterQuick(1, 300, a));
    EXPECT_TRUE(ReadRegisterQuick(17, 300, b));
    EXPECT_FALSE(ReadRegisterQuick(9, 300, none)); // nobody answers there
    EXPECT_EQ(a, 111);
    EXPECT_EQ(b, 1717);
    // The failed quick read clears its output to 0 and does not leave the 5 it was given.
    EXPECT_EQ(none, 0);
}

// ---- The seven checks: each failure text, and how many requests the drive saw

enum class Service { Read, ReadIgnorable, ReadQuiet, ReadQuiet2, ReadQuick, Write, WriteQuiet };

// One row per fault: the service called, the fault injected, the expected text, the requests the
// drive should see and whether Ignore is enabled.
struct FailureCase {
    const char *name;
    Service service;
    Faults faults;
    const char *text; // shown in the error window; nullptr: the quiet services show nothing
    // Five for most services; the quick read gives up after two.
    int requests;
    // Checked only when text is set, since only then does the window open.
    bool ignoreOffered;
};

// gtest prints a parameter with this; printing only the row name keeps failure messages short.
void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

// Maps a Service to the fixture call, always for station 1 and register 300; writes send 77 and
// leave value untouched.
bool RunService(LineForTests &line, Service s, Word &value) {
    // Needed by ReadRegisterIgnorable's signature; this helper never reports it.
    bool ignored = false;
    switch (s) {
    case Service::Read:
        return line.ReadRegister(1, 300, value);
    case Service::ReadIgnorable:
        return line.ReadRegisterIgnorable(1, 300, value, ignored);
    case Service::ReadQuiet:
        return line.ReadRegisterQuiet(1, 300, value);
    case Service::ReadQuiet2:
        return line.ReadRegisterQuiet2(1, 300, value);
    case Service::ReadQuick:
        return line.ReadRegisterQuick(1, 300, value);
    case Service::Write:
        return line.WriteRegister(1, 300, 77);
    case Service::WriteQuiet:
        return line.WriteRegisterQuiet(1, 300, 77);
    }
    // Reached only by a value outside the enumerators.
    return false;
}

class ReplyFailures : public LinkTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReplyFailures, FailAfterTheirAttemptsWithTheirText) {
    const FailureCase &c = GetParam();
    // A nonzero drive value, so a failed read that returns 0 shows the output was cleared and not
    // filled from the drive.
    sim.SetRegister(1, 300, 4242);
    sim.SetFaults(c.faults);
    ScriptedMessages msgs;
    // Only the loud services open the window; answering Abort makes the service fail after that
    // one window.
    if (c.text)
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    // A sentinel: every read service must overwrite it with 0 when it fails.
    Word value = 9999;
    EXPECT_FALSE(RunService(*this, c.service, value));
    // Writes never touch value, so the sentinel is not checked for them.
    if (c.service != Service::Write && c.service != Service::WriteQuiet) {
        EXPECT_EQ(value, 0);
    }
    EXPECT_EQ(sim.RequestCount(), c.requests);
    if (c.text) {
        const QString text = QString::fromLatin1(c.text);
        ASSERT_EQ(msgs.Shown.size(), 1);
        // ScriptedMessages records each dialog as its title, a colon and the text.
        EXPECT_EQ(msgs.Shown[0], QStringLiteral("TERRFORM: ") + text);
        EXPECT_EQ(Log, QStringList{QStringLiteral("Communication Error: ") + text});
        // errform is the fixture's error window; whether Ignore is enabled depends on the service
        // and the fault, as the rows list.
        EXPECT_EQ(errform.Ignore->isEnabled(), c.ignoreOffered);
    } else {
        // The quiet and quick services fail without a window and without a log line.
        EXPECT_TRUE(msgs.Shown.isEmpty());
        EXPECT_TRUE(Log.isEmpty());
    }
}

// Read texts end in "!" and write texts in " !", so each service's exact wording is pinned;
// ignoreOffered is true only for the ignorable read and the short write replies. Each test is
// named after its row.
INSTANTIATE_TEST_SUITE_P(
    Checks, ReplyFailures,
    ::testing::Values(
        FailureCase{"ReadSilent", Service::Read, Faults{.silent = true}, "No message received!", 5, false},
        FailureCase{"ReadShort", Service::Read, Faults{.shortBy = 2}, "Not enough data received from the K7!",
                    5, false},
        FailureCase{"ReadAddress", Service::Read, Faults{.wrongAddress = true},
                    "Slave Address returned does not match!", 5, false},
        FailureCase{"ReadFunction", Service::Read, Faults{.wrongFunction = true},
                    "Function No. returned does not match!", 5, false},
        FailureCase{"ReadByteCount", Service::Read, Faults{.wrongByteCount = true},
                    "Number of Bytes Received does not match!", 5, false},
        FailureCase{"ReadBadCrc", Service::Read, Faults{.badCrc = true}, "Received CRC does not match!", 5,
                    false},
        FailureCase{"ReadSwappedCrc", Service::Read, Faults{.swapCrc = true}, "Received CRC does not match!",
                    5, false},
        FailureCase{"IgnorableSilent", Service::ReadIgnorable, Faults{.silent = true}, "No message received!",
                    5, true},
        FailureCase{"IgnorableCrc", Service::ReadIgnorable, Faults{.swapCrc = true},
                    "Received CRC does not match!", 5, true},
        FailureCase{"WriteSilent", Service::Write, Faults{.silent = true}, "No message received !", 5, false},
        FailureCase{"WriteSixBytes", Service::Write, Faults{.shortBy = 2},
                    "Not enough data received from the K7 !", 5, true},
        // Five bytes that are no exception frame (function 06) are a short reply like any other.
        FailureCase{"WriteFiveBytes", Service::Write, Faults{.shortBy = 3},
                    "Not enough data received from the K7 !", 5, true},
        FailureCase{"WriteAddress", Service::Write, Faults{.wrongAddress = true},
                    "Slave Address returned does not match !", 5, false},
        FailureCase{"WriteFunction", Service::Write, Faults{.wrongFunction = true},
                    "Function No. returned does not match !", 5, false},
        FailureCase{"WriteRegister", Service::Write, Faults{.wrongRegister = true},
                    "Parameter No. Received does not match !", 5, false},
        FailureCase{"WriteCrc", Service::Write, Faults{.badCrc = true}, "Received CRC does not match !", 5,
                    false},
        FailureCase{"QuietSilent", Service::ReadQuiet, Faults{.silent = true}, nullptr, 5, false},
        FailureCase{"QuietShort", Service::ReadQuiet, Faults{.shortBy = 1}, nullptr, 5, false},
        FailureCase{"Quiet2Address", Service::ReadQuiet2, Faults{.wrongAddress = true}, nullptr, 5, false},
        FailureCase{"QuickSilent", Service::ReadQuick, Faults{.silent = true}, nullptr, 2, false},
        FailureCase{"QuickCrc", Service::ReadQuick, Faults{.badCrc = true}, nullptr, 2, false},
        FailureCase{"WriteQuietRegister", Service::WriteQuiet, Faults{.wrongRegister = true}, nullptr, 5,
                    false},
        // The quiet write knows no exception replies: a refusal is retried like a short reply.
        FailureCase{"WriteQuietException", Service::WriteQuiet, Faults{.exceptionCode = 3}, nullptr, 5,
                    false}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(LinkTest, AfterRetryEveryFailureOpensTheWindowAgain) {
    // Every attempt goes unanswered, so each round ends with a failure.
    sim.SetFaults(Faults{.silent = true});
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultRetry)
        .ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultRetry)
        .ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    Word value = 1;
    EXPECT_FALSE(ReadRegister(1, 300, value));
    // The first window follows five attempts; each Retry sends a single further request, not five
    // more.
    EXPECT_EQ(sim.RequestCount(), 5 + 1 + 1);
    // One log line per window shown, three in all.
    EXPECT_EQ(Logged(QStringLiteral("Communication Error: No message received!")), 3);
}

// A transaction that recovers returns the drive's value after the attempts it needed.
struct RecoveryCase {
    const char *name;
    Service service;
    Faults faults;
    // Each Retry answer is the start of a further round in which the drive may answer.
    int retriesInWindow; // Retry answers in the error window
    // Total requests the sim sees before the value arrives.
    int requests;
};

class Recovery : public LinkTest, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(Recovery, ValueArrivesAfterTheAttemptsItNeeded) {
    const RecoveryCase &c = GetParam();
    sim.SetRegister(1, 300, 321);
    sim.SetFaults(c.faults);
    ScriptedMessages msgs;
    // Every window that opens is answered Retry, so each Retry must be followed by a success.
    for (int i = 0; i < c.retriesInWindow; ++i)
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultRetry);
    Word value = 0;
    EXPECT_TRUE(RunService(*this, c.service, value));
    EXPECT_EQ(value, 321);
    EXPECT_EQ(sim.RequestCount(), c.requests);
    // Every window logs one line, so the log grows by one per Retry.
    EXPECT_EQ(Log.size(), c.retriesInWindow);
}

// RetryInTheWindow: five wrong addresses fill the first round, Retry sends a sixth request that
// succeeds. FifthAttempt: four bad CRCs, the fifth attempt is good, no window. QuickSecondAttempt:
// one swapped CRC, the quick read's second and last attempt succeeds. LateWithinTheTimeOut: a
// reply 50 ms late is still taken on the first request.
INSTANTIATE_TEST_SUITE_P(
    Attempts, Recovery,
    ::testing::Values(
        RecoveryCase{"RetryInTheWindow", Service::Read, Faults{.wrongAddress = true, .count = 5}, 1, 6},
        RecoveryCase{"FifthAttempt", Service::Read, Faults{.badCrc = true, .count = 4}, 0, 5},
        RecoveryCase{"QuietFifthAttempt", Service::ReadQuiet, Faults{.silent = true, .count = 4}, 0, 5},
        RecoveryCase{"QuickSecondAttempt", Service::ReadQuick, Faults{.swapCrc = true, .count = 1}, 0, 2},
        RecoveryCase{"LateWithinTheTimeOut", Service::ReadQuick, Faults{.lateMs = 50}, 0, 1}),
    [](const ::testing::TestParamInfo<RecoveryCase> &info) { return std::string(info.param.name); });

// ---- Assembling the reply

TEST_F(LinkTest, SplitReplyIsAssembled) {
    // Two distinct bytes, so a reply assembled out of order would give a different value.
    sim.SetRegister(1, 300, 0xBEEF);
    // The sim sends each reply in 2, 3 or 7 parts with 3 ms between them; a one-register read
    // reply is seven bytes.
    for (int parts : {2, 3, 7}) {
        // Clears the request log so the count below covers this pass only.
        sim.ClearLog();
        sim.SetFaults(Faults{.splitParts = parts, .splitGapMs = 3});
        Word value = 0;
        EXPECT_TRUE(ReadRegisterQuiet(1, 300, value)) << parts;
        EXPECT_EQ(value, 0xBEEF);
        EXPECT_TRUE(WriteRegisterQuiet(1, 301, 0x0102)) << parts;
        EXPECT_EQ(sim.RequestCount(), 2) << "no attempt repeated with " << parts << " parts";
    }
}

TEST_F(LinkTest, EchoPrecedesEveryReply) {
    // The setting alone does nothing; Reopen applies it, as
    // EchoOffWithoutTheSetupEvenWhenTheSettingSaysSo shows.
    ComEchoBack = true;
    Reopen();
    ASSERT_TRUE(port.EchoActive());
    sim.SetRegister(1, 300, 0x0A0B);
    // The sim now sends back the 8 request bytes before each reply: 8 + 7 = 15 for a read, 8 + 8 =
    // 16 for a write.
    sim.SetFaults(Faults{.echo = true});
    Word value = 0;
    EXPECT_TRUE(ReadRegister(1, 300, value)); // 15 bytes
    EXPECT_EQ(value, 0x0A0B);
    EXPECT_TRUE(WriteRegister(1, 301, 999)); // 16 bytes
    EXPECT_EQ(sim.Register(1, 301), 999);
    // Echo and split replies together still assemble on the first attempt.
    sim.SetFaults(Faults{.splitParts = 4, .echo = true});
    EXPECT_TRUE(ReadRegisterQuiet(1, 300, value));
    EXPECT_EQ(value, 0x0A0B);
    // Three services, three requests: no attempt was repeated.
    EXPECT_EQ(sim.RequestCount(), 3);
}

TEST_F(LinkTest, EchoExpectedButMissingIsAShortReply) {
    ComEchoBack = true;
    Reopen();
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    Word value = 3;
    // The drive sends no echo, so the reply falls short of the 15 bytes expected and every attempt
    // fails as short.
    EXPECT_FALSE(ReadRegister(1, 300, value));
    // value(0) gives an empty string rather than failing when no dialog was shown.
    EXPECT_EQ(msgs.Shown.value(0), QStringLiteral("TERRFORM: Not enough data received from the K7!"));
    // A short reply is retried the full five times.
    EXPECT_EQ(sim.RequestCount(), 5);
}

TEST_F(LinkTest, EchoOffWithoutTheSetupEvenWhenTheSettingSaysSo) {
    // Until the settings are applied the link expects no echo.
    InitSerialModule();
    // Set after InitSerialModule and with no Reopen, so it is not yet applied.
    ComEchoBack = true;
    EXPECT_FALSE(port.EchoActive());
    Word value = 0;
    // A plain reply without echo is accepted.
    EXPECT_TRUE(ReadRegisterQuiet(1, 135, value));
}

// ---- Exception replies to a write

struct ExceptionCase {
    // The exception code the sim returns to the write.
    int code;
    // The reason shown after the parameter label, with its leading space.
    const char *text;
};

class ExceptionReplies : public LinkTest, public ::testing::WithParamInterface<ExceptionCase> {};

TEST_P(ExceptionReplies, ShowTheReasonWithTheParameterAtOnce) {
    // Registers register 300 as parameter 'A', 2 with this label, which the message shows as
    // "A0-02 Acceleration Time 1".
    AddParameter('A', 2, 300, QStringLiteral("Acceleration Time 1"));
    sim.SetFaults(Faults{.exceptionCode = GetParam().code});
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    EXPECT_FALSE(WriteRegister(1, 300, 5000));
    EXPECT_EQ(sim.RequestCount(), 1); // never retried
    // Label, carriage return, then the reason for the code.
    const QString text = QStringLiteral("A0-02 Acceleration Time 1\r") + QString::fromLatin1(GetParam().text);
    EXPECT_EQ(msgs.Shown.value(0), QStringLiteral("TERRFORM: ") + text);
    // A refused write can be ignored.
    EXPECT_TRUE(errform.Ignore->isEnabled());
    // One line in the log: the label's line break becomes a blank.
    EXPECT_EQ(Log, QStringList{QStringLiteral("Communication Error: A0-02 Acceleration Time 1 ") +
                               QString::fromLatin1(GetParam().text)});
}

// Codes 1, 2, 3, 7 and 113 to 115 have their own reasons; an unknown code such as 42 falls back to
// the short reply text. Tests are named Code1, Code2 and so on.
INSTANTIATE_TEST_SUITE_P(Codes, ExceptionReplies,
                         ::testing::Values(ExceptionCase{1, " Function Error reported by the K7 !"},
                                           ExceptionCase{2, " Register No. Error Reported by the K7 !"},
                                           ExceptionCase{3, " Write-in Upper/lower Limit Error"},
                                           ExceptionCase{7, " Write-in Error reported by the K7 !"},
                                           ExceptionCase{113, " CRC Error reported by the K7 !"},
                                           ExceptionCase{114, " Parity Error reported by the K7 !"},
                                           ExceptionCase{115, " Framing/Overrun Error reported by the K7 !"},
                                           ExceptionCase{42, " Not enough data received from the K7 !"}),
                         [](const ::testing::TestParamInfo<ExceptionCase> &info) {
                             return "Code" + std::to_string(info.param.code);
                         });

TEST_F(LinkTest, ExceptionWithEchoAndUnknownRegister) {
    ComEchoBack = true;
    Reopen();
    // 8 echoed request bytes plus the 5-byte exception frame.
    sim.SetFaults(Faults{.exceptionCode = 3, .echo = true}); // 13 bytes
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    EXPECT_FALSE(WriteRegister(1, 300, 5000));
    EXPECT_EQ(msgs.Shown.value(0), QStringLiteral("TERRFORM: ?? Write-in Upper/lower Limit Error"));
    // The echoed exception is recognized on the first reply, with no retry.
    EXPECT_EQ(sim.RequestCount(), 1);
}

TEST_F(LinkTest, ExceptionWithABadCrcIsAShortReply) {
    // An exception-shaped reply with a bad CRC is not taken as an exception.
    sim.SetFaults(Faults{.badCrc = true, .exceptionCode = 3});
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    EXPECT_FALSE(WriteRegister(1, 300, 5000));
    EXPECT_EQ(msgs.Shown.value(0), QStringLiteral("TERRFORM: Not enough data received from the K7 !"));
    // It is retried like any short reply, five times.
    EXPECT_EQ(sim.RequestCount(), 5);
}

TEST_F(LinkTest, IgnoredWriteCountsAsDone) {
    sim.SetFaults(Faults{.exceptionCode = 7});
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultIgnore);
        // Ignore makes the refused write count as done.
        EXPECT_TRUE(WriteRegister(1, 300, 1));
    }
    sim.SetFaults(Faults{.shortBy = 2});
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultIgnore);
        // A short write reply can be ignored too, as the WriteSixBytes row shows with Ignore
        // enabled.
        EXPECT_TRUE(WriteRegister(1, 300, 2));
    }
    // The option goes on without asking, but the error is logged all the same.
    OptIgnoreCommErrors = true;
    // Cleared so that only the write made under the option is counted.
    Log.clear();
    {
        ScriptedMessages msgs;
        EXPECT_TRUE(WriteRegister(1, 300, 3));
    }
    // The short reply fault is still set, so the logged text is the short reply's.
    EXPECT_EQ(Log,
              QStringList{QStringLiteral("Communication Error: Not enough data received from the K7 !")});
}

TEST_F(LinkTest, OptionDoesNotIgnoreWhatCannotBeIgnored) {
    OptIgnoreCommErrors = true;
    // A wrong register in the reply is not ignorable, so the option does not apply to it.
    sim.SetFaults(Faults{.wrongRegister = true});
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    EXPECT_FALSE(WriteRegister(1, 300, 3));
    // The window opens with Ignore disabled, as in the WriteRegister row.
    EXPECT_FALSE(errform.Ignore->isEnabled());
}

// ---- Exception replies to a read: the drive has no such register

// Far outside the simulated drive's map; long reply time-outs show that nothing waits them out.
constexpr Word kMissingRegister = 5000;

// Each test here starts with a long reply time-out and a label for kMissingRegister, then times
// itself.
class ReadExceptions : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        ResponseDelayMs = 200; // a time-out of about two seconds
        // Reopen applies the new delay to the watchdog.
        Reopen();
        // Gives the missing register a label so refusals name the parameter.
        AddParameter('A', 2, kMissingRegister, QStringLiteral("Acceleration Time 1"));
        // Started last, so setup time is not counted by ExpectTakenAtOnce.
        clock.start();
    }
    // Nothing waited for a time-out, and the drive was asked `requests` times.
    void ExpectTakenAtOnce(int requests) {
        // Half the time-out of about two seconds: a single time-out waited out would exceed it.
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_EQ(sim.RequestCount(), requests);
    }
    // Started in SetUp and read in ExpectTakenAtOnce.
    QElapsedTimer clock;
};

TEST_F(ReadExceptions, DialogReadsShowTheReasonAtOnceInTheirOwnWindow) {
    const QString text =
        QStringLiteral("A0-02 Acceleration Time 1\r Register No. Error Reported by the K7 !");
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
        Word value = 7;
        EXPECT_FALSE(ReadRegister(1, kMissingRegister, value));
        EXPECT_EQ(value, 0);
        EXPECT_EQ(msgs.Shown.value(0), QStringLiteral("TERRFORM: ") + text);
        EXPECT_FALSE(errform.Ignore->isEnabled()); // a read in mode 0
    }
    {
        ScriptedMessages msgs;
        msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultIgnore);
        Word value = 7;
        bool ignored = false;
        // Ignore makes the read return true and set ignored, while value is still cleared to 0.
        EXPECT_TRUE(ReadRegisterIgnorable(1, kMissingRegister, value, ignored));
        EXPECT_TRUE(ignored);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(msgs.Shown.value(0), QStringLiteral("TERRFORM: ") + text);
    }
    // One request per read: the exception ends each read without a retry.
    ExpectTakenAtOnce(2);
    // The double space is the carriage return turned into a blank, followed by the reason's own
    // leading space.
    EXPECT_EQ(Logged(QStringLiteral("Communication Error: A0-02 Acceleration Time 1  Register No.")), 2);
}

TEST_F(ReadExceptions, RetryAsksTheDriveOnceMore) {
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultRetry)
        .ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    Word value = 0;
    // Retry sends one more request, which is refused at once too, so two requests in all and no
    // time-out.
    EXPECT_FALSE(ReadRegister(1, kMissingRegister, value));
    ExpectTakenAtOnce(2);
}

TEST_F(ReadExceptions, QuietAndQuickReadsGiveUpAtOnce) {
    ScriptedMessages msgs; // nothing is shown
    Word value = 7;
    EXPECT_FALSE(ReadRegisterQuiet(1, kMissingRegister, value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(ReadRegisterQuiet2(1, kMissingRegister, value));
    EXPECT_FALSE(ReadRegisterQuick(1, kMissingRegister, value));
    // Three services, one request each.
    ExpectTakenAtOnce(3);
    EXPECT_TRUE(Log.isEmpty());
    // The line is clean afterwards: the next read gets its own value.
    EXPECT_TRUE(ReadRegisterQuiet(1, 135, value));
    EXPECT_EQ(value, 129);
}

TEST_F(ReadExceptions, EchoedExceptionIsTakenToo) {
    ComEchoBack = true;
    Reopen();
    // The sim echoes the request before its exception reply.
    sim.SetFaults(Faults{.echo = true}); // 13 bytes
    Word value = 0;
    EXPECT_FALSE(ReadRegisterQuick(1, kMissingRegister, value));
    // One request, with no time-out waited out.
    ExpectTakenAtOnce(1);
}

TEST_F(ReadExceptions, ExceptionWithABadCrcIsAShortReply) {
    // A short delay, so five time-outs on bad CRCs do not make the test slow.
    ResponseDelayMs = 10;
    Reopen();
    sim.SetFaults(Faults{.badCrc = true});
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    Word value = 0;
    EXPECT_FALSE(ReadRegister(1, kMissingRegister, value));
    EXPECT_EQ(msgs.Shown.value(0), QStringLiteral("TERRFORM: Not enough data received from the K7!"));
    // An exception frame with a bad CRC is retried like a short reply, five times.
    EXPECT_EQ(sim.RequestCount(), 5);
}

TEST_F(ReadExceptions, WriteRefusalIsTakenAtOnceToo) {
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultAbort);
    // A refused write to the missing register shows the label and reason at once, like the reads.
    EXPECT_FALSE(WriteRegister(1, kMissingRegister, 1));
    EXPECT_EQ(
        msgs.Shown.value(0),
        QStringLiteral("TERRFORM: A0-02 Acceleration Time 1\r Register No. Error Reported by the K7 !"));
    ExpectTakenAtOnce(1);
}

// ---- Time-outs, delays and the port

TEST_F(LinkTest, NoReplyIsDeclaredAfterNineToTenWatchdogTicks) {
    sim.SetFaults(Faults{.silent = true});
    QElapsedTimer clock;
    clock.start();
    Word value = 0;
    EXPECT_FALSE(ReadRegisterQuiet(1, 300, value));
    // Five attempts, each waiting at least 85 ms for a reply that never comes.
    EXPECT_GE(clock.elapsed(), 5 * 85);
    const std::vector<drivesim::Request> log = sim.Log();
    // A quiet read gives up after five attempts.
    ASSERT_EQ(log.size(), 5u);
    // The simulated drive stamps a request when its thread wakes, which a loaded machine delays
    // by tens of milliseconds; a master that did not wait would show gaps of a few.
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_GE(log[i].msecsSinceStart - log[i - 1].msecsSinceStart, 50) << i;
}

TEST_F(LinkTest, WatchdogIntervalFollowsTheResponseDelay) {
    ResponseDelayMs = 30;
    Reopen();
    // The watchdog interval is taken from ResponseDelayMs when the port is reopened.
    EXPECT_EQ(timers.WatchdogTimer.interval(), 30);
    sim.SetFaults(Faults{.silent = true});
    Word value = 0;
    EXPECT_FALSE(ReadRegisterQuick(1, 300, value));
    const std::vector<drivesim::Request> log = sim.Log();
    // The gap must be at least 9 × 30 − 60 = 210 ms: nine ticks of 30 ms, less 60 ms for the sim's
    // wake-up delay.
    ASSERT_EQ(log.size(), 2u);
    // Far above the 10 ms watchdog's 100 ms, with room for the simulated drive's wake-up delay.
    EXPECT_GE(log[1].msecsSinceStart - log[0].msecsSinceStart, 9 * 30 - 60);
}

// A good write (or an ignored one) is followed by a pause until the next tick of the 25 ms timer:
// the drive needs it before the next request.
TEST_F(LinkTest, WriteReturnsOnlyAfterTheNextDelayTick) {
    // ticksAtReply starts at −1 and is overwritten each time reply bytes arrive.
    int ticks = 0, ticksAtReply = -1;
    // Counts ticks of the 25 ms delay timer.
    QObject::connect(&timers.Delay, &QTimer::timeout, [&] { ++ticks; });
    // Records the tick count when reply bytes arrive, so a later tick shows the write waited after
    // its reply.
    QObject::connect(&port.Device(), &QSerialPort::readyRead, [&] { ticksAtReply = ticks; });
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WriteRegisterQuiet(1, 300, Word(i)));
        // At least one tick came after the reply before the write returned.
        EXPECT_GT(ticks, ticksAtReply) << "quiet write " << i;
        ASSERT_TRUE(WriteRegister(1, 300, Word(i)));
        EXPECT_GT(ticks, ticksAtReply) << "write " << i;
    }
    // An ignored refusal must wait for a tick too.
    sim.SetFaults(Faults{.exceptionCode = 7});
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("TERRFORM"), TERRFORM::ResultIgnore);
    ASSERT_TRUE(WriteRegister(1, 300, 9));
    EXPECT_GT(ticks, ticksAtReply) << "ignored write";
}

TEST_F(LinkTest, StaleReplyIsNotTakenForTheNextOne) {
    sim.SetRegister(1, 300, 1000);
    sim.SetRegister(1, 301, 2000);
    // The first attempt's reply comes after its time-out; the second attempt takes it, and the
    // reply to the second attempt is left over in the port.
    sim.SetFaults(Faults{.lateMs = 150, .count = 1});
    Word value = 0;
    // The first attempt times out, and the second takes the late first reply, which carries the
    // same register's value, 1000.
    ASSERT_TRUE(ReadRegisterQuick(1, 300, value));
    EXPECT_EQ(value, 1000);
    // Waits until the sim has seen both attempts, so the second reply is on its way.
    ASSERT_TRUE(sim.WaitForRequests(2, 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the leftover arrives unread
    // If the leftover reply to register 300 were taken, value would be 1000; 2000 shows it was
    // dropped.
    ASSERT_TRUE(ReadRegisterQuiet(1, 301, value));
    EXPECT_EQ(value, 2000);
}

TEST_F(LinkTest, TransmissionDelayComesBeforeTheFrame) {
    TransmissionDelayMs = 40;
    QElapsedTimer clock;
    clock.start();
    Word value = 0;
    EXPECT_TRUE(ReadRegisterQuiet(1, 135, value));
    // The 40 ms delay is waited before the frame goes out.
    EXPECT_GE(clock.elapsed(), 40);
    EXPECT_EQ(value, 129);
}

TEST_F(LinkTest, RtsControlSendsAfterTheTimeOutWhenCtsNeverComes) {
    ComRtsControl = true; // a pseudo-terminal has no modem lines
    QElapsedTimer clock;
    clock.start();
    Word value = 0;
    EXPECT_TRUE(ReadRegister(1, 135, value));
    // At least 85 ms: the frame is sent only after waiting for CTS.
    EXPECT_GE(clock.elapsed(), 85);
    EXPECT_EQ(value, 129);
    EXPECT_TRUE(WriteRegister(1, 300, 4));
    // Each service sent its frame once; no retries.
    EXPECT_EQ(sim.RequestCount(), 2);
}

TEST_F(LinkTest, ClosedPortRefusesWithTheOfflineDialogAndTheSetup) {
    // A setup object is constructed before the port is closed.
    TSerialsetup setup{OwnLine};
    port.CloseLinkPort();
    // Pass 0 tries a loud read, pass 1 a quiet write; both must refuse the same way.
    for (int i = 0; i < 2; ++i) {
        ScriptedMessages msgs;
        // Each refusal shows the offline error, then the setup dialog, which is answered 0.
        msgs.Expect(MsgKind::Error,
                    QStringLiteral("Communication status: OFFLINE, please select communication setup!"))
            .ExpectDialog(QStringLiteral("Serialsetup"), 0);
        Word value = 7;
        bool ok = true;
        bool setupShown = false;
        // Turn runs the call inside a LineTurn, which also reports whether the setup dialog was
        // shown.
        Turn([&](LineTurn &turn) {
            ok = i == 0 ? turn.ReadRegister(1, 135, value) : turn.WriteRegisterQuiet(1, 300, 1);
            setupShown = turn.SetupShownDuringScan();
        });
        EXPECT_FALSE(ok);
        if (i == 0) {
            // A refused read still clears its output.
            EXPECT_EQ(value, 0);
        }
        EXPECT_TRUE(setupShown);
    }
    // Nothing reached the drive and nothing was logged as a communication error.
    EXPECT_EQ(sim.RequestCount(), 0);
    EXPECT_TRUE(Log.isEmpty());
}

TEST(SerialPort, DevicesComeFromTheLinkSettings) {
    // With no stored devices: indices 0 and 1 are ttyS, 2 to 5 ttyUSB0 to 3, 6 and 7 ttyACM0 and
    // 1.
    EXPECT_EQ(ComDevicePath(0), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(ComDevicePath(1), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(ComDevicePath(2), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ComDevicePath(5), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(ComDevicePath(6), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(ComDevicePath(7), QStringLiteral("/dev/ttyACM1"));
    {
        SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        // Index 3 reads its device from key DEVICE4, one above the index.
        store.WriteString(QStringLiteral("SETUP"), QStringLiteral("DEVICE4"), QStringLiteral("/dev/pts/9"));
    }
    // Load_baud reloads the stored device paths.
    TSerialsetup::Load_baud();
    EXPECT_EQ(ComDevicePath(3), QStringLiteral("/dev/pts/9"));
    // Baud rates come from an index as well: 0 gives 4800 and 3 gives 38400.
    EXPECT_EQ(ComBaudRate(0), 4800);
    EXPECT_EQ(ComBaudRate(3), 38400);
}

TEST_F(LinkTest, StoredDeviceOfThePortIndexIsOpened) {
    {
        SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"));
        // Points index 7, key DEVICE8, at the simulator's pseudo-terminal.
        store.WriteString(QStringLiteral("SETUP"), QStringLiteral("DEVICE8"), sim.DevicePath());
    }
    TSerialsetup::Load_baud();
    ComPortIndex = 7;
    ComParity = 2; // refused by a pseudo-terminal: a warning, the port still opens
    ComDataBits = 7;
    ComStopBits = 2;
    // Opening uses the device stored for ComPortIndex.
    ASSERT_TRUE(port.OpenLinkPort());
    EXPECT_TRUE(port.PortOpen());
    EXPECT_TRUE(CommOnline);
    Word value = 0;
    EXPECT_TRUE(ReadRegisterQuiet(1, 135, value));
    port.CloseLinkPort();
    EXPECT_FALSE(port.PortOpen());
    // Closing sets CommOnline back to false.
    EXPECT_FALSE(CommOnline);
    // An explicit path that cannot be opened leaves the port closed and offline.
    EXPECT_FALSE(port.OpenLinkPort(QStringLiteral("/nonexistent/tty")));
    EXPECT_FALSE(port.PortOpen());
    EXPECT_FALSE(CommOnline);
    // Puts DEVICE8 back to the default shown for index 7 and reloads, so later tests see the
    // defaults.
    SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\COM\\SETTINGS"))
        .WriteString(QStringLiteral("SETUP"), QStringLiteral("DEVICE8"), QStringLiteral("/dev/ttyACM1"));
    TSerialsetup::Load_baud();
}
