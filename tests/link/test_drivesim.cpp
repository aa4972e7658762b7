// The simulated drive seen from the other end of its pseudo-terminal, through plain POSIX calls only,
// so that a fault in the link code cannot hide a fault in the drive the link is tested against.
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "tools/drivesim/drivesim.h"

#include <QProcess>
#include <QSerialPort>

#include "tests/support/fake_services.h"
#include <chrono>
#include <fcntl.h>

#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using drivesim::DriveSim;
using drivesim::Faults;
using Clock = std::chrono::steady_clock;

// Turns a hex literal into raw bytes; the tests compare replies back as hex through toHex, so a
// mismatch prints in readable form.
QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// Requests for station 1 used throughout.
const char *const kRead135 = "0103008700013423";
const char *const kReply135 = "01030200817824";   // firmware 129
const char *const kWrite258 = "01060102177027e2"; // reference 6000

// Opens the sim's device as a bare file descriptor and talks to it only with write, poll and read.
// It stamps when the latest send began and the latest receive ended, so a test can bound the round
// trip. Copying is deleted because two copies would close the same descriptor.
class RawPort {
public:
    explicit RawPort(const QString &path) {
        // O_NONBLOCK lets Receive read only what poll reports, without stalling. O_NOCTTY keeps
        // the terminal from becoming the test process's controlling terminal. If open fails, fd_
        // stays negative and IsOpen reports it.
        fd_ = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            // cfmakeraw turns off echo, line buffering and byte translation, so every byte of a
            // frame passes through unchanged, including bytes that look like control characters.
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~RawPort() { Close(); }
    RawPort(const RawPort &) = delete;
    RawPort &operator=(const RawPort &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Resetting fd_ to -1 makes any later Close do nothing, including the one in the destructor
    // after an explicit Close.
    void Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }
    void Send(const QByteArray &bytes) {
        // The stamp is taken before the write, so Elapsed also counts the time the request spends
        // on the way.
        sentAt = Clock::now();
        // An ASSERT inside a void member returns only from Send: a short write marks the test
        // failed, but the caller carries on.
        ASSERT_EQ(write(fd_, bytes.constData(), bytes.size()), bytes.size());
    }
    // Collects exactly n bytes; the guard only keeps a broken case from hanging the run.
    QByteArray Receive(qsizetype n, std::chrono::milliseconds guard = 3000ms) {
        QByteArray got;
        const auto end = Clock::now() + guard;
        // The loop runs until n bytes have arrived or the guard runs out. An n of zero returns at
        // once with nothing, which the cases use for requests that get no answer. The 50 ms poll
        // timeout makes the loop recheck the deadline often.
        while (got.size() < n && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                // Reading at most what is still missing leaves the bytes of a later reply in the
                // port for the next Receive, so they are not swallowed here.
                const ssize_t r = read(fd_, buf, std::min<qsizetype>(sizeof buf, n - got.size()));
                if (r > 0)
                    got.append(buf, r);
            }
        }
        // The stamp is also taken when the guard expired, so after a short reply Elapsed measures
        // up to the moment Receive gave up.
        completeAt = Clock::now();
        return got;
    }
    QByteArray Transact(const QByteArray &request, qsizetype replyLength) {
        Send(request);
        return Receive(replyLength);
    }
    // Elapsed runs from the start of the latest Send to the end of the latest Receive. When
    // several Receives follow one Send, as in the slow-line cases, it covers all of them.
    Clock::duration Elapsed() const { return completeAt - sentAt; }

private:
    int fd_ = -1;
    Clock::time_point sentAt{}, completeAt{};
};

// Each test gets a fresh sim with station 1 serving and a raw port already opened on the sim's
// device.
class DriveSimTest : public ::testing::Test {
protected:
    // The sim must be open before stations are added and Start is called. The port was opened by
    // its member initialiser before SetUp runs, so its check comes last and prints the device path
    // if the open failed.
    void SetUp() override {
        ASSERT_TRUE(sim.IsOpen());
        sim.AddStation(1);
        sim.Start();
        ASSERT_TRUE(port.IsOpen()) << sim.DevicePath().toStdString();
    }
    // A good read after a case shows that nothing else of the case's reply was left on the line.
    void ExpectCleanRead() { EXPECT_EQ(port.Transact(Hex(kRead135), 7).toHex(), kReply135); }
    QByteArray Transact(const char *hex, qsizetype replyLength) {
        return port.Transact(Hex(hex), replyLength);
    }

    // The sim is declared before port on purpose. Members are built in declaration order, so the
    // sim exists when port's initialiser calls DevicePath. Swapping the two would have port ask a
    // sim that is not yet constructed.
    DriveSim sim;
    RawPort port{sim.DevicePath()};
};

// Crc16 of the nine ASCII digits must give 0x4B37. WithCrc appends two CRC bytes, so the six
// request bytes become the eight-byte kRead135.
TEST(DriveSimCrc, MatchesTheStandardCheckValueAndFrame) {
    EXPECT_EQ(drivesim::Crc16("123456789"), 0x4B37);
    EXPECT_EQ(drivesim::WithCrc(Hex("010300870001")).toHex(), "0103008700013423");
}

// One request and the exact reply expected for it, both written as hex.
struct FrameCase {
    const char *name;
    const char *request;
    const char *reply; // empty: the drive says nothing
};

// Every case is followed by a plain read, so a reply that is too long or late shows up as a
// failure of that read.
TEST_F(DriveSimTest, AnswersEachRequestByteForByte) {
    const FrameCase cases[] = {
        {"read firmware", kRead135, kReply135},
        {"read drive type", "01030086000165e3", "01030204b57b33"},
        {"write reference", kWrite258, "01060102177027e2"},
        {"read two registers", "01030086000225e2", "01030404b500812a85"}, // type 1205, firmware 129
        {"read no register", "010300860000a423", "0183030131"},
        {"read 126 registers", "01030086007e2403", "0183030131"},
        {"read past the map", "010301300002c5f8", "018302c0f1"}, // 304 is the last
        {"unknown function", "01040087000181e3", "01840182c0"},
        {"write several registers", "011001020001021770b966", "0190018dc0"},
        {"function of no fixed length", "0141aabbcc5f79", "01c101b050"},
        {"read outside the map", "01031388000100a4", "018302c0f1"},
        {"write outside the map", "010613880005cd67", "018602c3a1"},
        {"unknown station", "090300870001356b", ""},
        {"bad request CRC", "0103008700013424", ""},
        {"garbage", "a5a5a5", ""},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log before each case leaves it holding only this case's request and the
        // clean read.
        sim.ClearLog();
        const QByteArray reply = Hex(c.reply);
        // Receive waits for exactly the expected reply length. An empty reply therefore returns at
        // once, and any bytes the drive sent by mistake stay in the port, where they break the
        // clean read that follows.
        EXPECT_EQ(Transact(c.request, reply.size()).toHex(), c.reply);
        // What is not a frame ends only when the line falls silent.
        ASSERT_TRUE(sim.WaitForRequests(1, 3000));
        ExpectCleanRead();
        const auto log = sim.Log();
        // Exactly two entries, the case's request and the clean read, show that the request was
        // taken as one frame: neither split nor merged with the next.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].frame.toHex(), c.request);
    }
    // Of all the cases only "write reference" is carried out. The refused multi-register write
    // does not change the 6000 it left.
    EXPECT_EQ(sim.Register(1, drivesim::RegReference), 6000);
}

// Register 250 reads within the model's map. The bounds then narrow to refuse it, widen to accept
// 5000, and are finally restored with a lower bound above the upper one.
TEST_F(DriveSimTest, RegisterBoundsSetTheMap) {
    const char *const read250 = "010300fa0001a43b";
    const char *const read5000 = "01031388000100a4";
    const char *const refused = "018302c0f1";
    EXPECT_EQ(Transact(read250, 7).toHex(), "0103020000b844"); // within the model's map
    // With bounds of 100 to 200, register 250 lies outside. The drive answers with the five-byte
    // exception reply, the same one the first case list expects for a read past the map.
    sim.SetRegisterBounds(100, 200);
    EXPECT_EQ(Transact(read250, 5).toHex(), refused);
    ExpectCleanRead();
    // The full 16-bit range makes even register 5000, outside the model's own map, readable, with
    // the same reply register 250 gave.
    sim.SetRegisterBounds(0, 65535);
    EXPECT_EQ(Transact(read5000, 7).toHex(), "0103020000b844");
    sim.SetRegisterBounds(1, 0); // back to the model's own
    EXPECT_EQ(Transact(read5000, 5).toHex(), refused);
    // A seven-byte reply shows that register 304 is served again once the model's own bounds are
    // back.
    EXPECT_EQ(Transact("010301300001"
                       "85f9",
                       7)
                  .size(),
              7); // 304, the last live register
}

// A fault set, the request sent under it, and the reply the line must carry.
struct FaultCase {
    const char *name;
    Faults faults;
    const char *request;
    const char *reply;
};

// Make builds a Faults that lasts for one reply, then lets the case's lambda switch on the fault
// under test. The auto parameter makes this a template over each lambda. With a count of 1, the
// clean read right after each case gets a plain reply.
Faults Make(auto set) {
    Faults f;
    f.count = 1;
    set(f);
    return f;
}

TEST_F(DriveSimTest, EachFaultSwitchChangesTheReplyAsNamed) {
    const FaultCase cases[] = {
        {"silent", Make([](Faults &f) { f.silent = true; }), kRead135, ""},
        {"wrong address", Make([](Faults &f) { f.wrongAddress = true; }), kRead135, "02030200813c24"},
        {"wrong function, read", Make([](Faults &f) { f.wrongFunction = true; }), kRead135, "01040200817950"},
        {"wrong function, write", Make([](Faults &f) { f.wrongFunction = true; }), kWrite258,
         "0107010217701a22"},
        {"wrong byte count", Make([](Faults &f) { f.wrongByteCount = true; }), kRead135, "01030400819825"},
        {"wrong register", Make([](Faults &f) { f.wrongRegister = true; }), kWrite258, "0106010317707622"},
        {"bad CRC", Make([](Faults &f) { f.badCrc = true; }), kRead135, "010302008187db"},
        {"swapped CRC", Make([](Faults &f) { f.swapCrc = true; }), kRead135, "01030200812478"},
        {"6-byte write reply", Make([](Faults &f) { f.shortBy = 2; }), kWrite258, "010601021770"},
        {"exception 3", Make([](Faults &f) { f.exceptionCode = 3; }), kWrite258, "0186030261"},
        {"echo, read", Make([](Faults &f) { f.echo = true; }), kRead135, "010300870001342301030200817824"},
        {"echo, write", Make([](Faults &f) { f.echo = true; }), kWrite258,
         "01060102177027e201060102177027e2"},
        {"echo, exception 2", Make([](Faults &f) {
             f.echo = true;
             f.exceptionCode = 2;
         }),
         kWrite258, "01060102177027e2018602c3a1"},
        {"split in three", Make([](Faults &f) { f.splitParts = 3; }), kRead135, kReply135},
        {"late", Make([](Faults &f) { f.lateMs = 20; }), kRead135, kReply135},
        {"a broken copy first", Make([](Faults &f) { f.brokenCopyMs = 20; }), kRead135,
         "010302008187db01030200817824"},
        {"stray bytes after", Make([](Faults &f) { f.strayBytes = 3; }), kRead135, "01030200817824000000"},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the reference at 1, so the write in a case shows whether it was
        // carried out: 6000 if so, 1 if refused.
        sim.SetRegister(1, drivesim::RegReference, 1);
        sim.SetFaults(c.faults);
        const QByteArray reply = Hex(c.reply);
        // The expected length comes from the case's reply. An echo case reads request and reply
        // together, and the stray-bytes case reads its three extra bytes too; left in the port,
        // they would break the clean read.
        EXPECT_EQ(Transact(c.request, reply.size()).toHex(), c.reply);
        ExpectCleanRead();
        // Two requests, the case's and the clean read's, show that no fault made the drive see an
        // extra or split request.
        EXPECT_EQ(sim.RequestCount(), 2);
        sim.ClearLog();
        // The drive refuses what it answers with an exception; everything else it carries out.
        if (QByteArray(c.request) == kWrite258) {
            // Of the write cases, only "exception 3" and "echo, exception 2" set exceptionCode, so
            // only they leave the value at 1.
            EXPECT_EQ(sim.Register(1, drivesim::RegReference), c.faults.exceptionCode ? 1 : 6000);
        }
    }
}

// A count of 2 covers two replies, and CurrentFaults shows it dropping by one per faulted reply.
TEST_F(DriveSimTest, FaultsLastForTheirCountOrUntilChanged) {
    Faults f;
    f.wrongAddress = true;
    f.count = 2;
    sim.SetFaults(f);
    EXPECT_EQ(Transact(kRead135, 7).toHex(), "02030200813c24");
    EXPECT_EQ(sim.CurrentFaults().count, 1);
    EXPECT_EQ(Transact(kRead135, 7).toHex(), "02030200813c24");
    // Once the count is spent, the switch itself reads as off, not only the count.
    EXPECT_FALSE(sim.CurrentFaults().wrongAddress);
    ExpectCleanRead();

    // A request for nobody does not use up a fault.
    f.count = 1;
    sim.SetFaults(f);
    // A length of 0 does not wait, so the read below follows at once. That read still gets the
    // wrong address with a count of 1, showing that station 9's request left the count alone.
    Transact("090300870001356b", 0);
    EXPECT_EQ(Transact(kRead135, 7).toHex(), "02030200813c24");

    // A count of -1 keeps the fault for every reply until SetFaults replaces it, so all three
    // replies in a row carry it.
    f.count = -1;
    sim.SetFaults(f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Transact(kRead135, 7).toHex(), "02030200813c24");
    // An empty Faults turns the wrong address off before the clean read.
    sim.SetFaults(Faults{});
    ExpectCleanRead();
}

// baud and bits are the wire speed and the bits per byte. atLeast is the least time from sending
// the request to having the whole reply.
struct TimingCase {
    const char *name;
    Faults faults;
    int baud;
    int bits;
    const char *request;
    qsizetype replyLength;
    std::chrono::microseconds atLeast;
};

// Lower bounds only: a busy machine may take longer, but the drive must never answer sooner.
TEST_F(DriveSimTest, RepliesNoSoonerThanTheWireAndTheFaultsAllow) {
    // The wire bounds are bytes times bits per byte over baud. A read is 8 + 7 = 15 bytes, 150
    // bits / 1200 = 125 ms. The write is 8 + 8 = 16 bytes, 133.333 ms. The echoed read is 8 + 15 =
    // 23 bytes, 253 bits / 2400 = 105.416 ms. The last two cases use baud 0 with only the fault's
    // delay as the bound: 80 ms late, and three 30 ms gaps between four parts, 90 ms.
    const TimingCase cases[] = {
        {"read at 1200 baud", Faults{}, 1200, 10, kRead135, 7, 125000us},   // 15 bytes
        {"write at 1200 baud", Faults{}, 1200, 10, kWrite258, 8, 133333us}, // 16 bytes
        {"echoed read, 11 bits", Make([](Faults &f) { f.echo = true; }), 2400, 11, kRead135, 15, 105416us},
        {"late", Make([](Faults &f) { f.lateMs = 80; }), 0, 10, kRead135, 7, 80000us},
        {"split in four, 30 ms apart", Make([](Faults &f) {
             f.splitParts = 4;
             f.splitGapMs = 30;
         }),
         0, 10, kRead135, 7, 90000us},
    };
    for (const TimingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both wire time and faults stay in the sim between cases, so each case sets them afresh.
        sim.SetWireTime(c.baud, c.bits);
        sim.SetFaults(c.faults);
        EXPECT_EQ(Transact(c.request, c.replyLength).size(), c.replyLength);
        // Elapsed covers the Send before the write and the Receive of the last reply byte.
        EXPECT_GE(port.Elapsed(), c.atLeast);
    }
}

TEST_F(DriveSimTest, StationsKeepTheirOwnRegisters) {
    // Station 2 gets arguments of its own, so the same register reads give replies different from
    // station 1's.
    sim.AddStation(2, 430, 130);
    EXPECT_EQ(Transact("02030086000165d0", 7).toHex(), "02030201ae7c68");
    EXPECT_EQ(Transact("0203008700013410", 7).toHex(), "02030200827c25");
    EXPECT_EQ(Transact("01030086000165e3", 7).toHex(), "01030204b57b33");

    // The write to station 1 is echoed. Station 2's reference stays 0, showing the registers are
    // not shared.
    EXPECT_EQ(Transact(kWrite258, 8).toHex(), kWrite258);
    EXPECT_EQ(sim.Register(1, drivesim::RegReference), 6000);
    EXPECT_EQ(sim.Register(2, drivesim::RegReference), 0);

    // The log keeps every request, answered or not, in the order received.
    sim.ClearLog();
    // Station 9 is not served, so there is no reply, yet its request is still the first entry in
    // the log.
    Transact("090300870001356b", 0);
    Transact("0203008700013410", 7);
    Transact(kRead135, 7);
    const auto log = sim.Log();
    ASSERT_EQ(sim.RequestCount(), 3);
    EXPECT_EQ(log[0].frame.toHex(), "090300870001356b");
    EXPECT_EQ(log[1].frame.toHex(), "0203008700013410");
    EXPECT_EQ(log[2].frame.toHex(), kRead135);
    // LE rather than LT, since two requests may arrive within the same millisecond.
    EXPECT_LE(log[0].msecsSinceStart, log[1].msecsSinceStart);
    EXPECT_LE(log[1].msecsSinceStart, log[2].msecsSinceStart);
}

TEST_F(DriveSimTest, RequestHookSeesEveryRequest) {
    std::vector<QByteArray> seen;
    std::mutex m;
    // Both the hook and the checks below lock m before touching seen, so the hook can run on
    // whatever thread the sim calls it from without racing them.
    sim.SetRequestHook([&](const drivesim::Request &r) {
        std::lock_guard lock(m);
        seen.push_back(r.frame);
    });
    // The request for the unserved station 9 also reaches the hook; it is the first of the two
    // seen.
    Transact("090300870001356b", 0);
    Transact(kRead135, 7);
    // Removing the hook before the checks keeps any later request from appending while seen is
    // read.
    sim.SetRequestHook(nullptr);
    std::lock_guard lock(m);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].toHex(), kRead135);
}

// The drive as the keypad, the status window and the auto tuning see it, driven over the wire.
class DriveBehaviour : public DriveSimTest {
protected:
    // Builds a single-register write for station 1 as hex text. OR-ing 0x01060000 with reg puts
    // station 1 and function 6 above reg, padded to eight hex digits, then adds the value padded
    // to four. For reg 258 and value 6000 that gives 01060102 and 1770, the bytes of kWrite258
    // before its CRC. The reply must equal the request.
    void Write(int reg, quint16 value) {
        const QByteArray frame = drivesim::WithCrc(
            QByteArray::fromHex(QByteArray::number(0x01060000 | reg, 16).rightJustified(8, '0') +
                                QByteArray::number(value, 16).rightJustified(4, '0')));
        ASSERT_EQ(port.Transact(frame, 8), frame);
    }
    // Builds a read the same way, with function 3 and a register count of 1. The seven-byte reply
    // must carry a valid CRC over its first five bytes, and bytes 3 and 4 form the value, high
    // byte first. A short reply returns 0 after the failed expectation, instead of indexing past
    // its end.
    quint16 Read(int reg) {
        const QByteArray frame = drivesim::WithCrc(
            QByteArray::fromHex(QByteArray::number(0x01030000 | reg, 16).rightJustified(8, '0') + "0001"));
        const QByteArray reply = port.Transact(frame, 7);
        EXPECT_EQ(reply.size(), 7);
        EXPECT_EQ(drivesim::WithCrc(reply.left(5)), reply);
        return reply.size() == 7
                   ? static_cast<quint16>(static_cast<quint8>(reply[3]) << 8 | static_cast<quint8>(reply[4]))
                   : 0;
    }
};

TEST_F(DriveBehaviour, RunsAsTheCommandWordSays) {
    using namespace drivesim;
    EXPECT_EQ(Read(RegStatus), 0);
    Write(RegReference, 5000);
    Write(RegCommand, CommandRun);
    // The output frequency follows the reference written before Run.
    EXPECT_EQ(Read(RegStatus), StatusRunning);
    EXPECT_EQ(Read(RegOutputFrequency), 5000);
    Write(RegCommand, CommandRun | CommandReverse);
    EXPECT_EQ(Read(RegStatus), StatusRunning | StatusReverse);
    // Reverse without Run stops the motor: status and output drop to 0, while the frequency
    // reference keeps 5000.
    Write(RegCommand, CommandReverse);
    EXPECT_EQ(Read(RegStatus), 0);
    EXPECT_EQ(Read(RegOutputFrequency), 0);
    EXPECT_EQ(Read(RegFrequencyRef), 5000);

    // A fault keeps the motor stopped until it is reset.
    sim.SetRegister(1, RegStatus, StatusFault);
    sim.SetRegister(1, RegActiveFault, 12);
    Write(RegCommand, CommandRun);
    EXPECT_EQ(Read(RegStatus), StatusFault);
    Write(RegCommand, CommandFaultReset);
    EXPECT_EQ(Read(RegStatus), 0);
    EXPECT_EQ(Read(RegActiveFault), 0);
    Write(RegCommand, CommandRun);
    EXPECT_EQ(Read(RegStatus), StatusRunning);
}

TEST_F(DriveBehaviour, AutoTuningRunsForItsTime) {
    using namespace drivesim;
    // Tuning lasts 60 ms, and the 70 ms sleep leaves 10 ms of margin before checking that Running
    // has dropped and the tuning register is back at 0.
    sim.SetAutoTuneMs(60);
    Write(RegAutoTune, 1);
    EXPECT_EQ(Read(RegStatus) & StatusRunning, StatusRunning);
    std::this_thread::sleep_for(70ms);
    EXPECT_EQ(Read(RegStatus) & StatusRunning, 0);
    EXPECT_EQ(Read(RegAutoTune), 0);
}

TEST_F(DriveBehaviour, InitialisationRestoresTheDefaultsOfTheChosenMotor) {
    using namespace drivesim;
    constexpr int MotorFrequency = 5; // 0.1 Hz
    constexpr int UpperLimit = 24;    // 0.01 Hz
    // A fresh station starts at 600, 60.0 Hz in the register's 0.1 Hz unit.
    EXPECT_EQ(Read(MotorFrequency), 600);
    Write(RegReference, 3000);
    struct Case {
        quint16 kind;
        quint16 motorFrequency, upperLimit;
    };
    for (const Case &c :
         {Case{Initialise50Hz, 500, 5000}, Case{Initialise60Hz, 600, 6000}, Case{1112, 1234, 1234}}) {
        SCOPED_TRACE(c.kind);
        Write(MotorFrequency, 1234);
        Write(UpperLimit, 1234);
        Write(RegInitialise, c.kind);
        EXPECT_EQ(Read(MotorFrequency), c.motorFrequency);
        EXPECT_EQ(Read(UpperLimit), c.upperLimit);
        // The drive's identity and state are not settings.
        EXPECT_EQ(Read(RegDriveType), 1205);
        EXPECT_EQ(Read(RegReference), 3000);
    }
}

// The sim lives in the program's process in every link test, so seeding must leave the program's own
// tables, ratings and caption exactly as they were.
TEST(DriveSimSeed, TakesTheParameterSetsDefaultsAndLeavesTheProgramAlone) {
    // The program's tables are built first, so the checks compare against what the program itself
    // set up.
    InitControlTables();
    ASSERT_GT(ParamCount, 0);
    ParamRec *const first = ParamList[1].get();
    const int count = ParamCount;
    // The program's value is changed before the sim exists, so seeding that writes into the
    // program's own table would show below.
    ParamList[1]->ModeValues[0] = 1; // program memory is the program's, not the drive's
    const float baseFrequency = BaseFrequency;
    const float motorCurrent = MotorRatedCurrent;
    // The services object collects captions; it must stay empty through seeding.
    LogServices services;

    // The sim and both stations are made only after the program state above was recorded.
    DriveSim sim;
    sim.AddStation(1);
    sim.AddStation(7, 430, 129);

    // The same pointer and count show the sim built its own parameters rather than replacing the
    // program's.
    EXPECT_EQ(ParamList[1].get(), first);
    EXPECT_EQ(ParamCount, count);
    EXPECT_EQ(ParamList[1]->ModeValues[0], 1);
    EXPECT_EQ(DriveType, 1205);
    EXPECT_FALSE(OptClass50Hz);
    EXPECT_EQ(BaseFrequency, baseFrequency);
    EXPECT_EQ(MotorRatedCurrent, motorCurrent);
    EXPECT_TRUE(services.Captions.isEmpty());

    struct Case {
        int station, reg;
        quint16 value;
    };
    const Case cases[] = {
        {1, 1, 2300},             // motor rated voltage, 0.1 V, a 200 V drive for a 60 Hz motor
        {7, 1, 4600},             // the same for a 400 V drive
        {1, 2, 18},               // motor rated current, 0.1 A: the drive size's own
        {7, 2, 365},   {7, 0, 2}, // control mode
        {7, 24, 6000}, {7, drivesim::RegDriveType, 430},
    };
    // Each expected value is read back from the station's own registers, not from the program's
    // tables.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.station << ":" << c.reg);
        EXPECT_EQ(sim.Register(c.station, c.reg), c.value);
    }
}

TEST_F(DriveSimTest, ServesAgainWhenThePortIsReopened) {
    // Closing the port leaves the drive with no one on the other end for 20 ms.
    port.Close();
    std::this_thread::sleep_for(20ms); // the drive must not give up while nobody has the port open
    RawPort again(sim.DevicePath());
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(again.Transact(Hex(kRead135), 7).toHex(), kReply135);
    again.Close();

    // The program's serial port locks the device while open; a second open must work after close.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The second round can open only if the first round's close released the device.
        QSerialPort serial(sim.DevicePath());
        ASSERT_TRUE(serial.open(QIODevice::ReadWrite)) << serial.errorString().toStdString();
        serial.write(Hex(kRead135));
        QByteArray got;
        // Data is collected until seven bytes have come or 3 s pass with nothing new.
        while (got.size() < 7 && serial.waitForReadyRead(3000))
            got += serial.readAll();
        EXPECT_EQ(got.toHex(), kReply135);
        serial.close();
    }
}

// Frames for the slow adapter's cases, built from station, register and value.
QByteArray Frame(std::initializer_list<int> bytes) {
    QByteArray f;
    for (const int b : bytes)
        f.append(static_cast<char>(b & 0xFF));
    return drivesim::WithCrc(f);
}
// Station, function 3, the register's two bytes and a count of 1: eight bytes with the CRC.
QByteArray ReadOf(int station, int reg) {
    return Frame({station, 3, reg >> 8, reg, 0, 1});
}
QByteArray WriteOf(int station, int reg, int value) { // its reply is the same frame
    return Frame({station, 6, reg >> 8, reg, value >> 8, value});
}
// Station, function 3, byte count 2 and the value's two bytes: a seven-byte reply.
QByteArray ReplyOf(int station, int value) {
    return Frame({station, 3, 2, value >> 8, value});
}
// The function with its high bit set, then the code: a five-byte exception reply.
QByteArray ExceptionOf(int station, int function, int code) {
    return Frame({station, function | 0x80, code});
}
// Every register of the cases holds a value of its own: station x 1000 + register.
int Own(int station, int reg) {
    // For example, Own(2, 9) is 2009 and Own(1, 258) is 1258. Both stay under 65536 for the
    // stations used, so the quint16 casts in Seed keep them exact.
    return station * 1000 + reg;
}
QByteArray OwnReply(int station, int reg) {
    return ReplyOf(station, Own(station, reg));
}

// LateMs is well over the 150 ms windows in which the cases expect silence, so a held reply cannot
// fall inside one.
constexpr int LateMs = 800;

// Two drives on one line, every register of the cases seeded with its own value.
class SlowLine : public DriveSimTest {
protected:
    void SetUp() override {
        // The base SetUp must run first, so station 1 exists and the sim is started before station
        // 2 is added.
        DriveSimTest::SetUp();
        sim.AddStation(2);
        Seed();
    }
    // Seeds registers 5, 7, 9, 10 and the reference on both stations, each with its Own value.
    void Seed() {
        for (const int station : {1, 2})
            for (const int reg : {5, 7, 9, 10, int(drivesim::RegReference)})
                sim.SetRegister(station, reg, quint16(Own(station, reg)));
    }
};

// One burst through a slow adapter. The line must carry prompt at once, then nothing for a while,
// then held.
struct HoldCase {
    const char *name;
    drivesim::SlowAdapter adapter;
    QByteArray burst;  // the requests, sent at once
    QByteArray prompt; // the replies that come at once
    QByteArray held;   // after them, no sooner than LateMs: the late one and the ones held in turn
    // overlaps is how much OverlapCount grows during the case.
    int overlaps;
    int reference;                        // station 1's register 258 afterwards
    Faults station1 = Faults{.count = 0}; // aimed at station 1 for the case
};

// Bursts of requests, so that what is held and what is answered at once shows in the order of the
// replies on the line.
TEST_F(SlowLine, HoldsTheLateReplyAndItsStationsLaterOnesInTurn) {
    // Station 1's reference as seeded, 1258, expected wherever the case's write is refused or
    // absent.
    const int ref = Own(1, drivesim::RegReference);
    // In the first case, lateReply 2 makes station 1's second reply, to the read of 9, the late
    // one, shaped as exception 4. The read of 5 is answered at once. The read of 7 and the write
    // wait behind the exception in turn. The write is still carried out, so the reference ends at
    // 6000.
    const HoldCase cases[] = {
        {"late exception to a read, the rest with their own replies",
         {.lateReply = 2, .lateReplyMs = LateMs, .lateException = 4},
         ReadOf(1, 5) + ReadOf(1, 9) + ReadOf(1, 7) + WriteOf(1, 258, 6000),
         OwnReply(1, 5),
         ExceptionOf(1, 3, 4) + OwnReply(1, 7) + WriteOf(1, 258, 6000),
         2,
         6000},
        {"a read of two registers behind the late one: its reply has another length, no overlap",
         {.lateReply = 1, .lateReplyMs = LateMs},
         ReadOf(1, 5) + Frame({1, 3, 0, 9, 0, 2}),
         {},
         OwnReply(1, 5) + Frame({1, 3, 4, Own(1, 9) >> 8, Own(1, 9), Own(1, 10) >> 8, Own(1, 10)}),
         0,
         ref},
        {"late exception to a write: the drive did not act",
         {.lateReply = 1, .lateReplyMs = LateMs, .lateException = 6},
         WriteOf(1, 258, 6000) + ReadOf(1, 258),
         {},
         ExceptionOf(1, 6, 6) + OwnReply(1, 258),
         1,
         ref},
        {"late exception through a lagging adapter",
         {.lagMs = 50, .lateReply = 1, .lateReplyMs = LateMs, .lateException = 4},
         ReadOf(1, 5) + ReadOf(1, 9),
         {},
         ExceptionOf(1, 3, 4) + OwnReply(1, 9),
         1,
         ref},
        {"slow station: the other answers while its late reply is held",
         {.lateReply = 1, .lateReplyMs = LateMs, .station = 2},
         ReadOf(2, 5) + ReadOf(1, 5) + ReadOf(2, 9) + ReadOf(1, 9),
         OwnReply(1, 5) + OwnReply(1, 9),
         OwnReply(2, 5) + OwnReply(2, 9),
         1,
         ref},
        {"slow station: only its own replies count to the late one",
         {.lateReply = 2, .lateReplyMs = LateMs, .station = 2},
         ReadOf(1, 5) + ReadOf(1, 9) + ReadOf(2, 5) + ReadOf(1, 7) + ReadOf(2, 9) + ReadOf(1, 9),
         OwnReply(1, 5) + OwnReply(1, 9) + OwnReply(2, 5) + OwnReply(1, 7) + OwnReply(1, 9),
         OwnReply(2, 9),
         0,
         ref},
        {"every station: the second reply of any is late",
         {.lateReply = 2, .lateReplyMs = LateMs},
         ReadOf(1, 5) + ReadOf(2, 5) + ReadOf(1, 9),
         OwnReply(1, 5),
         OwnReply(2, 5) + OwnReply(1, 9),
         1,
         ref},
        {"slow station lagging: the same request again is no overlap",
         {.lagMs = LateMs, .station = 2},
         ReadOf(2, 5) + ReadOf(1, 5) + ReadOf(2, 5),
         OwnReply(1, 5),
         OwnReply(2, 5) + OwnReply(2, 5),
         0,
         ref},
        {"slow station's late exception",
         {.lateReply = 1, .lateReplyMs = LateMs, .lateException = 4, .station = 2},
         ReadOf(1, 5) + ReadOf(2, 5) + ReadOf(1, 9) + ReadOf(2, 9),
         OwnReply(1, 5) + OwnReply(1, 9),
         ExceptionOf(2, 3, 4) + OwnReply(2, 9),
         1,
         ref},
        {"slow station: the others keep the wire rule",
         {.lateReply = 1, .lateReplyMs = LateMs, .station = 2},
         ReadOf(2, 5) + ReadOf(1, 5) + ReadOf(1, 9),
         OwnReply(1, 9) + OwnReply(1, 5), // the one sent while another was on its way
         OwnReply(2, 5),
         1,
         ref,
         Faults{.lateMs = 100, .count = 1}},
    };
    for (const HoldCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding again undoes the 6000 that an earlier case's write left in the reference.
        Seed();
        sim.AimFaults(1, -1, c.station1);
        // OverlapCount keeps counting across cases, so the case's share is the difference from
        // this baseline.
        const int overlaps = sim.OverlapCount();
        sim.SetSlowAdapter(c.adapter);
        // The whole burst goes out in one write.
        port.Send(c.burst);
        // An empty prompt makes Receive return at once with nothing.
        EXPECT_EQ(port.Receive(c.prompt.size()).toHex(), c.prompt.toHex());
        EXPECT_TRUE(port.Receive(1, 150ms).isEmpty()) << "the late reply and the ones behind it wait";
        EXPECT_EQ(port.Receive(c.held.size()).toHex(), c.held.toHex());
        // Elapsed runs from the single Send to the last byte of held, so the held replies came no
        // sooner than LateMs.
        EXPECT_GE(port.Elapsed(), std::chrono::milliseconds(LateMs));
        EXPECT_EQ(sim.OverlapCount() - overlaps, c.overlaps);
        EXPECT_EQ(sim.Register(1, drivesim::RegReference), c.reference);
        // The adapter is cleared before the clean read, so the read is answered at once.
        sim.SetSlowAdapter({});
        ExpectCleanRead();
    }
}

// A read of several registers answered late, what comes behind it in turn; an adapter that takes one
// request at a time, each lag after the reply before it went out.
TEST_F(SlowLine, AnswersResyncsLateAndRequestsOneAtATime) {
    // A read of two registers from 134. Its reply, built below, carries 1205 and 129: 5 bytes plus
    // 4 data bytes, 9 in all.
    const QByteArray resync = Frame({1, 3, 0, 134, 0, 2});
    const QByteArray resyncReply = Frame({1, 3, 4, 1205 >> 8, 1205 & 0xFF, 0, 129});
    // resyncLateMs delays only the reply to the two-register read. The read of 5 before it comes
    // at once, and the read of 7 waits behind it, so 9 + 7 = 16 bytes arrive late.
    sim.SetSlowAdapter({.resyncLateMs = LateMs});
    port.Send(ReadOf(1, 5) + resync + ReadOf(1, 7));
    EXPECT_EQ(port.Receive(7).toHex(), OwnReply(1, 5).toHex());
    EXPECT_TRUE(port.Receive(1, 150ms).isEmpty()) << "the resync's reply and the one behind it wait";
    EXPECT_EQ(port.Receive(16).toHex(), (resyncReply + OwnReply(1, 7)).toHex());
    EXPECT_GE(port.Elapsed(), std::chrono::milliseconds(LateMs));
    EXPECT_EQ(sim.OverlapCount(), 0) << "a read of another register count has a reply of its own shape";

    constexpr int LagMs = 150;
    // inTurn with a 150 ms lag spaces the three replies, each lagging after the one before. Three
    // seven-byte replies take 21 bytes and at least 450 ms.
    sim.SetSlowAdapter({.lagMs = LagMs, .inTurn = true});
    port.Send(ReadOf(1, 5) + ReadOf(1, 9) + ReadOf(2, 7));
    EXPECT_EQ(port.Receive(21).toHex(), (OwnReply(1, 5) + OwnReply(1, 9) + OwnReply(2, 7)).toHex());
    EXPECT_GE(port.Elapsed(), std::chrono::milliseconds(3 * LagMs));
    sim.SetSlowAdapter({});
    ExpectCleanRead();
}

// A drive off the line neither answers nor acts on what it gets, and answers again after it; the
// other drive answers throughout.
TEST_F(SlowLine, AnOutageSilencesItsStationForItsTime) {
    // Station 1 goes off the line for 600 ms, the same span as the sleep below.
    sim.Outage(600, 1);
    port.Send(WriteOf(1, 258, 6000));
    EXPECT_TRUE(port.Receive(8, 150ms).isEmpty());
    // The reference keeps its seeded 1258, so the write sent during the outage was not carried
    // out.
    EXPECT_EQ(sim.Register(1, drivesim::RegReference), Own(1, drivesim::RegReference));
    // Station 2 answers at once while station 1 is out.
    EXPECT_EQ(port.Transact(ReadOf(2, 5), 7).toHex(), OwnReply(2, 5).toHex());
    EXPECT_TRUE(sim.HoldsReplies(1));
    EXPECT_FALSE(sim.HoldsReplies(2));
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(sim.HoldsReplies(1));
    EXPECT_EQ(port.Transact(ReadOf(1, 5), 7).toHex(), OwnReply(1, 5).toHex());
}

TEST_F(SlowLine, ALateReplyComesAgainEveryNthReplyAfterIt) {
    // lateReply 1 makes station 2's first reply late, and lateReplyEvery 2 makes every second
    // station-2 reply after it late. In each round, station 2's read of 9 is the first after the
    // late one and is answered at once. Its read of 7 is the second, so it is held, while station
    // 1's replies pass, giving 21 prompt bytes.
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = LateMs, .lateReplyEvery = 2, .station = 2});
    EXPECT_EQ(port.Transact(ReadOf(2, 5), 7).toHex(), OwnReply(2, 5).toHex());
    EXPECT_GE(port.Elapsed(), std::chrono::milliseconds(LateMs));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Station 1's replies between do not count.
        port.Send(ReadOf(2, 9) + ReadOf(1, 9) + ReadOf(2, 7) + ReadOf(1, 5));
        EXPECT_EQ(port.Receive(21).toHex(), (OwnReply(2, 9) + OwnReply(1, 9) + OwnReply(1, 5)).toHex());
        EXPECT_TRUE(port.Receive(1, 150ms).isEmpty());
        EXPECT_EQ(port.Receive(7).toHex(), OwnReply(2, 7).toHex());
        EXPECT_GE(port.Elapsed(), std::chrono::milliseconds(LateMs));
    }
}

// What a master may ask of the adapter before a scan: whether a station's replies are held now.
TEST_F(SlowLine, TellsWhichStationsRepliesItHolds) {
    // The first entry asks about the adapter as a whole, the other two about stations 1 and 2.
    const auto holds = [this] {
        return std::vector<bool>{sim.HoldsReplies(), sim.HoldsReplies(1), sim.HoldsReplies(2)};
    };
    using Holds = std::vector<bool>;
    EXPECT_EQ(holds(), Holds({false, false, false})) << "no adapter";
    sim.SetSlowAdapter({.lagMs = 20});
    // A lag holds every reply, so all three report true.
    EXPECT_EQ(holds(), Holds({true, true, true})) << "every reply through a lag";
    sim.SetSlowAdapter({.lateReply = 2, .lateReplyMs = LateMs, .station = 2});
    // A late reply armed on station 2 only holds station 2; the whole-adapter query is true
    // because some station is held.
    EXPECT_EQ(holds(), Holds({true, false, true})) << "a late reply still to come on station 2";

    // This is station 2's first reply and comes at once; its next one, to the read of 9, is the
    // late one.
    EXPECT_EQ(port.Transact(ReadOf(2, 5), 7).toHex(), OwnReply(2, 5).toHex());
    port.Send(ReadOf(2, 9));
    EXPECT_TRUE(port.Receive(1, 100ms).isEmpty());
    EXPECT_EQ(holds(), Holds({true, false, true})) << "its late reply on its way";
    // Station 1 is answered at once while station 2's reply is still held.
    EXPECT_EQ(port.Transact(ReadOf(1, 9), 7).toHex(), OwnReply(1, 9).toHex()) << "station 1 at once";
    EXPECT_EQ(port.Receive(7).toHex(), OwnReply(2, 9).toHex());
    // With the late reply delivered and no lateReplyEvery set, nothing is armed, so all three
    // report false.
    EXPECT_EQ(holds(), Holds({false, false, false})) << "the late reply came, none armed";

    // Every station: a station's request waits behind another's late reply.
    sim.SetSlowAdapter({.lateReply = 1, .lateReplyMs = LateMs});
    port.Send(ReadOf(1, 5));
    EXPECT_TRUE(port.Receive(1, 100ms).isEmpty());
    EXPECT_EQ(holds(), Holds({true, true, true}));
    EXPECT_EQ(port.Receive(7).toHex(), OwnReply(1, 5).toHex());
    EXPECT_EQ(holds(), Holds({false, false, false}));
}

// A request that came while its own station still owed a reply to another request tells which,
// apart from the overlaps that another station's reply or the same request again makes.
TEST_F(SlowLine, TellsWhichOfItsOwnStationsRepliesARequestOverlapped) {
    // The first six bytes are the request without its CRC, the form ownPending lists.
    const auto head = [](const QByteArray &request) { return request.left(6); };
    struct Case {
        const char *name;
        drivesim::SlowAdapter adapter;
        Faults station1;
        QList<QByteArray> burst;
        qsizetype replyBytes;
        std::vector<bool> overlapped;
        std::vector<QList<QByteArray>> ownPending;
    };
    // In the first case, station 1's first read is held 300 ms, so all four requests after it
    // overlap. The repeat of that read and station 2's read list nothing of their own station. The
    // read of 9 lists station 1's first read, and station 2's write lists station 2's read. Four
    // seven-byte replies and one eight-byte reply make 36 bytes, 5 × 7 + 1.
    const Case cases[] = {
        {"through the adapter",
         {.lateReply = 1, .lateReplyMs = 300},
         Faults{.count = 0},
         {ReadOf(1, 5), ReadOf(2, 5), ReadOf(1, 5), ReadOf(1, 9), WriteOf(2, 258, 6000)},
         5 * 7 + 1,
         {false, true, true, true, true},
         {{}, {}, {}, {head(ReadOf(1, 5))}, {head(ReadOf(2, 5))}}},
        {"on the wire",
         {},
         Faults{.lateMs = 300, .count = 1},
         {ReadOf(1, 5), ReadOf(2, 5), ReadOf(1, 5), ReadOf(1, 9), ReadOf(1, 7)},
         5 * 7,
         {false, true, true, true, true},
         {{}, {}, {}, {head(ReadOf(1, 5))}, {head(ReadOf(1, 5))}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearLog();
        sim.AimFaults(1, -1, c.station1);
        sim.SetSlowAdapter(c.adapter);
        // Each request goes out in its own write rather than as one buffer.
        for (const QByteArray &request : c.burst)
            port.Send(request);
        EXPECT_EQ(port.Receive(c.replyBytes).size(), c.replyBytes);
        const std::vector<drivesim::Request> log = sim.Log();
        // One log entry per request shows none were merged.
        ASSERT_EQ(log.size(), c.burst.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].overlapped, c.overlapped[i]) << i;
            EXPECT_EQ(log[i].ownPending, c.ownPending[i]) << i;
        }
        sim.SetSlowAdapter({});
        ExpectCleanRead();
    }
}

#ifdef K7_DRIVESIM_COMMAND
// An exit code of -1 stays when the command did not start or did not exit normally.
struct CommandRun {
    int exitCode = -1;
    QString errors;
};

CommandRun RunDriveSim(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(K7_DRIVESIM_COMMAND), args);
    CommandRun r;
    // A command that does not start within 5 s returns -1 with no errors.
    if (!p.waitForStarted(5000))
        return r;
    p.closeWriteChannel(); // a good start ends here too: standard input closed
    p.waitForFinished(10000);
    // A crash also gives -1, so it cannot pass for a normal nonzero exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Bad option combinations must be refused with a message; the good ones must exit with 0 once
// standard input closes.
TEST(DriveSimCommand, SlowStationLateExceptionAndRepeatOptions) {
    const QStringList bad[] = {
        {"--late-exception", "4"}, // no late reply to shape
        {"--late-reply", "1:100", "--late-exception", "0"},
        {"--late-reply", "1:100", "--late-exception", "256"},
        {"--late-reply", "1:100", "--late-exception", "x"},
        {"--late-reply-every", "5"},
        {"--late-reply", "1:100", "--late-reply-every", "0"},
        {"--slow-station", "1"},                          // no adapter to put on it
        {"--late-reply", "1:100", "--slow-station", "2"}, // not served
        {"--station", "2", "--slow-adapter", "100", "--slow-station", "0"},
        {"--station", "2", "--slow-adapter", "100", "--slow-station", "255"},
    };
    for (const QStringList &args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CommandRun r = RunDriveSim(args);
        // The run must exit normally with a nonzero code, and the message must name the option and
        // value given last, joined by a space.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.exitCode, -1);
        EXPECT_TRUE(r.errors.contains(args[args.size() - 2] + QLatin1Char(' ') + args.last()))
            << r.errors.toStdString();
    }
    const QStringList good[] = {
        {"--late-reply", "1:100", "--late-exception", "4", "--late-reply-every", "10"},
        {"--station", "1", "--station", "2", "--slow-adapter", "100", "--slow-station", "2"},
    };
    for (const QStringList &args : good) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(RunDriveSim(args).exitCode, 0);
    }
}

// Runs the command as its own process and talks to the device path it prints first.
TEST(DriveSimCommand, SlowStationsLateExceptionOnTheLine) {
    QProcess p;
    p.start(QStringLiteral(K7_DRIVESIM_COMMAND), {"--station", "1", "--station", "2", "--late-reply", "1:600",
                                                  "--late-exception", "4", "--slow-station", "2"});
    ASSERT_TRUE(p.waitForStarted(5000));
    // The first output line is the device path the port opens below.
    ASSERT_TRUE(p.waitForReadyRead(10000));
    {
        // The inner scope closes the port before standard input is closed and the command is told
        // to end.
        RawPort port(QString::fromLocal8Bit(p.readLine()).trimmed());
        ASSERT_TRUE(port.IsOpen());
        // Station 2 is the slow one, and its first reply, shaped as exception 4, is late. Station
        // 1's seven-byte reply comes at once, then the five-byte exception, then station 2's
        // second read: 19 bytes.
        port.Send(ReadOf(2, 135) + ReadOf(1, 135) + ReadOf(2, 135));
        // A command just started on a busy machine may take its time to read the requests.
        EXPECT_EQ(port.Receive(19, 10000ms).toHex(),
                  (ReplyOf(1, 129) + ExceptionOf(2, 3, 4) + ReplyOf(2, 129)).toHex());
        EXPECT_GE(port.Elapsed(), 600ms);
    }
    // Closing standard input ends the command, as in RunDriveSim.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    // The repeat of station 2's same request is no overlap, so the summary the command prints on
    // exit reports none.
    EXPECT_TRUE(p.readAllStandardError().contains("0 overlapping requests"));
}
#endif

} // namespace
