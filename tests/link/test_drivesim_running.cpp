// The simulated drive as a running drive: ramps, the ready bit, trips, range checks, aimed faults,
// triangles and overlapping requests, seen through plain POSIX calls as in test_drivesim.cpp.
#include "tools/drivesim/drivesim.h"

#include <QProcess>

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace drivesim;

// Owns a descriptor on the simulator's device path and reads it as a raw serial line. The class
// cannot be copied, so the descriptor is closed exactly once. If open fails, the descriptor stays
// below 0 and IsOpen reports false.
class Line {
public:
    explicit Line(const QString &path) {
        // O_NONBLOCK keeps read from waiting, so only poll in Receive waits and the deadline
        // holds. O_NOCTTY keeps the device from becoming the process's controlling terminal.
        fd_ = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        // Raw mode stops the line discipline from buffering or translating bytes. Otherwise a
        // checksum byte that happens to equal a CR or LF could be changed or held back.
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~Line() {
        if (fd_ >= 0)
            close(fd_);
    }
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void Send(const QByteArray &bytes) {
        // A short or failed write fails the test. Because this is a fatal gtest assertion, it
        // returns only from Send and not from its caller.
        ASSERT_EQ(write(fd_, bytes.constData(), bytes.size()), bytes.size());
    }
    // Up to n bytes; gives up after `guard` (how a silent reply shows).
    QByteArray Receive(qsizetype n, std::chrono::milliseconds guard = 3000ms) {
        QByteArray got;
        // Polls in 20 ms steps, so the deadline is checked even when nothing arrives. The result
        // can be shorter than n, and it is empty when the drive stays silent.
        const auto end = std::chrono::steady_clock::now() + guard;
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buf[256];
                // Reads no more than the bytes still missing, so the start of a following reply
                // stays in the line for the next Receive.
                const ssize_t r = read(fd_, buf, std::min<qsizetype>(sizeof buf, n - got.size()));
                if (r > 0)
                    got.append(buf, r);
            }
        }
        return got;
    }

private:
    int fd_ = -1;
};

// Builds the request as station, function, register high and low, then the value's high and low
// bytes, followed by WithCrc. For function 3 the value is the register count, and for function 6
// it is the value to write. Only the low 16 bits of the value are sent.
QByteArray Frame(int station, int function, int reg, int value) {
    QByteArray f;
    for (const int b : {station, function, reg >> 8, reg & 0xFF, (value >> 8) & 0xFF, value & 0xFF})
        f.append(static_cast<char>(b));
    return WithCrc(f);
}

// Builds an exception reply: the station, the function with its top bit set, and the exception
// code. For example, Exception(1, 6, 3) starts with the bytes 01 86 03.
QByteArray Exception(int station, int function, int code) {
    QByteArray f;
    for (const int b : {station, function | 0x80, code})
        f.append(static_cast<char>(b));
    return WithCrc(f);
}

// Each test gets a fresh simulator with station 1 added and started. sim must be declared before
// line, because line is built from sim.DevicePath() and members are constructed in declaration
// order.
class RunningDrive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.IsOpen());
        sim.AddStation(1);
        sim.Start();
        ASSERT_TRUE(line.IsOpen());
    }
    QByteArray Transact(const QByteArray &request, qsizetype replyLength,
                        std::chrono::milliseconds guard = 3000ms) {
        line.Send(request);
        return line.Receive(replyLength, guard);
    }
    // -1 when the drive did not answer with a good read reply.
    int Read(int reg, int station = 1) {
        // A good reply is 7 bytes: station, function, byte count, value high, value low and two
        // checksum bytes. The checksum is verified by recomputing it over the first five bytes.
        // The value lies in 0..65535, so -1 never collides with a real value; for example, the
        // bytes 17 70 give 6000.
        const QByteArray reply = Transact(Frame(station, 3, reg, 1), 7);
        if (reply.size() != 7 || WithCrc(reply.left(5)) != reply)
            return -1;
        return static_cast<quint8>(reply[3]) << 8 | static_cast<quint8>(reply[4]);
    }
    void Write(int reg, quint16 value) {
        const QByteArray frame = Frame(1, 6, reg, value);
        // A good write reply echoes the request, 8 bytes in all. The comparison is done in hex so
        // that a failure prints readable bytes.
        ASSERT_EQ(Transact(frame, 8).toHex(), frame.toHex()) << reg << "=" << value;
    }

    DriveSim sim;
    Line line{sim.DevicePath()};
};

// The seeded maximum frequency is 60.00 Hz, so 10 s from 0 to maximum gives 6 s from 0 to 36 Hz.
TEST_F(RunningDrive, RampsToTheReferenceAndRunsUntilTheOutputIsDown) {
    // At 10 s from 0 to 6000 the ramp rises 0.6 per ms, so 6000 ms on the drive's clock gives
    // 3600. The reads also take real time, which is why the later checks are bounds.
    sim.SetMotion({.accelerationMs = 10000, .decelerationMs = 5000, .readyBit = true});
    ASSERT_EQ(Read(RegMaxFrequency), 6000);
    EXPECT_EQ(Read(RegStatus), StatusReady);
    Write(RegReference, 5000);
    Write(RegCommand, CommandRun);
    EXPECT_EQ(Read(RegStatus), StatusReady | StatusRunning);
    EXPECT_LT(Read(RegOutputFrequency), 5000);

    // This reading can only be at or above 3600, because real time spent between reads adds to the
    // 6000 ms.
    sim.AdvanceClock(6000);
    const int halfway = Read(RegOutputFrequency);
    EXPECT_GE(halfway, 3600);
    EXPECT_LT(halfway, 5000);
    const int accelerating = Read(RegOutputCurrent);
    EXPECT_GT(accelerating, 0);

    // In 10 s the output reaches 5000, which takes about 8333 ms at 0.6 per ms.
    sim.AdvanceClock(4000); // the acceleration time is over
    EXPECT_EQ(Read(RegOutputFrequency), 5000);
    EXPECT_EQ(Read(RegFrequencyRef), 5000);
    // 2200 * 5000 / 6000 is 1833 in integer arithmetic, so 2200 stands for 220.0 V and the voltage
    // is scaled linearly with frequency.
    EXPECT_EQ(Read(RegOutputVoltage), 2200 * 5000 / 6000); // on the V/f line of a 220 V drive
    const int steady = Read(RegOutputCurrent);
    EXPECT_GT(steady, 0);
    EXPECT_LT(steady, accelerating);

    // A stop takes the deceleration time, and the run bits stay until the output is 0.
    Write(RegCommand, 0);
    // The stop ramp falls 1.2 per ms (6000 in 5000 ms), so after 2000 ms it has fallen at least
    // 2400, leaving at most 2600.
    sim.AdvanceClock(2000);
    EXPECT_EQ(Read(RegStatus), StatusReady | StatusRunning);
    const int slowing = Read(RegOutputFrequency);
    EXPECT_GT(slowing, 0);
    EXPECT_LE(slowing, 5000 - 2400);
    // At 5000 ms in total the output has passed the roughly 4167 ms needed to fall from 5000 to 0.
    sim.AdvanceClock(3000);
    EXPECT_EQ(Read(RegStatus), StatusReady);
    EXPECT_EQ(Read(RegOutputFrequency), 0);
    EXPECT_EQ(Read(RegOutputVoltage), 0);
    EXPECT_EQ(Read(RegOutputCurrent), 0);
}

TEST_F(RunningDrive, ReversingPassesThroughZeroAndShowsInTheStatusWord) {
    // With readyBit false, StatusReady never appears in the status. Both ramps move 1 per ms, so
    // 3000 ms reaches exactly 3000.
    sim.SetMotion({.accelerationMs = 6000, .decelerationMs = 6000, .readyBit = false});
    Write(RegReference, 3000);
    Write(RegCommand, CommandRun);
    sim.AdvanceClock(3000);
    ASSERT_EQ(Read(RegOutputFrequency), 3000);

    Write(RegCommand, CommandRun | CommandReverse);
    // After 1500 ms of slowing, the output is at most 1500 and still forwards, so StatusReverse is
    // not yet set.
    sim.AdvanceClock(1500); // still slowing down forwards
    EXPECT_EQ(Read(RegStatus), StatusRunning);
    EXPECT_GT(Read(RegOutputFrequency), 0);
    // At 4000 ms the output has spent 3000 ms reaching 0 and at least 1000 ms in reverse, hence at
    // least 1000.
    sim.AdvanceClock(2500); // through zero and up again in reverse
    EXPECT_EQ(Read(RegStatus), StatusRunning | StatusReverse);
    EXPECT_GE(Read(RegOutputFrequency), 1000);
    // At 7000 ms in total, 3000 down and 3000 up are complete, so the output is back at the
    // reference.
    sim.AdvanceClock(3000);
    EXPECT_EQ(Read(RegOutputFrequency), 3000);
}

TEST_F(RunningDrive, ATripDropsReadyAndStopsTheMotorUntilReset) {
    // Zero ramp times make the output jump to the reference without any clock advance.
    sim.SetMotion({.accelerationMs = 0, .decelerationMs = 0, .readyBit = true});
    Write(RegReference, 4000);
    Write(RegCommand, CommandRun);
    ASSERT_EQ(Read(RegOutputFrequency), 4000);

    sim.Trip(1, 12);
    // The status is exactly StatusFault: the trip clears both the ready and the running bits.
    EXPECT_EQ(Read(RegStatus), StatusFault);
    EXPECT_EQ(Read(RegActiveFault), 12);
    EXPECT_EQ(Read(RegOutputFrequency), 0);
    Write(RegCommand, CommandRun); // a tripped drive does not start
    EXPECT_EQ(Read(RegStatus), StatusFault);

    Write(RegCommand, CommandFaultReset);
    // After the reset the status shows only ready. The Run written while tripped did not start the
    // drive, and the latest command is the reset.
    EXPECT_EQ(Read(RegStatus), StatusReady);
    EXPECT_EQ(Read(RegActiveFault), 0);
}

TEST_F(RunningDrive, AutoTuningKeepsTheRunBitForItsTime) {
    sim.SetMotion({.accelerationMs = 3000, .decelerationMs = 3000, .readyBit = true});
    // The auto-tune lasts 20000 ms on the drive's clock, so 19000 ms is inside it and 20500 ms is
    // past it.
    sim.SetAutoTuneMs(20000);
    Write(RegAutoTune, AutoTuneStart);
    EXPECT_EQ(Read(RegStatus), StatusReady | StatusRunning);
    sim.AdvanceClock(19000);
    // Masked so that only the running bit is checked, whatever else the status holds during the
    // tune.
    EXPECT_EQ(Read(RegStatus) & StatusRunning, StatusRunning);
    EXPECT_EQ(Read(RegAutoTune), AutoTuneStart);
    sim.AdvanceClock(1500);
    EXPECT_EQ(Read(RegStatus), StatusReady);
    EXPECT_EQ(Read(RegAutoTune), 0);
}

TEST_F(RunningDrive, PidSignalsFollowTheDriveOnlyWithPidOn) {
    sim.SetRegister(1, RegPidFeedback, 77);
    Write(RegReference, 3000);
    Write(RegCommand, CommandRun);
    EXPECT_EQ(Read(RegPidFeedback), 77); // PID off: the drive leaves them alone

    Write(RegPidMode, 1);
    // A reference of 3000 out of 6000 is 50 %, which is 500 in units of 0.1 %.
    EXPECT_EQ(Read(RegPidInput), 500); // 30 of 60 Hz, 0.1 %
    EXPECT_EQ(Read(RegPidFeedback), 500);
    EXPECT_GT(Read(RegPidGain), 0); // the parameter set's own gains
    EXPECT_GT(Read(RegPidIntegralTime), 0);
    Write(RegCommand, 0);
    // After the stop, the input still shows the reference while the feedback follows the output
    // down to 0.
    EXPECT_EQ(Read(RegPidInput), 500);
    EXPECT_EQ(Read(RegPidFeedback), 0);
}

TEST_F(RunningDrive, RefusesAWriteOutsideTheParametersRangeAndKeepsTheValue) {
    struct Case {
        const char *name;
        int reg;
        int refused, accepted;
    };
    // Without the check (the default) the drive stores what it is sent.
    Write(26, 36001);
    sim.SetRangeCheck(true);
    // Each case gives the first refused value next to the last accepted one. The acceleration
    // limit is 36000 in 0.1 s, the PID gain limit is 100 in units of 0.1, the lower bound is 10 in
    // units of 0.01 Hz, and a list of two entries accepts only 0 and 1.
    const Case cases[] = {
        {"acceleration time, 0.1 s, up to 3600 s", 26, 36001, 36000},
        {"PID gain, 0.1, up to 10", RegPidGain, 101, 100},
        {"upper limit, 0.01 Hz, from 0.1 Hz", 24, 9, 10},
        {"a list of two", 11, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = Read(c.reg);
        ASSERT_GE(before, 0);
        // A refused write is answered with exception code 3, which is 5 bytes, instead of the
        // 8-byte echo.
        EXPECT_EQ(Transact(Frame(1, 6, c.reg, c.refused), 5).toHex(), Exception(1, 6, 3).toHex());
        EXPECT_EQ(Read(c.reg), before);
        Write(c.reg, c.accepted);
        EXPECT_EQ(Read(c.reg), c.accepted);
    }
    // Registers without a parameter behind them take any value.
    Write(RegReference, 65535);
    Write(300, 65535);
}

TEST_F(RunningDrive, AimedFaultsHitOnlyTheirStationAndRegister) {
    sim.AddStation(3);
    sim.AddStation(7);
    // Station 7 holds fault 5, so once the aimed faults are used up the register reads back 5. The
    // late case's reply is a good read of that 5.
    sim.SetRegister(7, RegActiveFault, 5);
    struct Case {
        const char *name;
        Faults faults;
        QByteArray reply; // of station 7 register 289 while aimed
    };
    const Case cases[] = {
        {"silent", Faults{.silent = true, .count = 2}, QByteArray()},
        {"exception", Faults{.exceptionCode = 4, .count = 2}, Exception(7, 3, 4)},
        {"late", Faults{.lateMs = 40, .count = 2}, WithCrc(QByteArray::fromHex("0703020005"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.AimFaults(7, RegActiveFault, c.faults);
        // The same station's other registers, and the same register on station 3, still answer
        // normally.
        EXPECT_EQ(Read(RegStatus, 7), 0);
        EXPECT_EQ(Read(RegActiveFault, 3), 0);
        // The 300 ms guard keeps the silent case short, and it is long enough for the 40 ms late
        // reply.
        EXPECT_EQ(Transact(Frame(7, 3, RegActiveFault, 1), 7, 300ms).toHex(), c.reply.toHex());
        // Each hit uses up one of the faults' count, so 2 becomes 1 and the next request uses the
        // last one.
        EXPECT_EQ(sim.AimedFaults(7, RegActiveFault).count, 1);
        EXPECT_EQ(Transact(Frame(7, 3, RegActiveFault, 1), 7, 300ms).toHex(), c.reply.toHex());
        // Used up: the register answers again.
        EXPECT_EQ(Read(RegActiveFault, 7), 5);
    }

    // Aimed at a whole station, and in place of the faults for everyone.
    sim.SetFaults(Faults{.wrongAddress = true});
    // A register of -1 aims the faults at the whole station. There they replace the wrong-address
    // fault that is set for everyone.
    sim.AimFaults(7, -1, Faults{.exceptionCode = 2});
    EXPECT_EQ(Transact(Frame(7, 3, RegStatus, 1), 5).toHex(), Exception(7, 3, 2).toHex());
    // Station 3 still gets the fault set for everyone: its reply's first byte is 04 instead of 03.
    EXPECT_EQ(Transact(Frame(3, 3, RegStatus, 1), 7).left(1).toHex(), "04");
    // A count of 0 removes the station's aimed faults.
    sim.AimFaults(7, -1, Faults{.count = 0});
    sim.SetFaults(Faults{});
    EXPECT_EQ(Read(RegStatus, 7), 0);
}

// Long triangles, so that the real time a loaded machine takes between two reads hardly counts.
TEST_F(RunningDrive, ARampIsATriangleOnTheDrivesClock) {
    // Register 300 rises from 0 to 10000 over 100 s and then falls back, as the readings at 50,
    // 150 and 190 s show. Register 301 is read as qint16 because the register holds 16 bits, so
    // -1000 arrives as 64536.
    sim.AddRamp({.reg = 300, .from = 0, .to = 10000, .ms = 100000});
    sim.AddRamp({.reg = 301, .from = -1000, .to = 1000, .ms = 100000});
    EXPECT_NEAR(Read(300), 0, 100);
    EXPECT_NEAR(static_cast<qint16>(Read(301)), -1000, 100);
    sim.AdvanceClock(50000);
    EXPECT_NEAR(Read(300), 5000, 100);
    EXPECT_NEAR(static_cast<qint16>(Read(301)), 0, 100);
    EXPECT_NEAR(sim.Register(1, 300), 5000, 100);
    // 150 s is 50 s into the fall, so the value is 10000 - 5000.
    sim.AdvanceClock(100000); // 150 s: on the way down again
    EXPECT_NEAR(Read(300), 5000, 100);
    // 190 s is 90 s into the fall, so the value is 10000 - 9000 = 1000.
    sim.AdvanceClock(40000);
    EXPECT_NEAR(Read(300), 1000, 100);
}

TEST_F(RunningDrive, CountsRequestsSentWhileAReplyIsOnItsWay) {
    // Wire time alone: a master that waits for each reply never overlaps.
    sim.SetWireTime(9600, 10);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Read(RegFirmware), 129);
    EXPECT_EQ(sim.OverlapCount(), 0);

    // The second request goes out while the late reply to the first is still due.
    sim.SetFaults(Faults{.lateMs = 150, .count = 1});
    // Both frames go out in one write. The first reply is held 150 ms, so the second request
    // arrives while a reply is still owed. The 14 bytes expected are two 7-byte replies.
    line.Send(Frame(1, 3, RegFirmware, 1) + Frame(1, 3, RegDriveType, 1));
    EXPECT_EQ(line.Receive(14).size(), 14);
    EXPECT_EQ(sim.OverlapCount(), 1);
    const auto log = sim.Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_FALSE(log[log.size() - 2].overlapped);
    EXPECT_TRUE(log.back().overlapped);

    EXPECT_EQ(Read(RegFirmware), 129);
    // Clearing the log leaves the overlap count unchanged.
    sim.ClearLog();
    EXPECT_EQ(sim.OverlapCount(), 1);
}

// Through the slow adapter every request is answered, late and in turn; a request that comes while
// a reply to another is owed counts as an overlap, the same request again does not.
TEST_F(RunningDrive, SlowAdapterAnswersEveryRequestInTurn) {
    sim.SetRegister(1, 5, 111);
    sim.SetRegister(1, 9, 222);
    sim.SetSlowAdapter({.lagMs = 80, .extraMs = 40, .extraPercent = 50, .seed = 3});
    // The three replies come back in request order, which is 21 bytes. The second and third
    // requests each arrive while a reply for another register is owed, giving 2 overlaps.
    line.Send(Frame(1, 3, 5, 1) + Frame(1, 3, 9, 1) + Frame(1, 3, 5, 1));
    const QByteArray replies = line.Receive(21);
    ASSERT_EQ(replies.size(), 21);
    const auto value = [&replies](int k) {
        return static_cast<quint8>(replies[k * 7 + 3]) << 8 | static_cast<quint8>(replies[k * 7 + 4]);
    };
    EXPECT_EQ(value(0), 111);
    EXPECT_EQ(value(1), 222);
    EXPECT_EQ(value(2), 111);
    EXPECT_EQ(sim.OverlapCount(), 2);

    // Both requests are for register 9, so the second waits behind an identical request and is not
    // counted.
    line.Send(Frame(1, 3, 9, 1) + Frame(1, 3, 9, 1));
    EXPECT_EQ(line.Receive(14).size(), 14);
    EXPECT_EQ(sim.OverlapCount(), 2) << "the same request sent again while its reply is late";
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_FALSE(log[0].overlapped);
    EXPECT_TRUE(log[1].overlapped);
    EXPECT_TRUE(log[2].overlapped);
    EXPECT_FALSE(log[4].overlapped);

    // An empty setting removes the adapter, so replies come at once again.
    sim.SetSlowAdapter({});
    EXPECT_EQ(Read(9), 222);
}

// One reply late on its own: the requests that come meanwhile are held and answered in turn behind
// it, none before it; after them the adapter answers at once again.
TEST_F(RunningDrive, OneLateReplyHoldsTheRestBehindIt) {
    sim.SetRegister(1, 5, 111);
    sim.SetRegister(1, 7, 333);
    sim.SetRegister(1, 9, 222);
    // Only the second reply is late, held for 400 ms. The reply to the Read above is the first
    // one, so the reply to register 9 is the late one.
    sim.SetSlowAdapter({.lateReply = 2, .lateReplyMs = 400});
    EXPECT_EQ(Read(5), 111) << "the first reply comes at once";
    line.Send(Frame(1, 3, 9, 1));
    EXPECT_TRUE(line.Receive(1, 100ms).isEmpty());
    line.Send(Frame(1, 3, 7, 1) + Frame(1, 3, 5, 1));
    EXPECT_TRUE(line.Receive(1, 150ms).isEmpty()) << "nothing before the late reply";
    // The 3000 ms guard covers the rest of the 400 ms. The held replies come in the order they
    // were requested: 9, 7, then 5.
    const QByteArray replies = line.Receive(21);
    ASSERT_EQ(replies.size(), 21);
    const auto value = [&replies](int k) {
        return static_cast<quint8>(replies[k * 7 + 3]) << 8 | static_cast<quint8>(replies[k * 7 + 4]);
    };
    EXPECT_EQ(value(0), 222);
    EXPECT_EQ(value(1), 333);
    EXPECT_EQ(value(2), 111);
    EXPECT_EQ(sim.OverlapCount(), 2) << "two requests for other registers while the late one was owed";
    // Once the held replies are out, a new request is answered at once and is not an overlap.
    EXPECT_EQ(Read(7), 333);
    EXPECT_EQ(sim.OverlapCount(), 2);
}

#ifdef K7_DRIVESIM_COMMAND
// An exitCode of -1 means the command never started or did not exit normally. This keeps a crash
// or hang apart from a refusal with a nonzero code.
struct Outcome {
    int exitCode = -1;
    QString errors;
};

Outcome RunCommand(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(K7_DRIVESIM_COMMAND), args);
    Outcome r;
    if (!p.waitForStarted(5000))
        return r;
    p.closeWriteChannel(); // a good start ends here too: standard input closed
    p.waitForFinished(10000);
    // p.exitCode() is meaningful only after a normal exit, so anything else is reported as -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TEST(DriveSimCommand, RefusesBadSetAndRampOptions) {
    const QStringList bad[] = {
        {"--set", "65536=1"},          {"--set", "-1=1"},
        {"--set", "258=fast"},         {"--set", "258"},
        {"--set", "258=70000"},        {"--ramp", "65536:0:1:100"},
        {"--ramp", "300:zero:10:100"}, {"--ramp", "300:0:10"},
        {"--ramp", "300:0:10:0"},      {"--set", "258=1", "--ramp", "x:0:1:100"},
    };
    for (const QStringList &args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = RunCommand(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.exitCode, -1);
        // In every bad list the last two entries are the faulty option and its value. The error
        // text must name both, separated by a space.
        const QString option = args[args.size() - 2];
        EXPECT_TRUE(r.errors.contains(option + QLatin1Char(' ') + args.last())) << r.errors.toStdString();
    }
}

TEST(DriveSimCommand, SlowAdapterOption) {
    for (const char *bad : {"0", "x", "100:50", "100:50:101", "100:-1:10", "100:50:10:s", "1:2:3:4:5"}) {
        SCOPED_TRACE(bad);
        const Outcome r = RunCommand({"--slow-adapter", bad});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.exitCode, -1);
        EXPECT_TRUE(r.errors.contains(QStringLiteral("--slow-adapter ") + QLatin1String(bad)))
            << r.errors.toStdString();
    }
    for (const char *good : {"250", "250:150:30", "250:150:30:7"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(RunCommand({"--slow-adapter", good}).exitCode, 0);
    }
    for (const char *bad : {"0:100", "1", "1:0", "x:100", "1:100:5"}) {
        SCOPED_TRACE(bad);
        const Outcome r = RunCommand({"--late-reply", bad});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.exitCode, -1);
        EXPECT_TRUE(r.errors.contains(QStringLiteral("--late-reply ") + QLatin1String(bad)))
            << r.errors.toStdString();
    }
    EXPECT_EQ(RunCommand({"--late-reply", "3:1000"}).exitCode, 0);
    EXPECT_EQ(RunCommand({"--slow-adapter", "250", "--late-reply", "1:5000"}).exitCode, 0);
}

TEST(DriveSimCommand, SetWritesAsTheLinkWouldAndTheExitReportsOverlaps) {
    QProcess p;
    // With --accel 0 the --set writes, 5000 to 258 and 1 to 257, show up at once as output
    // frequency 5000 and a running status. Ramp register 300 starts near 10 on station 4.
    p.start(QStringLiteral(K7_DRIVESIM_COMMAND), {"--accel", "0", "--set", "258=5000", "--set", "257=1",
                                                  "--ramp", "300:10:20:100000", "--station", "4"});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(p.waitForReadyRead(10000));
    // The command prints the device path as the first line of its output.
    const QString path = QString::fromLocal8Bit(p.readLine()).trimmed();
    {
        Line line(path);
        ASSERT_TRUE(line.IsOpen()) << path.toStdString();
        auto read = [&line](int reg) {
            line.Send(Frame(4, 3, reg, 1));
            const QByteArray reply = line.Receive(7);
            return reply.size() == 7 ? static_cast<quint8>(reply[3]) << 8 | static_cast<quint8>(reply[4])
                                     : -1;
        };
        EXPECT_EQ(read(RegOutputFrequency), 5000);
        EXPECT_EQ(read(RegStatus), StatusReady | StatusRunning);
        EXPECT_NEAR(read(300), 10, 1);
        line.Send(Frame(4, 6, 26, 36001)); // the command checks the ranges
        EXPECT_EQ(line.Receive(5).toHex(), Exception(4, 6, 3).toHex());
    }
    // Closing standard input ends the command, which then reports its overlap count on standard
    // error.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("0 overlapping requests"));
}
#endif

} // namespace
