// drivesim: serves one or more simulated K7 drives on a pseudo-terminal until a signal arrives or
// standard input closes. The first line on standard output is the device path to open.
#include "tools/drivesim/drivesim.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <vector>

namespace {
// Returns the fallback when the option is absent. Any value that does not parse as an int ends the
// program with status 2, like Refuse. No range is checked, so "--split -3" passes through
// unchanged.
int IntOption(const QCommandLineParser &p, const QString &name, int fallback) {
    if (!p.isSet(name))
        return fallback;
    bool ok = false;
    const int v = p.value(name).toInt(&ok);
    if (!ok) {
        std::fprintf(stderr, "drivesim: --%s needs a number\n", qPrintable(name));
        std::exit(2);
    }
    return v;
}

// Hook for --log. It prints the milliseconds since start right-aligned in ten columns, then the
// frame bytes as space-separated hex, then the overlap mark.
void PrintRequest(const drivesim::Request &r) {
    std::fprintf(stderr, "%10lld %s%s\n", static_cast<long long>(r.msecsSinceStart),
                 r.frame.toHex(' ').constData(), r.overlapped ? "  (overlap)" : "");
}

// A whole decimal number within min..max.
bool Number(const QString &text, int min, int max, int &out) {
    // Leading and trailing spaces are ignored, so " 7 " with 1..254 yields 7. On failure `out` is
    // left untouched.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}

// Every parse error ends here with status 2, naming the option, the rejected text and the expected
// form. The simulator is therefore never started with part of an option applied.
[[noreturn]] void Refuse(const char *option, const QString &value, const char *format) {
    std::fprintf(stderr, "drivesim: --%s %s: needs %s\n", option, qPrintable(value), format);
    std::exit(2);
}

// Lets users give a register value either signed or unsigned. The value is later masked with
// 0xFFFF, so -1 and 65535 both store 0xFFFF.
constexpr int WordMin = -32768, WordMax = 65535; // a register holds either reading of 16 bits

// STATION:REGISTER:FAULT[:COUNT], FAULT silent, late=MS or exception=CODE.
void AimFault(drivesim::DriveSim &sim, const QString &spec) {
    const char *const format =
        "STATION:REGISTER:FAULT[:COUNT] with STATION 1..254, REGISTER 0..65535, FAULT silent, late=MS "
        "or exception=CODE, COUNT 1 or more";
    // Two colons give three parts and three colons give four; "3:100:late=50:2" aims a 50 ms delay
    // at register 100 of station 3 for two requests.
    const QStringList parts = spec.split(QLatin1Char(':'));
    int station = 0, reg = 0;
    drivesim::Faults f;
    if (parts.size() < 3 || parts.size() > 4 || !Number(parts[0], 1, 254, station) ||
        !Number(parts[1], 0, 65535, reg) || (parts.size() == 4 && !Number(parts[3], 1, INT_MAX, f.count)))
        Refuse("aim", spec, format);
    // kind is the text before the first '=' and arg is everything after it. So "exception=4"
    // splits into "exception" and "4", while "silent=1" is refused because silent takes no
    // argument.
    const QString kind = parts[2].section(QLatin1Char('='), 0, 0);
    const QString arg = parts[2].section(QLatin1Char('='), 1);
    if (kind == QLatin1String("silent") && arg.isEmpty())
        f.silent = true;
    else if (!(kind == QLatin1String("late") && Number(arg, 1, INT_MAX, f.lateMs)) &&
             !(kind == QLatin1String("exception") && Number(arg, 1, 255, f.exceptionCode)))
        Refuse("aim", spec, format);
    sim.AimFaults(station, reg, f);
}

// LAG[:EXTRA:PERCENT[:SEED]]
drivesim::SlowAdapter SlowAdapterOption(const QString &spec) {
    const char *const format = "LAG[:EXTRA:PERCENT[:SEED]] with LAG 1 or more ms, EXTRA 0 or more ms, "
                               "PERCENT 0..100, SEED a number";
    // Only one, three or four parts are accepted: "20" sets the lag alone, "20:100:10:7" adds up
    // to 100 ms extra on 10 % of replies with seed 7. Two parts are refused.
    const QStringList parts = spec.split(QLatin1Char(':'));
    drivesim::SlowAdapter a;
    int seed = 1;
    if ((parts.size() != 1 && parts.size() != 3 && parts.size() != 4) ||
        !Number(parts[0], 1, INT_MAX, a.lagMs) ||
        (parts.size() >= 3 &&
         (!Number(parts[1], 0, INT_MAX, a.extraMs) || !Number(parts[2], 0, 100, a.extraPercent))) ||
        (parts.size() == 4 && !Number(parts[3], 0, INT_MAX, seed)))
        Refuse("slow-adapter", spec, format);
    // The seed was parsed as 0..INT_MAX, so the unsigned cast keeps its value; without a SEED it
    // is 1.
    a.seed = static_cast<unsigned>(seed);
    return a;
}

// NTH:MS
void LateReplyOption(const QString &spec, drivesim::SlowAdapter &a) {
    // Fills only the late-reply fields of an existing adapter, e.g. "3:500" makes the third reply
    // 500 ms late.
    const QStringList parts = spec.split(QLatin1Char(':'));
    if (parts.size() != 2 || !Number(parts[0], 1, INT_MAX, a.lateReply) ||
        !Number(parts[1], 1, INT_MAX, a.lateReplyMs))
        Refuse("late-reply", spec, "NTH:MS with NTH 1 or more (1: the first reply) and MS 1 or more");
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("drivesim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated K7 drive (Modbus RTU slave) on a pseudo-terminal. "
                                               "Prints the device path, then serves until a signal "
                                               "arrives or standard input closes."));
    p.addHelpOption();
    const QList<QCommandLineOption> options{
        {QStringLiteral("station"), QStringLiteral("Station address (repeatable, default 1)."),
         QStringLiteral("n")},
        {QStringLiteral("type"), QStringLiteral("Drive type code (default 1205)."), QStringLiteral("code")},
        {QStringLiteral("firmware"), QStringLiteral("Firmware number (default 129)."), QStringLiteral("n")},
        {QStringLiteral("baud"), QStringLiteral("Emulate the wire time at this baud rate."),
         QStringLiteral("n")},
        {QStringLiteral("bits"), QStringLiteral("Bits per character on the wire (default 10)."),
         QStringLiteral("n")},
        {QStringLiteral("busy-poll"), QStringLiteral("Watch the line without sleeping (for benchmarks).")},
        {QStringLiteral("silent"), QStringLiteral("Never reply.")},
        {QStringLiteral("late"), QStringLiteral("Delay every reply."), QStringLiteral("ms")},
        {QStringLiteral("split"), QStringLiteral("Write every reply in this many parts."),
         QStringLiteral("n")},
        {QStringLiteral("split-gap"), QStringLiteral("Pause between the parts (default 2)."),
         QStringLiteral("ms")},
        {QStringLiteral("wrong-address"), QStringLiteral("Reply with the wrong station address.")},
        {QStringLiteral("wrong-function"), QStringLiteral("Reply with the wrong function.")},
        {QStringLiteral("wrong-byte-count"), QStringLiteral("Reply to reads with the wrong byte count.")},
        {QStringLiteral("wrong-register"), QStringLiteral("Reply to writes with the wrong register.")},
        {QStringLiteral("bad-crc"), QStringLiteral("Reply with a wrong CRC.")},
        {QStringLiteral("swap-crc"), QStringLiteral("Reply with the CRC bytes swapped.")},
        {QStringLiteral("short"), QStringLiteral("Drop bytes from the end of every reply."),
         QStringLiteral("n")},
        {QStringLiteral("exception"), QStringLiteral("Answer with this exception code."),
         QStringLiteral("code")},
        {QStringLiteral("echo"), QStringLiteral("Send the request back before the reply.")},
        {QStringLiteral("count"), QStringLiteral("Misbehave for this many requests only."),
         QStringLiteral("n")},
        {QStringLiteral("registers"),
         QStringLiteral("Serve only these registers (FIRST-LAST); others get exception 2. Default: the "
                        "drive model's own."),
         QStringLiteral("first-last")},
        {QStringLiteral("accel"),
         QStringLiteral("Acceleration time from 0 to the maximum frequency (default 3000)."),
         QStringLiteral("ms")},
        {QStringLiteral("decel"),
         QStringLiteral("Deceleration time from the maximum frequency to 0 (default 3000)."),
         QStringLiteral("ms")},
        {QStringLiteral("tune"), QStringLiteral("How long an auto tuning runs (default 3000)."),
         QStringLiteral("ms")},
        {QStringLiteral("set"),
         QStringLiteral("Write a register of every station at the start, as the link would (repeatable)."),
         QStringLiteral("reg=value")},
        {QStringLiteral("ramp"),
         QStringLiteral("Let a register of every station run from FROM to TO in MS and back, over and over "
                        "(repeatable)."),
         QStringLiteral("reg:from:to:ms")},
        {QStringLiteral("trip"), QStringLiteral("Start every station tripped with this active fault number."),
         QStringLiteral("n")},
        {QStringLiteral("aim"),
         QStringLiteral("Misbehave for one station and register only: FAULT is silent, late=MS or "
                        "exception=CODE, for COUNT requests or until stopped (repeatable)."),
         QStringLiteral("station:reg:fault[:count]")},
        {QStringLiteral("slow-adapter"),
         QStringLiteral(
             "Answer through a slow adapter: every reply LAG late, PERCENT of them later still by "
             "up to EXTRA (random, from SEED); requests that come meanwhile are answered in turn."),
         QStringLiteral("lag[:extra:percent[:seed]]")},
        {QStringLiteral("late-reply"),
         QStringLiteral("Answer the NTH reply MS late, the requests that come meanwhile in turn behind "
                        "it, as an adapter that queues; with or without --slow-adapter."),
         QStringLiteral("nth:ms")},
        {QStringLiteral("late-reply-every"),
         QStringLiteral("After the late reply of --late-reply, make the Nth reply after it late again, and "
                        "so on."),
         QStringLiteral("n")},
        {QStringLiteral("late-exception"),
         QStringLiteral("Answer the late reply of --late-reply with this exception code in place of its "
                        "own reply; the drive does not act on that request."),
         QStringLiteral("code")},
        {QStringLiteral("slow-station"),
         QStringLiteral("Put --slow-adapter and --late-reply on this station only, as one slow drive on "
                        "the line; the other stations answer at once and their replies do not count for "
                        "--late-reply."),
         QStringLiteral("n")},
        {QStringLiteral("broken-copy"),
         QStringLiteral("Send a copy of every reply with a broken CRC first, the good reply MS later."),
         QStringLiteral("ms")},
        {QStringLiteral("stray"), QStringLiteral("Follow every reply with N bytes that make no frame."),
         QStringLiteral("n")},
        {QStringLiteral("resync-late"),
         QStringLiteral("Answer reads of more than one register MS late, plus up to EXTRA (random), the "
                        "requests that come meanwhile in turn behind them."),
         QStringLiteral("ms[:extra]")},
        {QStringLiteral("outage"),
         QStringLiteral("Leave the line AT ms after the start for MS: nothing is answered or done "
                        "meanwhile; STATION only, or every one."),
         QStringLiteral("at:ms[:station]")},
        {QStringLiteral("log"),
         QStringLiteral("Print every request in hex on standard error, overlapping ones marked.")},
    };
    p.addOptions(options);
    // Qt's process handles --help and ends the program on unknown options or missing values.
    p.process(app);

    drivesim::Faults f;
    f.silent = p.isSet(QStringLiteral("silent"));
    f.lateMs = IntOption(p, QStringLiteral("late"), 0);
    f.splitParts = IntOption(p, QStringLiteral("split"), 1);
    f.splitGapMs = IntOption(p, QStringLiteral("split-gap"), 2);
    f.wrongAddress = p.isSet(QStringLiteral("wrong-address"));
    f.wrongFunction = p.isSet(QStringLiteral("wrong-function"));
    f.wrongByteCount = p.isSet(QStringLiteral("wrong-byte-count"));
    f.wrongRegister = p.isSet(QStringLiteral("wrong-register"));
    f.badCrc = p.isSet(QStringLiteral("bad-crc"));
    f.swapCrc = p.isSet(QStringLiteral("swap-crc"));
    f.shortBy = IntOption(p, QStringLiteral("short"), 0);
    f.exceptionCode = IntOption(p, QStringLiteral("exception"), 0);
    f.echo = p.isSet(QStringLiteral("echo"));
    f.count = IntOption(p, QStringLiteral("count"), -1);
    f.brokenCopyMs = IntOption(p, QStringLiteral("broken-copy"), 0);
    f.strayBytes = IntOption(p, QStringLiteral("stray"), 0);

    // Signals are taken from a descriptor, so they must be blocked before the serving thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int sigfd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

    drivesim::DriveSim sim;
    if (!sim.IsOpen() || sigfd < 0) {
        std::fprintf(stderr, "drivesim: cannot open a pseudo-terminal\n");
        // Setup failures end with status 1, option errors with status 2.
        return 1;
    }
    const int type = IntOption(p, QStringLiteral("type"), 1205);
    const int firmware = IntOption(p, QStringLiteral("firmware"), 129);
    // With no --station, one station at address 1 is served. Repeated addresses are not checked
    // for duplicates here.
    QStringList stations = p.values(QStringLiteral("station"));
    if (stations.isEmpty())
        stations << QStringLiteral("1");
    for (const QString &s : stations) {
        bool ok = false;
        const int address = s.toInt(&ok);
        // The first invalid address stops the program before any later station is added.
        if (!ok || address < 1 || address > 254) {
            std::fprintf(stderr, "drivesim: station address must be 1..254, not %s\n", qPrintable(s));
            return 2;
        }
        sim.AddStation(address, type, firmware);
    }
    sim.SetWireTime(IntOption(p, QStringLiteral("baud"), 0), IntOption(p, QStringLiteral("bits"), 10));
    sim.SetBusyPoll(p.isSet(QStringLiteral("busy-poll")));
    if (p.isSet(QStringLiteral("registers"))) {
        // Splitting on '-' means "-5-10" yields three parts and is refused. bounds.value returns
        // an empty string past the end, which makes toInt fail instead of indexing out of range.
        const QStringList bounds = p.value(QStringLiteral("registers")).split(QLatin1Char('-'));
        bool okFirst = false, okLast = false;
        const int first = bounds.value(0).toInt(&okFirst), last = bounds.value(1).toInt(&okLast);
        // "100-200" passes; "200-100", "-1-5" and "0-70000" are refused.
        if (bounds.size() != 2 || !okFirst || !okLast || first < 0 || last > 65535 || first > last) {
            std::fprintf(stderr, "drivesim: --registers needs FIRST-LAST within 0-65535\n");
            return 2;
        }
        sim.SetRegisterBounds(first, last);
    }
    // A drive at a machine: it takes its time to speed up and to stop, and says when it is ready.
    drivesim::Motion motion;
    motion.accelerationMs = IntOption(p, QStringLiteral("accel"), 3000);
    motion.decelerationMs = IntOption(p, QStringLiteral("decel"), 3000);
    motion.readyBit = true;
    // The ramp times are read first and checked here; zero is allowed.
    if (motion.accelerationMs < 0 || motion.decelerationMs < 0) {
        std::fprintf(stderr, "drivesim: --accel and --decel need 0 or more milliseconds\n");
        return 2;
    }
    sim.SetMotion(motion);
    sim.SetRangeCheck(true);
    sim.SetAutoTuneMs(IntOption(p, QStringLiteral("tune"), 3000));

    std::vector<std::pair<int, quint16>> writes;
    for (const QString &spec : p.values(QStringLiteral("set"))) {
        const QStringList parts = spec.split(QLatin1Char('='));
        int reg = 0, value = 0;
        if (parts.size() != 2 || !Number(parts[0], 0, 65535, reg) ||
            !Number(parts[1], WordMin, WordMax, value))
            Refuse("set", spec, "REG=VALUE with REG 0..65535 and VALUE a number from -32768 to 65535");
        // The mask folds a signed reading into its 16-bit word: -32768 becomes 0x8000.
        writes.emplace_back(reg, static_cast<quint16>(value & 0xFFFF));
    }
    for (const QString &spec : p.values(QStringLiteral("ramp"))) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        drivesim::Ramp r;
        if (parts.size() != 4 || !Number(parts[0], 0, 65535, r.reg) ||
            !Number(parts[1], WordMin, WordMax, r.from) || !Number(parts[2], WordMin, WordMax, r.to) ||
            !Number(parts[3], 1, INT_MAX, r.ms))
            Refuse(
                "ramp", spec,
                "REG:FROM:TO:MS with REG 0..65535, FROM and TO numbers from -32768 to 65535, MS 1 or more");
        sim.AddRamp(r);
    }
    int trip = 0;
    // trip stays 0 when the option is absent. A given value must be 1..65535, so 0 cannot be
    // mistaken for "no trip".
    if (p.isSet(QStringLiteral("trip")) && !Number(p.value(QStringLiteral("trip")), 1, 65535, trip))
        Refuse("trip", p.value(QStringLiteral("trip")), "a fault number 1..65535");
    for (const QString &s : stations) {
        const int address = s.toInt();
        for (const auto &[reg, value] : writes)
            sim.WriteRegister(address, reg, value);
        // The trip comes after the --set writes, so a written register cannot undo the fault
        // state.
        if (trip > 0)
            sim.Trip(address, static_cast<quint16>(trip));
    }
    // Aimed faults are parsed only after the stations exist; a bad spec still exits with status 2.
    for (const QString &spec : p.values(QStringLiteral("aim")))
        AimFault(sim, spec);

    sim.SetFaults(f);
    drivesim::SlowAdapter adapter;
    if (p.isSet(QStringLiteral("slow-adapter")))
        adapter = SlowAdapterOption(p.value(QStringLiteral("slow-adapter")));
    // Must follow the --slow-adapter assignment, which replaces the whole adapter and would
    // otherwise wipe the late-reply fields.
    if (p.isSet(QStringLiteral("late-reply")))
        LateReplyOption(p.value(QStringLiteral("late-reply")), adapter);
    // Options that shape the late reply or the adapter mean nothing without one, and are refused
    // rather than left doing nothing.
    const bool lateReply = p.isSet(QStringLiteral("late-reply"));
    if (p.isSet(QStringLiteral("late-reply-every"))) {
        const QString v = p.value(QStringLiteral("late-reply-every"));
        // Number fills lateReplyEvery only when the text is valid; otherwise the program exits.
        if (!lateReply || !Number(v, 1, INT_MAX, adapter.lateReplyEvery))
            Refuse("late-reply-every", v, "1 or more, with --late-reply");
    }
    if (p.isSet(QStringLiteral("late-exception"))) {
        const QString v = p.value(QStringLiteral("late-exception"));
        if (!lateReply || !Number(v, 1, 255, adapter.lateException))
            Refuse("late-exception", v, "an exception code 1..255, with --late-reply");
    }
    if (p.isSet(QStringLiteral("slow-station"))) {
        const QString v = p.value(QStringLiteral("slow-station"));
        // True when the address is one of the served stations. With --station 2 --station 5,
        // "--slow-station 5" passes and "3" is refused.
        const auto served = [&stations](int address) {
            return std::any_of(stations.begin(), stations.end(),
                               [address](const QString &s) { return s.toInt() == address; });
        };
        if ((!lateReply && !p.isSet(QStringLiteral("slow-adapter"))) || !Number(v, 1, 254, adapter.station) ||
            !served(adapter.station))
            Refuse("slow-station", v, "one of the --station addresses, with --slow-adapter or --late-reply");
    }
    if (p.isSet(QStringLiteral("resync-late"))) {
        const QString v = p.value(QStringLiteral("resync-late"));
        const QStringList parts = v.split(QLatin1Char(':'));
        // split always gives at least one part, so parts[0] exists. "40:20" sets 40 ms plus up to
        // 20 ms extra, and "40" leaves the extra as it was.
        if (parts.size() > 2 || !Number(parts[0], 1, INT_MAX, adapter.resyncLateMs) ||
            (parts.size() == 2 && !Number(parts[1], 0, INT_MAX, adapter.resyncExtraMs)))
            Refuse("resync-late", v, "MS[:EXTRA] with MS 1 or more and EXTRA 0 or more");
    }
    // Handed over once every adapter option is parsed. It is default-constructed when none of them
    // is given.
    sim.SetSlowAdapter(adapter);
    for (const QString &spec : p.values(QStringLiteral("outage"))) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        int at = 0, ms = 0, station = 0;
        if (parts.size() < 2 || parts.size() > 3 || !Number(parts[0], 0, INT_MAX, at) ||
            !Number(parts[1], 1, INT_MAX, ms) || (parts.size() == 3 && !Number(parts[2], 1, 254, station)))
            Refuse("outage", spec, "AT:MS[:STATION] with AT 0 or more, MS 1 or more, STATION 1..254");
        // The arguments go in the order ms, station, at, not the order they are written in the
        // spec.
        sim.Outage(ms, station, at);
    }
    if (p.isSet(QStringLiteral("log")))
        sim.SetRequestHook(PrintRequest);
    // Started only after the signal mask and every option are applied.
    sim.Start();

    // The device path is flushed at once, so a parent reading through a pipe gets it before the
    // loop below blocks.
    std::printf("%s\n", qPrintable(sim.DevicePath()));
    std::fflush(stdout);

    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sigfd, POLLIN, 0}};
    for (;;) {
        // An interrupted or failed poll is simply retried.
        if (poll(fds, 2, -1) < 0)
            continue;
        // A pending stop signal wins over stdin input that arrives at the same time. The signal
        // itself is never read from sigfd, since the program ends.
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            char buf[256];
            // End of file (0) or a read error ends the loop; any other input is read and
            // discarded.
            if (read(STDIN_FILENO, buf, sizeof buf) <= 0)
                break;
        }
    }
    // The simulator is stopped before its overlap count is read and printed on standard error.
    sim.Stop();
    close(sigfd);
    std::fprintf(stderr, "drivesim: %d overlapping requests\n", sim.OverlapCount());
    return 0;
}
