#pragma once
// A simulated K7 drive: a Modbus RTU slave on a pseudo-terminal, for the link tests, the benchmarks
// and for people who want to try the program without a drive. It answers function 03 (read 1 to 125
// holding registers) and 06 (write one) for one or more stations, and can be told to misbehave.
// Like a real slave it refuses any other function with exception 1, whatever the frame's length,
// a read of no register or more than 125 with exception 3, a register outside its map (any of a
// read's) with exception 2, and, when told to, a write outside the range of the parameter behind the
// register with exception 3 (the register keeps its value).
#include "link/registers.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace drivesim {

// The register map, also under this namespace for the users of the simulated drive.
using ::CommandFaultReset;
using ::CommandReverse;
using ::CommandRun;
using ::Initialise50Hz;
using ::Initialise60Hz;
using ::RegActiveFault;
using ::RegAutoTune;
using ::RegCommand;
using ::RegDcBus;
using ::RegDriveType;
using ::RegFirmware;
using ::RegFrequencyRef;
using ::RegInitialise;
using ::RegMonitorFirst;
using ::RegMonitorLast;
using ::RegOutputCurrent;
using ::RegOutputFrequency;
using ::RegOutputVoltage;
using ::RegReference;
using ::RegStatus;
using ::RegTerminals;
using ::StatusFault;
using ::StatusReverse;
using ::StatusRunning;

// CRC-16/MODBUS of the bytes; its low byte goes first on the wire.
quint16 Crc16(const QByteArray &bytes);
// The bytes followed by their CRC, low byte first.
QByteArray WithCrc(const QByteArray &bytes);

// One entry per request frame received: a complete 8-byte frame with a good CRC, or whatever else
// arrived before the line fell silent, as one entry.
struct Request {
    QByteArray frame;
    qint64 msecsSinceStart = 0; // arrival of its first byte
    bool overlapped = false;    // it came while the reply to an earlier request was still on its way
    // When overlapped: the requests of its own station for another function or register whose
    // replies were still on their way (their first six bytes). The station check of a reply cannot
    // tell those apart.
    QList<QByteArray> ownPending;
};

// What the drive does wrong. The drive carries out every request it answers (a write is stored even
// when its reply is silent, late or corrupted), except when it answers with an exception code.
struct Faults {
    bool silent = false; // no reply at all
    int lateMs = 0;      // reply delayed by this much
    int splitParts = 1;  // reply written in this many separate writes, splitGapMs apart
    int splitGapMs = 2;
    bool wrongAddress = false;   // station address + 1
    bool wrongFunction = false;  // function + 1
    bool wrongByteCount = false; // read replies: byte count 4 instead of 2
    bool wrongRegister = false;  // write replies: register + 1
    bool badCrc = false;         // both CRC bytes inverted
    bool swapCrc = false;        // CRC bytes swapped
    int shortBy = 0;             // drop this many bytes from the end of the reply
    int exceptionCode = 0;       // answer with a 5-byte exception reply (function | 0x80, code, CRC)
    bool echo = false;           // send the 8-byte request back first
    // A broken copy of the reply (both CRC bytes inverted) goes first, the good reply this much later.
    int brokenCopyMs = 0;
    int strayBytes = 0; // this many bytes that make no frame follow the reply, strayGapMs after it
    int strayGapMs = 1;
    int count = -1; // apply to the next `count` answered requests only; -1 = until changed
};

// A line through an adapter that answers late: every reply `lagMs` late, and a share of them later
// still by a random 0..extraMs (seeded, so a run can be had again). Requests that come while it has
// yet to answer are held and answered in turn, late, never dropped. `lagMs` 0: off.
// On top of that, or alone, one reply late: the `lateReply`th reply from the setting on (1: the next)
// comes `lateReplyMs` late, and the requests that come meanwhile are held and answered in turn behind
// it; after it the adapter answers as before. `lateReply` 0: off. With `lateReplyEvery` the
// `lateReplyEvery`th reply after the late one is late again, and so on; 0: once.
// With `lateException` the late reply is an exception reply with that code in place of its own
// reply; the drive did not act on the request (a write is not stored), as with any exception. The
// requests held behind it get their own replies. 0: the request's own reply.
// With `station` the adapter is that station's alone, as one slow drive on a multi-drop line: only
// its requests are lagged, held and counted for `lateReply`; the other stations answer at once,
// whatever the slow one still owes. 0: every station.
struct SlowAdapter {
    int lagMs = 0;
    int extraMs = 0;
    int extraPercent = 0; // of the replies
    unsigned seed = 1;
    int lateReply = 0;
    int lateReplyMs = 0;
    int lateException = 0;
    int lateReplyEvery = 0;
    int station = 0;
    // Reads of more than one register are answered this late, plus a random 0..resyncExtraMs, and
    // the requests that come meanwhile wait behind them. 0: off.
    int resyncLateMs = 0;
    int resyncExtraMs = 0;
    // The adapter takes one request at a time: a reply's lag counts from when the reply before it
    // went out, so what comes meanwhile waits its turn and lags on top of that.
    bool inTurn = false;
};

// How the motor follows the command word. The defaults are an ideal drive: the output is at the
// reference at once and the status word holds the run and fault bits only.
struct Motion {
    int accelerationMs = 0; // from 0 to the maximum frequency (register 103; 60 Hz when 0)
    int decelerationMs = 0; // from the maximum frequency to 0
    bool readyBit = false;  // status bit 2 set while no fault is active
};

// A triangle on one register of every station: from `from` to `to` in `ms`, back again in as long,
// and so on, from the start of serving. Values below 0 are sent as 16-bit two's complement.
struct Ramp {
    int reg = 0;
    int from = 0, to = 0;
    int ms = 1000;
};

class DriveSim {
public:
    DriveSim(); // opens a pseudo-terminal pair, raw mode
    ~DriveSim();
    DriveSim(const DriveSim &) = delete;
    DriveSim &operator=(const DriveSim &) = delete;

    bool IsOpen() const;
    QString DevicePath() const; // the slave side (/dev/pts/N) for the program to open as its COM device

    // Adds a station (1..254) with its registers seeded from the drive model's defaults (60 Hz motor);
    // adding an existing station seeds it again. Call it on the thread that owns the program's control
    // tables: the defaults come from the program's own parameter set, built aside and put back.
    void AddStation(int address, int driveType = 1205, int firmwareNo = 129);

    void Start(); // serves on a thread of its own
    void Stop();

    void SetFaults(const Faults &f); // applies to every station
    Faults CurrentFaults() const;    // what is left of them (count runs down)
    // Faults for the requests of one station to one register only (reg -1: to any of its registers);
    // they take the place of the ones for every station there. A count of 0 removes them.
    void AimFaults(int station, int reg, const Faults &f);
    Faults AimedFaults(int station, int reg) const; // what is left of them
    // Emulates the wire: a reply is not handed over before (request + reply bytes) x bitsPerChar / baud
    // after the request's first byte arrived. 0 baud: off.
    void SetWireTime(int baud, int bitsPerChar);
    // Replies through a slow adapter from now on, on top of the faults of a request; see SlowAdapter.
    void SetSlowAdapter(const SlowAdapter &a);
    // Never sleeps: the serving thread polls without a pause, as a drive's UART watches its line,
    // so that its own wake-up delays stay out of a measurement. Costs a whole core; for benchmarks.
    void SetBusyPoll(bool on);
    // How long an auto tuning started through register 6 keeps the drive running (default 3000 ms).
    void SetAutoTuneMs(int ms);
    void SetMotion(const Motion &m); // every station, also the ones added later
    // Writes to a parameter register are checked against the range of the parameter for the
    // station's drive type (the built-in set's Min..Max in register units). Off by default: the
    // program may well send another size's values to a drive in a test.
    void SetRangeCheck(bool on);
    // The station trips with this active fault number: status bit 3, no ready bit, the motor coasts
    // to a stop. Writing the fault reset bit to the command word clears it.
    void Trip(int station, quint16 number);
    void AddRamp(const Ramp &r);
    // Moves the drive's own clock on, as if that much time had passed: ramps, auto tuning and the
    // triangles all follow it, the wire does not.
    void AdvanceClock(int ms);
    // The registers every station serves (first..last, on the wire); any other is refused with
    // exception 2. The default (first > last) is each station's own map: register 0 up to the
    // highest register of its drive model, the live registers included.
    void SetRegisterBounds(int first, int last);

    // The drive leaves the line for `ms`, `afterMs` from now: it neither answers nor acts on what it
    // gets meanwhile, then answers again, the requests that come after its return only. `station` 0:
    // every station.
    void Outage(int ms, int station = 0, int afterMs = 0);

    // Plain register access, without the side effects of a write on the wire.
    void SetRegister(int station, int reg, quint16 value);
    // What a read on the wire would give now.
    quint16 Register(int station, int reg) const;
    // As a write on the wire (the drive acts on it), without its range check; false: no such station.
    bool WriteRegister(int station, int reg, quint16 value);

    std::vector<Request> Log() const;
    int RequestCount() const;
    // Blocks until at least `count` requests are in the log or timeoutMs has passed; true when they are.
    bool WaitForRequests(int count, int timeoutMs) const;
    void ClearLog();
    // Requests that arrived while a reply was still on its way (two on the wire at once), since the
    // start; ClearLog does not reset it. Through the slow adapter a request counts when a reply to
    // another request (station, function or register) is still owed: sending the same request again
    // while its answer is late is what a master does after a time-out, and every reply to it is right.
    // Nor does a read of another register count than the owed one's: the two replies differ in
    // length. With the adapter on one station, a request to another station counts only when it comes while
    // a reply is on the wire: the slow station's owed replies wait in its own adapter, not on the line.
    // Request::ownPending tells, for each of them, which replies its own station still owed to other
    // requests, through the adapter or on the wire.
    int OverlapCount() const;
    // Whether the slow adapter holds a reply of `station` back now, or would hold its next request:
    // it owes that station a reply that is not yet due or, on a station it adapts, it lags, has a late
    // reply still to come, answers resyncs late, or owes any reply not yet due (the request would
    // wait behind it); or the station is off the line (Outage). 0: any station. A reply late by the
    // faults alone (Faults::lateMs) is not held.
    bool HoldsReplies(int station = 0) const;
    // Called on the serving thread for every request, after it was logged.
    void SetRequestHook(std::function<void(const Request &)> hook);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace drivesim
