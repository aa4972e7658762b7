#include "tools/drivesim/drivesim.h"

#include "tools/drivesim/station.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace drivesim {

using namespace std::chrono_literals;

quint16 Crc16(const QByteArray &bytes) {
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}

QByteArray WithCrc(const QByteArray &bytes) {
    const quint16 crc = Crc16(bytes);
    QByteArray out = bytes;
    out.append(static_cast<char>(crc & 0xFF));
    out.append(static_cast<char>(crc >> 8));
    return out;
}

namespace {
constexpr int FrameLength = 8;
// Bytes that do not make a frame are given up as one entry once the line has been quiet this long.
constexpr auto Silence = 5ms;
// How long to leave the pty alone after it reported a hang-up, so that a hang-up cannot make us spin.
constexpr auto HangupPause = 20ms;
// A sleeping thread wakes some 100 us late; the last stretch before a reply is due is spent
// awake, so that the emulated wire time is what the master sees.
constexpr auto SpinMargin = 250us;

// The length of the request that `rx` starts with, from its function code; 0 while it cannot be
// told yet, -1 for a function whose frame has no length of its own (taken when the line falls
// silent).
qsizetype RequestLength(const QByteArray &rx) {
    if (rx.size() < 2)
        return 0;
    switch (static_cast<quint8>(rx[1])) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        return 8;
    case 7:
    case 11:
    case 12:
    case 17:
        return 4;
    case 15:
    case 16: // address, function, start, count, byte count, data, CRC
        return rx.size() < 7 ? 0 : 9 + static_cast<quint8>(rx[6]);
    case 22:
        return 10;
    case 23:
        return rx.size() < 11 ? 0 : 13 + static_cast<quint8>(rx[10]);
    default:
        return -1;
    }
}

bool CrcGood(const QByteArray &f) {
    const int n = f.size();
    return n >= 3 &&
           Crc16(f.left(n - 2)) == (static_cast<quint8>(f[n - 2]) | static_cast<quint8>(f[n - 1]) << 8);
}

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
}

quint16 RampValue(const Ramp &r, Clock::duration since) {
    const double ms = std::max(1, r.ms);
    const double t = std::fmod(std::chrono::duration<double, std::milli>(since).count(), 2 * ms);
    const double phase = t < ms ? t / ms : (2 * ms - t) / ms;
    return static_cast<quint16>(std::lround(r.from + (r.to - r.from) * phase) & 0xFFFF);
}

void SetFdFlags(int fd, bool nonBlocking) {
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    if (nonBlocking)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads of different register counts: their replies differ in length and byte count, so neither
// can pass for the other's.
bool ApartByShape(const QByteArray &a, const QByteArray &b) {
    return a.size() >= 6 && b.size() >= 6 && a[1] == char(3) && b[1] == char(3) && a.mid(4, 2) != b.mid(4, 2);
}

} // namespace

struct DriveSim::Impl {
    int master = -1;
    // Our own open slave keeps the pty alive while the program has it closed; without it the master
    // reports a hang-up and read fails with EIO until someone opens the slave again.
    int slave = -1;
    int wake = -1;
    QString path;

    mutable std::mutex mutex; // guards everything below up to the thread
    mutable std::condition_variable logged;
    std::map<int, Station> stations;
    Faults faults;
    std::map<std::pair<int, int>, Faults> aimed; // by station and register (-1: any)
    Motion motion;
    std::vector<Ramp> ramps;
    Clock::duration clockOffset{}; // the drive's clock ahead of the wire's
    int overlaps = 0;
    bool rangeCheck = false;
    int baud = 0;
    int bitsPerChar = 10;
    int firstRegister = 0, lastRegister = -1; // first > last: each station's own map
    std::atomic<bool> busyPoll{false};
    Clock::duration tuneTime = 3000ms;
    std::vector<Request> log;
    std::function<void(const Request &)> hook;
    Clock::time_point origin = Clock::now();
    bool started = false;

    std::thread thread;
    std::atomic<bool> stopping{false};

    // Serving thread only.
    QByteArray rx;
    Clock::time_point rxFirst{}, rxLast{};
    std::multimap<Clock::time_point, QByteArray> pending; // output not yet handed over, by due time
    bool waitWritable = false;
    Clock::time_point hangupUntil{};
    Clock::time_point replyBusyUntil{}; // the last reply handed over at once is on the line until then

    // By station, 0: every one; guarded by the mutex.
    std::map<int, std::pair<Clock::time_point, Clock::time_point>> outages;
    SlowAdapter slow; // guarded by the mutex
    std::mt19937 slowRandom{1};
    struct Owed {
        Clock::time_point onWire; // its first byte goes out on the line
        Clock::time_point due;    // its last byte has been handed over
        QByteArray request;       // its first four bytes: station, function, register
        QByteArray head;          // its first six: with the count or value
    };
    // Guarded by the mutex: the replies the slow adapter still owes, in the order it hands them over.
    std::deque<Owed> owed;
    // Serving thread only: the replies handed over at once that are still on their way (onWire unused).
    std::vector<Owed> direct;

    Clock::time_point DriveNow() const { return Clock::now() + clockOffset; }
    quint16 Value(Station &st, int reg, Clock::time_point now);

    void Run();
    void ReadInput();
    void Process(const QByteArray &frame, Clock::time_point t0);
    Faults TakeFaults(int station, int reg);
    QByteArray Answer(Station &st, const QByteArray &frame, Clock::time_point now, const Faults &f);
    void Flush(Clock::time_point now);
    Clock::duration WireTime(qsizetype bytes) const;
};

Clock::duration DriveSim::Impl::WireTime(qsizetype bytes) const {
    if (baud <= 0)
        return Clock::duration::zero();
    const auto ns = static_cast<long long>(bytes) * bitsPerChar * 1000000000LL / baud;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

void DriveSim::Impl::Run() {
    // The default timer slack would make every emulated wire time some 50 us longer.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    while (!stopping.load()) {
        Clock::time_point now = Clock::now();
        if (!waitWritable)
            Flush(now);
        if (!rx.isEmpty() && now - rxLast >= Silence) {
            Process(rx, rxFirst);
            rx.clear();
        }

        std::optional<Clock::time_point> deadline;
        auto until = [&](Clock::time_point t) {
            if (!deadline || t < *deadline)
                deadline = t;
        };
        if (!pending.empty() && !waitWritable) {
            const Clock::time_point due = pending.begin()->first;
            if (due - Clock::now() <= SpinMargin) {
                while (Clock::now() < due) {
                }
                continue;
            }
            until(due - SpinMargin);
        }
        if (!rx.isEmpty())
            until(rxLast + Silence);
        const bool hungUp = now < hangupUntil;
        if (hungUp)
            until(hangupUntil);

        pollfd fds[2] = {{hungUp ? -1 : master, static_cast<short>(POLLIN | (waitWritable ? POLLOUT : 0)), 0},
                         {wake, POLLIN, 0}};
        timespec ts{};
        timespec *tsp = nullptr;
        if (deadline) {
            const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            ts.tv_sec = static_cast<time_t>(ns / 1000000000LL);
            ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
            tsp = &ts;
        }
        if (busyPoll.load()) {
            ts = timespec{};
            tsp = &ts;
        }
        if (ppoll(fds, 2, tsp, nullptr) < 0)
            continue; // EINTR; the loop looks at the clock again
        if (fds[1].revents & POLLIN) {
            quint64 v = 0;
            [[maybe_unused]] const auto r = read(wake, &v, sizeof v);
            continue;
        }
        if (fds[0].revents & POLLOUT)
            waitWritable = false;
        if (fds[0].revents & POLLIN)
            ReadInput();
        else if (fds[0].revents & (POLLHUP | POLLERR))
            hangupUntil = Clock::now() + HangupPause;
    }
}

void DriveSim::Impl::ReadInput() {
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) {
        if (n < 0 && errno == EIO)
            hangupUntil = Clock::now() + HangupPause;
        return;
    }
    const Clock::time_point now = Clock::now();
    if (rx.isEmpty())
        rxFirst = now;
    rx.append(buf, n);
    rxLast = now;
    for (;;) {
        const qsizetype n = RequestLength(rx);
        if (n <= 0 || rx.size() < n || !CrcGood(rx.left(n)))
            break;
        Process(rx.left(n), rxFirst);
        rx.remove(0, n);
        rxFirst = now;
    }
}

quint16 DriveSim::Impl::Value(Station &st, int reg, Clock::time_point now) {
    const quint16 v = st.Read(reg, now);
    for (const Ramp &r : ramps)
        if (r.reg == reg)
            return RampValue(r, now - origin);
    return v;
}

void DriveSim::Impl::Process(const QByteArray &frame, Clock::time_point t0) {
    Request req;
    std::function<void(const Request &)> h;
    QByteArray out;
    Faults applied;
    Clock::duration wire{}, replyWire{};
    Clock::duration extra{};
    bool queued = false;
    {
        std::lock_guard lock(mutex);
        while (!owed.empty() && owed.front().due <= t0)
            owed.pop_front();
        const int addr = frame.isEmpty() ? -1 : static_cast<quint8>(frame[0]);
        // With the adapter on one station the others are not held behind what that one owes.
        const bool adapted = slow.station == 0 || addr == slow.station;
        // Held behind a reply still owed: every one through a lagging adapter, and the ones behind
        // a reply that is late on its own.
        queued = adapted && (slow.lagMs > 0 || !owed.empty());
        // Two requests on the wire at once: on a real bus one of them, or the reply, is lost. A reply
        // that an adapter holds is on the line only for its own wire time. The slow adapter holds a
        // request until its turn; only one for another register is a fault.
        bool overlapped = t0 < replyBusyUntil || std::any_of(owed.begin(), owed.end(),
                                                             [t0](const Owed &o) { return o.onWire <= t0; });
        const QByteArray key = frame.left(4);
        if (queued)
            overlapped = std::any_of(owed.begin(), owed.end(), [&key, &frame](const Owed &o) {
                return o.request != key && !ApartByShape(o.head, frame);
            });
        req = Request{frame, std::chrono::duration_cast<std::chrono::milliseconds>(t0 - origin).count(),
                      overlapped};
        // Of those, the ones to its own station's other requests: a reply the station check passes.
        std::erase_if(direct, [t0](const Owed &o) { return o.due <= t0; });
        const auto own = [&](const Owed &o) {
            if (overlapped && o.request[0] == key[0] && o.request != key && !req.ownPending.contains(o.head))
                req.ownPending.push_back(o.head);
        };
        std::for_each(owed.begin(), owed.end(), own);
        std::for_each(direct.begin(), direct.end(), own);
        log.push_back(req);
        if (overlapped)
            ++overlaps;
        h = hook;
        bool late = false;
        const auto away = [&](int station) {
            const auto o = outages.find(station);
            return o != outages.end() && t0 >= o->second.first && t0 < o->second.second;
        };
        if (frame.size() >= 4 && CrcGood(frame) && !away(0) && !away(addr)) {
            const auto it = stations.find(addr);
            if (it != stations.end()) {
                applied =
                    TakeFaults(addr, static_cast<quint8>(frame[2]) << 8 | static_cast<quint8>(frame[3]));
                const bool counted = adapted && slow.lateReply > 0 && !applied.silent;
                if (counted && slow.lateReply == 1 && slow.lateException != 0)
                    applied.exceptionCode = slow.lateException;
                out = Answer(it->second, frame, DriveNow(), applied);
                wire = WireTime(frame.size() + out.size());
                replyWire = WireTime(out.size());
                // A reply cut down to nothing never reached the line: the next one is the late one.
                if (counted && !out.isEmpty() && --slow.lateReply == 0) {
                    late = true;
                    slow.lateReply = slow.lateReplyEvery;
                }
            }
        }
        if (late) {
            extra += std::chrono::milliseconds(slow.lateReplyMs);
            queued = true;
        }
        const bool manyRegisters =
            frame.size() >= 6 && frame[1] == char(3) && (frame[4] != 0 || static_cast<quint8>(frame[5]) > 1);
        if (adapted && slow.resyncLateMs > 0 && manyRegisters && !out.isEmpty()) {
            extra += std::chrono::milliseconds(slow.resyncLateMs);
            if (slow.resyncExtraMs > 0)
                extra += std::chrono::milliseconds(
                    std::uniform_int_distribution<int>(0, slow.resyncExtraMs)(slowRandom));
            queued = true;
        }
        if (adapted && slow.resyncLateMs > 0)
            queued = queued || !owed.empty();
        if (adapted && slow.lagMs > 0) {
            extra += std::chrono::milliseconds(slow.lagMs);
            if (slow.extraPercent > 0 && slow.extraMs > 0 &&
                std::uniform_int_distribution<int>(0, 99)(slowRandom) < slow.extraPercent)
                extra += std::chrono::milliseconds(
                    std::uniform_int_distribution<int>(0, slow.extraMs)(slowRandom));
        }
    }
    logged.notify_all();
    if (h)
        h(req);
    if (applied.silent || out.isEmpty())
        return;

    Clock::time_point due = t0 + wire + extra + std::chrono::milliseconds(std::max(0, applied.lateMs));
    std::lock_guard lock(mutex);
    if (queued && !owed.empty()) {
        due = std::max(due, owed.back().due + replyWire); // in turn, after the one before
        if (slow.inTurn)                                  // taken in hand only then
            due = std::max(due, owed.back().due + replyWire + extra +
                                    std::chrono::milliseconds(std::max(0, applied.lateMs)));
    }
    // A broken copy first: the good reply, parted as asked, comes that much after it.
    const auto later = std::chrono::milliseconds(std::max(0, applied.brokenCopyMs));
    if (applied.brokenCopyMs > 0) {
        QByteArray broken = out;
        const qsizetype n = broken.size();
        if (n >= 2) {
            broken[n - 2] = static_cast<char>(~broken[n - 2]);
            broken[n - 1] = static_cast<char>(~broken[n - 1]);
        }
        pending.emplace(due, broken);
    }
    const qsizetype size = out.size();
    const qsizetype parts = std::clamp<qsizetype>(applied.splitParts, 1, size);
    const auto gap = std::chrono::milliseconds(std::max(0, applied.splitGapMs));
    for (qsizetype i = 0; i < parts; ++i) {
        const qsizetype from = i * size / parts;
        const qsizetype to = (i + 1) * size / parts;
        pending.emplace(due + later + i * gap, out.mid(from, to - from));
    }
    Clock::time_point last = due + later + std::chrono::duration_cast<Clock::duration>((parts - 1) * gap);
    // Stray bytes are no reply: the reply is whole before them, and what comes after it overlaps none.
    if (applied.strayBytes > 0)
        pending.emplace(last + std::chrono::milliseconds(std::max(0, applied.strayGapMs)),
                        QByteArray(applied.strayBytes, '\0'));
    if (queued) {
        owed.push_back({due - replyWire, last, frame.left(4), frame.left(6)});
    } else {
        replyBusyUntil = std::max(replyBusyUntil, last);
        direct.push_back({due, last, frame.left(4), frame.left(6)});
    }
}

Faults DriveSim::Impl::TakeFaults(int station, int reg) {
    auto aim = aimed.find({station, reg});
    if (aim == aimed.end())
        aim = aimed.find({station, -1});
    Faults &source = aim != aimed.end() ? aim->second : faults;
    const Faults f = source;
    if (source.count > 0 && --source.count == 0) {
        if (aim != aimed.end())
            aimed.erase(aim);
        else
            faults = Faults{};
    }
    return f;
}

QByteArray DriveSim::Impl::Answer(Station &st, const QByteArray &frame, Clock::time_point now,
                                  const Faults &f) {
    const int addr = static_cast<quint8>(frame[0]);
    const quint8 func = static_cast<quint8>(frame[1]);
    // Register and value of a one-register request; a shorter frame of another function has none.
    const auto at = [&frame](int i) { return i < frame.size() ? static_cast<quint8>(frame[i]) : 0; };
    const int reg = at(2) << 8 | at(3);
    const quint16 word = static_cast<quint16>(at(4) << 8 | at(5));

    enum class Kind { Read, Write, Exception } kind = Kind::Exception;
    QByteArray reply;
    auto exception = [&](int code) {
        reply = Bytes({addr, func | 0x80, code});
        kind = Kind::Exception;
    };
    const auto served = [&](int r) {
        return firstRegister <= lastRegister ? r >= firstRegister && r <= lastRegister
                                             : r <= st.LastRegister();
    };
    const bool known = frame.size() == FrameLength && (func == 3 || func == 6);
    // A read asks for `word` registers from `reg` on, as many as fit one reply.
    constexpr int MaxReadCount = 125;
    if (f.exceptionCode != 0) {
        exception(f.exceptionCode);
    } else if (!known) {
        exception(1);
    } else if (func == 3 && (word < 1 || word > MaxReadCount)) {
        exception(3);
    } else if (!served(reg) || (func == 3 && (reg + word - 1 > 0xFFFF || !served(reg + word - 1)))) {
        exception(2);
    } else if (func == 3) {
        reply = Bytes({addr, 3, 2 * word});
        for (int r = reg; r < reg + word; ++r) {
            const quint16 v = Value(st, r, now);
            reply.append(static_cast<char>(v >> 8));
            reply.append(static_cast<char>(v & 0xFF));
        }
        kind = Kind::Read;
    } else if (!st.Write(reg, word, now, rangeCheck)) {
        exception(3); // outside the parameter's range
    } else {
        reply = frame.left(6);
        kind = Kind::Write;
    }

    if (f.wrongAddress)
        reply[0] = static_cast<char>(addr + 1);
    if (f.wrongFunction)
        reply[1] = static_cast<char>(reply[1] + 1);
    if (f.wrongByteCount && kind == Kind::Read)
        reply[2] = 4;
    if (f.wrongRegister && kind == Kind::Write) {
        const int other = (reg + 1) & 0xFFFF;
        reply[2] = static_cast<char>(other >> 8);
        reply[3] = static_cast<char>(other & 0xFF);
    }
    reply = WithCrc(reply);
    const qsizetype n = reply.size();
    if (f.badCrc) {
        reply[n - 2] = static_cast<char>(~reply[n - 2]);
        reply[n - 1] = static_cast<char>(~reply[n - 1]);
    }
    if (f.swapCrc)
        std::swap(reply[n - 2], reply[n - 1]);
    reply.chop(std::clamp<qsizetype>(f.shortBy, 0, n));
    return f.echo ? frame + reply : reply;
}

void DriveSim::Impl::Flush(Clock::time_point now) {
    while (!pending.empty() && pending.begin()->first <= now) {
        QByteArray &bytes = pending.begin()->second;
        const ssize_t n = write(master, bytes.constData(), static_cast<size_t>(bytes.size()));
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            waitWritable = errno == EAGAIN;
            return;
        }
        if (n >= 0 && n < bytes.size()) {
            bytes.remove(0, n); // the rest when the pty has room again
            waitWritable = true;
            return;
        }
        pending.erase(pending.begin()); // written, or the pty cannot take it at all
    }
}

DriveSim::DriveSim() : d(std::make_unique<Impl>()) {
    char name[256] = {};
    if (openpty(&d->master, &d->slave, name, nullptr, nullptr) != 0) {
        d->master = d->slave = -1;
        return;
    }
    d->path = QString::fromLocal8Bit(name);
    MakeRaw(d->slave);
    MakeRaw(d->master);
    SetFdFlags(d->master, true);
    SetFdFlags(d->slave, false);
    d->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

DriveSim::~DriveSim() {
    Stop();
    for (const int fd : {d->master, d->slave, d->wake})
        if (fd >= 0)
            close(fd);
}

bool DriveSim::IsOpen() const {
    return d->master >= 0 && d->wake >= 0;
}

QString DriveSim::DevicePath() const {
    return d->path;
}

void DriveSim::AddStation(int address, int driveType, int firmwareNo) {
    Station st(driveType, firmwareNo); // outside the lock: seeding runs the program's table code
    std::lock_guard lock(d->mutex);
    st.SetAutoTuneTime(d->tuneTime);
    st.SetMotion(d->motion, d->DriveNow());
    d->stations.insert_or_assign(address, std::move(st));
}

void DriveSim::Start() {
    if (!IsOpen() || d->thread.joinable())
        return;
    {
        std::lock_guard lock(d->mutex);
        if (!d->started)
            d->origin = Clock::now();
        d->started = true;
    }
    d->stopping = false;
    d->thread = std::thread([impl = d.get()] { impl->Run(); });
}

void DriveSim::Stop() {
    if (!d->thread.joinable())
        return;
    d->stopping = true;
    const quint64 one = 1;
    [[maybe_unused]] const auto r = write(d->wake, &one, sizeof one);
    d->thread.join();
}

void DriveSim::SetFaults(const Faults &f) {
    std::lock_guard lock(d->mutex);
    d->faults = f.count == 0 ? Faults{} : f;
}

Faults DriveSim::CurrentFaults() const {
    std::lock_guard lock(d->mutex);
    return d->faults;
}

void DriveSim::AimFaults(int station, int reg, const Faults &f) {
    std::lock_guard lock(d->mutex);
    const auto key = std::make_pair(station, reg < 0 ? -1 : reg);
    if (f.count == 0)
        d->aimed.erase(key);
    else
        d->aimed[key] = f;
}

Faults DriveSim::AimedFaults(int station, int reg) const {
    std::lock_guard lock(d->mutex);
    const auto it = d->aimed.find({station, reg < 0 ? -1 : reg});
    return it != d->aimed.end() ? it->second : Faults{};
}

void DriveSim::SetWireTime(int baud, int bitsPerChar) {
    std::lock_guard lock(d->mutex);
    d->baud = std::max(0, baud);
    d->bitsPerChar = bitsPerChar > 0 ? bitsPerChar : 10;
}

void DriveSim::SetSlowAdapter(const SlowAdapter &a) {
    std::lock_guard lock(d->mutex);
    d->slow = a;
    d->slow.lagMs = std::max(0, a.lagMs);
    d->slow.extraMs = std::max(0, a.extraMs);
    d->slow.extraPercent = std::clamp(a.extraPercent, 0, 100);
    d->slow.lateReply = std::max(0, a.lateReply);
    d->slow.lateReplyMs = std::max(0, a.lateReplyMs);
    d->slow.lateException = std::clamp(a.lateException, 0, 255);
    d->slow.lateReplyEvery = std::max(0, a.lateReplyEvery);
    d->slow.station = std::max(0, a.station);
    d->slow.resyncLateMs = std::max(0, a.resyncLateMs);
    d->slow.resyncExtraMs = std::max(0, a.resyncExtraMs);
    d->slow.inTurn = a.inTurn;
    d->slowRandom.seed(a.seed);
}

void DriveSim::Outage(int ms, int station, int afterMs) {
    std::lock_guard lock(d->mutex);
    const Clock::time_point from = Clock::now() + std::chrono::milliseconds(std::max(0, afterMs));
    d->outages[std::max(0, station)] = {from, from + std::chrono::milliseconds(std::max(0, ms))};
}

void DriveSim::SetBusyPoll(bool on) {
    d->busyPoll.store(on);
}

void DriveSim::SetAutoTuneMs(int ms) {
    std::lock_guard lock(d->mutex);
    d->tuneTime = std::chrono::milliseconds(std::max(0, ms));
    for (auto &[address, st] : d->stations)
        st.SetAutoTuneTime(d->tuneTime);
}

void DriveSim::SetMotion(const Motion &m) {
    std::lock_guard lock(d->mutex);
    d->motion = m;
    for (auto &[address, st] : d->stations)
        st.SetMotion(m, d->DriveNow());
}

void DriveSim::SetRangeCheck(bool on) {
    std::lock_guard lock(d->mutex);
    d->rangeCheck = on;
}

void DriveSim::Trip(int station, quint16 number) {
    std::lock_guard lock(d->mutex);
    const auto it = d->stations.find(station);
    if (it != d->stations.end())
        it->second.Trip(number, d->DriveNow());
}

void DriveSim::AddRamp(const Ramp &r) {
    std::lock_guard lock(d->mutex);
    std::erase_if(d->ramps, [&r](const Ramp &old) { return old.reg == r.reg; });
    d->ramps.push_back(r);
}

void DriveSim::AdvanceClock(int ms) {
    std::lock_guard lock(d->mutex);
    d->clockOffset += std::chrono::milliseconds(std::max(0, ms));
}

void DriveSim::SetRegisterBounds(int first, int last) {
    std::lock_guard lock(d->mutex);
    d->firstRegister = first;
    d->lastRegister = last;
}

void DriveSim::SetRegister(int station, int reg, quint16 value) {
    std::lock_guard lock(d->mutex);
    const auto it = d->stations.find(station);
    if (it != d->stations.end())
        it->second.Set(reg, value);
}

quint16 DriveSim::Register(int station, int reg) const {
    std::lock_guard lock(d->mutex);
    const auto it = d->stations.find(station);
    if (it == d->stations.end())
        return 0;
    return d->Value(it->second, reg, d->DriveNow());
}

bool DriveSim::WriteRegister(int station, int reg, quint16 value) {
    std::lock_guard lock(d->mutex);
    const auto it = d->stations.find(station);
    if (it == d->stations.end())
        return false;
    it->second.Write(reg, value, d->DriveNow(), false);
    return true;
}

std::vector<Request> DriveSim::Log() const {
    std::lock_guard lock(d->mutex);
    return d->log;
}

int DriveSim::RequestCount() const {
    std::lock_guard lock(d->mutex);
    return static_cast<int>(d->log.size());
}

bool DriveSim::WaitForRequests(int count, int timeoutMs) const {
    std::unique_lock lock(d->mutex);
    return d->logged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return static_cast<int>(d->log.size()) >= count; });
}

void DriveSim::ClearLog() {
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

bool DriveSim::HoldsReplies(int station) const {
    std::lock_guard lock(d->mutex);
    const Clock::time_point now = Clock::now();
    const auto ahead = [now, station](const Impl::Owed &o) {
        return o.due > now && (station == 0 || static_cast<quint8>(o.request[0]) == station);
    };
    if (std::any_of(d->owed.begin(), d->owed.end(), ahead))
        return true;
    const SlowAdapter &a = d->slow;
    const bool adapted = station == 0 || a.station == 0 || a.station == station;
    const bool owes = !d->owed.empty() && d->owed.back().due > now;
    for (const auto &[at, span] : d->outages)
        if ((station == 0 || at == 0 || at == station) && now < span.second)
            return true;
    return adapted && (a.lagMs > 0 || a.lateReply > 0 || a.resyncLateMs > 0 || owes);
}

int DriveSim::OverlapCount() const {
    std::lock_guard lock(d->mutex);
    return d->overlaps;
}

void DriveSim::SetRequestHook(std::function<void(const Request &)> hook) {
    std::lock_guard lock(d->mutex);
    d->hook = std::move(hook);
}

} // namespace drivesim
