/*
 * Owns the serial device of one line and fills its reply buffer. OpenLinkPort turns the shared
 * link settings into a PortFormat, and OpenDevice opens the device with plain settings before
 * applying that format. Incoming bytes reach COMM1TriggerAvail through readyRead. Frames leave
 * through WriteFrame, and the discard methods drop stale input before a send. A device that goes
 * away is noticed in PortError or WriteFrame. DeviceGone then marks it lost, closes it on the next
 * event-loop turn and uses goneNote_ to show the message once no transaction waits.
 */
#include "link/linkport.h"

#include "link/linkhooks.h"
#include "link/serial.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/system.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLink, "k7.link")

namespace {
const char *const DefaultDevices[8] = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyUSB0", "/dev/ttyUSB1",
                                       "/dev/ttyUSB2", "/dev/ttyUSB3", "/dev/ttyACM0", "/dev/ttyACM1"};
} // namespace

// Each entry starts with the default path at the same index, for example entry 2 is /dev/ttyUSB0,
// until the link settings replace it.
std::array<QString, 8> ComDevices = [] {
    std::array<QString, 8> devices;
    for (int i = 0; i < 8; ++i)
        devices[static_cast<std::size_t>(i)] = QString::fromLatin1(DefaultDevices[i]);
    return devices;
}();

QString DefaultComDevice(int portIndex) {
    // An index outside 0..7 gives the path of entry 0.
    return QString::fromLatin1(DefaultDevices[portIndex >= 0 && portIndex <= 7 ? portIndex : 0]);
}

QString ComDevicePath(int portIndex) {
    if (portIndex < 0 || portIndex > 7)
        portIndex = 0;
    const QString &device = ComDevices[static_cast<std::size_t>(portIndex)];
    // An entry left empty falls back to its default path, so a path is always returned.
    return device.isEmpty() ? DefaultComDevice(portIndex) : device;
}

qint32 ComBaudRate(int baudIndex) {
    static constexpr qint32 rates[4] = {4800, 9600, 19200, 38400};
    // An index outside 0..3 gives 38400, the last rate.
    return rates[baudIndex >= 0 && baudIndex <= 3 ? baudIndex : 3];
}

LinkPort::LinkPort() {
    setObjectName(QStringLiteral("LinkPort"));
    // Every readyRead hands all bytes now available to COMM1TriggerAvail, which fills the reply
    // buffer.
    connect(&COMM1, &QSerialPort::readyRead, this,
            [this] { COMM1TriggerAvail(int(COMM1.bytesAvailable())); });
    connect(&COMM1, &QSerialPort::errorOccurred, this, &LinkPort::PortError);
    // Single-shot, so the lost-device message is scheduled again only by DeviceGone or by
    // SayDeviceGone's own retry.
    goneNote_.setSingleShot(true);
    connect(&goneNote_, &QTimer::timeout, this, &LinkPort::SayDeviceGone);
}

LinkPort::~LinkPort() {
    if (COMM1.isOpen() || portOpen_)
        CloseLinkPort();
}

// ---- Opening and closing

bool LinkPort::Tolerate(bool ok, const char *what) {
    if (ok)
        return true;
    qCWarning(lcLink) << "serial device" << COMM1.portName() << "refused" << what << ":"
                      << COMM1.errorString();
    // Clearing the error matters because CtsRaised reads COMM1.error() and would otherwise see a
    // stale refusal.
    COMM1.clearError();
    return false;
}

bool LinkPort::OpenLinkPort(const QString &device) {
    // Out-of-range settings fall back to plain values. For example, ComParity 3, ComStopBits 0 and
    // ComDataBits 5 give no parity, one stop bit and eight data bits.
    format_ = {ComBaudRate(ComBaudIndex), ComParity <= 2 ? int(ComParity) : 0, ComStopBits == 2 ? 2 : 1,
               ComDataBits == 7 ? 7 : 8};
    ApplyResponseDelay();
    const bool open = OpenDevice(device.isEmpty() ? ComDevicePath(ComPortIndex) : device, format_);
    // The echo flag follows the setting even when the open fails.
    echoActive_ = ComEchoBack;
    CommOnline = open;
    return open;
}

bool LinkPort::OpenDevice(const QString &device, const PortFormat &format) {
    if (COMM1.isOpen())
        CloseLinkPort();
    // An adapter may still hand over a reply it holds, unless it went away with it.
    if (DeviceLost())
        Owed.Forget();
    else
        Owed.GiveUp();
    // Cleared before the attempt, so a failed open leaves the port closed, with no lost device and
    // only the new error text.
    portOpen_ = false;
    lastOpenError_.clear();
    lostDevice_.clear();
    goneNote_.stop(); // it is back, or another one is in use
    device_ = device;
    COMM1.setPortName(device);
    // Open with the plain frame format first: some devices refuse parts of the requested one,
    // and that must not keep the port closed.
    COMM1.setBaudRate(QSerialPort::Baud9600);
    COMM1.setDataBits(QSerialPort::Data8);
    COMM1.setParity(QSerialPort::NoParity);
    COMM1.setStopBits(QSerialPort::OneStop);
    COMM1.setFlowControl(QSerialPort::NoFlowControl);
    if (!COMM1.open(QIODevice::ReadWrite)) {
        qCWarning(lcLink) << "cannot open" << COMM1.portName() << ":" << COMM1.errorString();
        lastOpenError_ = device + QStringLiteral(": ") + COMM1.errorString();
        COMM1.clearError();
        return false;
    }
    // Each refused setting only logs a warning; the port stays open with whatever the device
    // accepted.
    Tolerate(COMM1.setBaudRate(format.baud), "the baud rate");
    static constexpr QSerialPort::Parity parities[3] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                        QSerialPort::EvenParity};
    if (format.parity != 0)
        Tolerate(COMM1.setParity(parities[format.parity >= 0 && format.parity <= 2 ? format.parity : 0]),
                 "the parity");
    if (format.stopBits == 2)
        Tolerate(COMM1.setStopBits(QSerialPort::TwoStop), "two stop bits");
    if (format.dataBits == 7)
        Tolerate(COMM1.setDataBits(QSerialPort::Data7), "7 data bits");
    rtsRefused_ = ctsRefused_ = false;
    // -1 forces the next SetRts to call the device, whatever state the line was left in.
    rtsState_ = -1;
    unsettled_.invalidate();
    flushFirst_ = true; // whatever the device held before it was opened
    Tolerate(COMM1.setDataTerminalReady(true), "DTR");
    // Set last, so every early return leaves PortOpen() false.
    portOpen_ = true;
    return true;
}

void LinkPort::CloseLinkPort() {
    // lostDevice_ is not cleared here; only a new OpenDevice clears it.
    if (COMM1.isOpen())
        COMM1.close();
    portOpen_ = false;
    CommOnline = false;
}

void LinkPort::OpenCommPort(int portIndex, const QString &device) {
    portOpen_ = false;
    // Uses the format stored by the last OpenLinkPort or SetFormat, not the shared settings, and
    // leaves the echo flag unchanged.
    if (OpenDevice(device, format_)) {
        CommOnline = true;
    } else {
        CommOnline = false;
        // The index is shown counted from one: entry 0 appears as "Com1: ".
        MessageDlg(QStringLiteral("Unable to open the selected Communication port!") + QLatin1Char('\r') +
                       QStringLiteral("Com%1: ").arg(portIndex + 1) + lastOpenError_,
                   MsgKind::Warning, MsgButtons::OK);
    }
    if (CommOnline)
        ShowOnline();
    else
        ShowOffline();
}

void LinkPort::CloseCommPort() {
    NetworkScanned = false;
    CloseLinkPort();
    ShowOffline();
}

void LinkPort::ShowOnline() {
    if (OnlineButtonHook)
        OnlineButtonHook(QStringLiteral("ONLINE"), QStringLiteral("Press here to go Offline!"), true);
    Services().UpdateStatusBar();
    AddToEventLog(QStringLiteral("Communication ONLINE"));
}

void LinkPort::ShowOffline() {
    if (OnlineButtonHook)
        OnlineButtonHook(QStringLiteral("OFFLINE"), QStringLiteral("Press here to go Online!"), false);
    Services().UpdateStatusBar();
    AddToEventLog(QStringLiteral("Communication OFFLINE"));
}

// ---- A device that goes away

void LinkPort::PortError(QSerialPort::SerialPortError error) {
    if (!portOpen_ || DeviceLost() || !COMM1.isOpen())
        return; // failures of an open or of a setting are said where they happen
    // A ResourceError alone counts as the device going away. Read, write and not-found errors
    // count only when poll also reports a hang-up.
    const bool gone = error == QSerialPort::ResourceError ||
                      ((error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                        error == QSerialPort::DeviceNotFoundError) &&
                       DeviceHungUp());
    if (gone)
        DeviceGone(QStringLiteral("port error %1").arg(int(error)));
}

bool LinkPort::DeviceHungUp() const {
    // A timeout of 0 makes poll return at once; only the hang-up, error or invalid-handle bits
    // count.
    pollfd p{int(COMM1.handle()), POLLIN | POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void LinkPort::DeviceGone(const QString &why) {
    // Setting lostDevice_ first makes DeviceLost() true, and every write path returns on that.
    lostDevice_ = device_.isEmpty() ? COMM1.portName() : device_;
    qCWarning(lcLink) << "serial device" << lostDevice_ << "is gone:" << why;
    // What the port still holds to write must never reach a device that comes back. The port is
    // closed on the next turn of the event loop: the port may be reporting from inside its own
    // notification, and until then nothing is written (PortOpen(), DeviceLost).
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again because a reopen in between clears lostDevice_, and the new port must
            // stay open.
            if (DeviceLost() && COMM1.isOpen()) {
                COMM1.clearError();
                COMM1.close();
            }
        },
        Qt::QueuedConnection);
    NetworkScanned = false;
    portOpen_ = false;
    CommOnline = false;
    ShowOffline();
    AddToEventLog(QStringLiteral("Communication lost: serial device %1 is gone").arg(lostDevice_));
    // A zero timeout still waits for the event loop, so the message never appears from inside this
    // call.
    goneNote_.start(0);
}

void LinkPort::SayDeviceGone() {
    if (!DeviceLost())
        return; // opened again meanwhile
    // A message box runs an event loop: shown inside a transaction's wait, the timers behind it
    // would find the line taken and anything the user starts would be refused as busy.
    if (transactions_ > 0) {
        // Tries again every 50 ms until the last transaction has ended.
        goneNote_.start(50);
        return;
    }
    MessageDlg(QStringLiteral("The serial device %1 is no longer available: it was removed or has "
                              "failed.\rCommunication is OFFLINE. Connect the device again and go ONLINE.")
                   .arg(lostDevice_),
               MsgKind::Error, MsgButtons::OK);
}

void LinkPort::ApplyResponseDelay() {
    // Without a timer instance nothing changes. Stopping and restarting the watchdog makes it run
    // with the new delay.
    if (TDriveTimers *timers = TDriveTimers::Instance()) {
        timers->WatchdogTimer.stop();
        timers->SetResponseDelay(ResponseDelayMs);
        timers->WatchdogTimer.start();
    }
}

// ---- The line

void LinkPort::COMM1TriggerAvail(int count) {
    for (int i = 0; i < count; ++i) {
        char c = 0;
        // Stops early if the port holds fewer bytes than the count.
        if (!COMM1.getChar(&c))
            break;
        // When full, the buffer wraps: with ReplyCount at 1000 the count returns to 0, and the
        // pre-increment stores the next byte at position 1, since position 0 is never written.
        if (ReplyCount >= ReplyBufferSize)
            ReplyCount = 0;
        ReplyBuffer[static_cast<std::size_t>(++ReplyCount)] = static_cast<Byte>(c);
    }
    // Set even when no byte was read.
    ReplyArrived = true;
}

void LinkPort::ClearReplyBuffer() {
    // Only an open, writable port is flushed; the buffer itself is cleared in every case.
    if (portOpen_)
        DiscardStaleInput();
    ReplyArrived = false;
    ReplyCount = 0;
    ReplyBuffer.fill(0);
    Owed.SetCursor(0);
}

void LinkPort::DiscardInput() {
    if (!COMM1.isOpen() || DeviceLost())
        return;
    // The clear drops the device's own queue, and readAll then empties what the port had already
    // buffered.
    Tolerate(COMM1.clear(QSerialPort::Input), "to discard its input");
    COMM1.readAll();
}

void LinkPort::ClearDevice() {
    if (!COMM1.isOpen())
        return;
    // Unlike the other discards this does not check DeviceLost(), only that the port is open.
    COMM1.clear(QSerialPort::AllDirections);
    COMM1.clearError();
}

void LinkPort::DiscardStaleInput() {
    if (!COMM1.isOpen() || DeviceLost())
        return;
    // The first send after an open always flushes the device fully, then the flag stays off until
    // the next open.
    if (std::exchange(flushFirst_, false)) {
        DiscardInput();
        return;
    }
    if (unsettled_.isValid()) {
        // The window is a hundred times the response delay, with a floor of one second. For
        // example, 25 ms gives 2500 ms and 5 ms gives 1000 ms.
        const qint64 window = std::max<qint64>(1000, qint64(ResponseDelayMs) * 100);
        if (unsettled_.elapsed() < window) {
            DiscardInput();
            return;
        }
        // Once the window has passed it is invalidated, so later sends skip the elapsed check
        // until the next MarkInputUnsettled.
        unsettled_.invalidate();
    }
    // Bytes the port has already taken in cost no system call to drop.
    if (const qint64 n = COMM1.bytesAvailable(); n > 0)
        COMM1.skip(n);
}

void LinkPort::MarkInputUnsettled(bool awaitSilence) {
    unsettled_.start();
    // The silence request accumulates until TakeSilenceRequest consumes it; a later call without
    // it cannot cancel an earlier one.
    awaitSilence_ = awaitSilence_ || awaitSilence;
}

void LinkPort::WriteFrame(const QByteArray &frame) {
    if (!COMM1.isOpen() || DeviceLost())
        return;
    // Emitted before the write is attempted, so it also fires when the write then fails.
    emit FrameWritten();
    qint64 done = 0;
    // Bytes still queued in the port must go first, so in that case the whole frame is appended
    // behind them to keep the order.
    if (COMM1.bytesToWrite() == 0) { // nothing queued ahead of it
        const ssize_t n = ::write(int(COMM1.handle()), frame.constData(), size_t(frame.size()));
        if (n < 0 &&
            (errno == EIO || errno == ENXIO || errno == ENODEV || errno == EPIPE || errno == EBADF)) {
            // Queued for the port, the frame would be sent again and again.
            DeviceGone(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Any other failure, such as a full device queue, counts as nothing written, so the whole
        // frame goes through the port.
        done = n > 0 ? n : 0;
    }
    if (done < frame.size()) {
        COMM1.write(frame.constData() + done, frame.size() - done);
        COMM1.flush();
    }
}

void LinkPort::SetRts(bool on) {
    // The cached state avoids a device call when the line is already at the requested level.
    if (!COMM1.isOpen() || DeviceLost() || rtsRefused_ || rtsState_ == int(on))
        return;
    // A single refusal stops all RTS changes until OpenDevice resets the flag.
    if (Tolerate(COMM1.setRequestToSend(on), "RTS"))
        rtsState_ = int(on);
    else
        rtsRefused_ = true;
}

bool LinkPort::CtsRaised() {
    if (!COMM1.isOpen() || DeviceLost() || ctsRefused_)
        return false;
    const QSerialPort::PinoutSignals pins = COMM1.pinoutSignals();
    if (COMM1.error() != QSerialPort::NoError) {
        // Tolerate(false) logs, clears the error and returns false, so ctsRefused_ becomes true.
        ctsRefused_ = !Tolerate(false, "to report CTS"); // no modem lines: CTS never comes
        return false;
    }
    return pins.testFlag(QSerialPort::ClearToSendSignal);
}

// Output counts as drained only when both the port's buffer and the driver's queue are empty. A
// closed or lost port, or a failing TIOCOUTQ query, reports empty.
bool LinkPort::OutputEmpty() {
    if (!COMM1.isOpen() || DeviceLost())
        return true;
    if (COMM1.bytesToWrite() > 0)
        return false;
    int queued = 0;
    if (::ioctl(int(COMM1.handle()), TIOCOUTQ, &queued) != 0)
        return true;
    return queued == 0;
}
