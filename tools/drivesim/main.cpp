// drivesim: serves one or more simulated K7 drives on a pseudo-terminal until a signal arrives or
// standard input closes. The first line on standard output is the device path to open.
#include "tools/drivesim/drivesim.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {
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

void PrintRequest(const drivesim::Request &r) {
    std::fprintf(stderr, "%10lld %s\n", static_cast<long long>(r.msecsSinceStart),
                 r.frame.toHex(' ').constData());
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
        {QStringLiteral("log"), QStringLiteral("Print every request in hex on standard error.")},
    };
    p.addOptions(options);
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
        return 1;
    }
    const int type = IntOption(p, QStringLiteral("type"), 1205);
    const int firmware = IntOption(p, QStringLiteral("firmware"), 129);
    QStringList stations = p.values(QStringLiteral("station"));
    if (stations.isEmpty())
        stations << QStringLiteral("1");
    for (const QString &s : stations) {
        bool ok = false;
        const int address = s.toInt(&ok);
        if (!ok || address < 1 || address > 254) {
            std::fprintf(stderr, "drivesim: station address must be 1..254, not %s\n", qPrintable(s));
            return 2;
        }
        sim.AddStation(address, type, firmware);
    }
    sim.SetWireTime(IntOption(p, QStringLiteral("baud"), 0), IntOption(p, QStringLiteral("bits"), 10));
    sim.SetBusyPoll(p.isSet(QStringLiteral("busy-poll")));
    if (p.isSet(QStringLiteral("registers"))) {
        const QStringList bounds = p.value(QStringLiteral("registers")).split(QLatin1Char('-'));
        bool okFirst = false, okLast = false;
        const int first = bounds.value(0).toInt(&okFirst), last = bounds.value(1).toInt(&okLast);
        if (bounds.size() != 2 || !okFirst || !okLast || first < 0 || last > 65535 || first > last) {
            std::fprintf(stderr, "drivesim: --registers needs FIRST-LAST within 0-65535\n");
            return 2;
        }
        sim.SetRegisterBounds(first, last);
    }
    sim.SetFaults(f);
    if (p.isSet(QStringLiteral("log")))
        sim.SetRequestHook(PrintRequest);
    sim.Start();

    std::printf("%s\n", qPrintable(sim.DevicePath()));
    std::fflush(stdout);

    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sigfd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            char buf[256];
            if (read(STDIN_FILENO, buf, sizeof buf) <= 0)
                break;
        }
    }
    sim.Stop();
    close(sigfd);
    return 0;
}
