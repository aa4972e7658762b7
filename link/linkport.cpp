#include "link/linkport.h"

#include "link/linkhooks.h"
#include "link/serial.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/system.h"

#include <QLoggingCategory>

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLink, "k7.link")

namespace {
const char *const DefaultDevices[8] = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyUSB0", "/dev/ttyUSB1",
                                       "/dev/ttyUSB2", "/dev/ttyUSB3", "/dev/ttyACM0", "/dev/ttyACM1"};
LinkPort *g_port = nullptr;
} // namespace

std::array<QString, 8> ComDevices = [] {
    std::array<QString, 8> devices;
    for (int i = 0; i < 8; ++i)
        devices[static_cast<std::size_t>(i)] = QString::fromLatin1(DefaultDevices[i]);
    return devices;
}();

QString DefaultComDevice(int portIndex) {
    return QString::fromLatin1(DefaultDevices[portIndex >= 0 && portIndex <= 7 ? portIndex : 0]);
}

QString ComDevicePath(int portIndex) {
    if (portIndex < 0 || portIndex > 7)
        portIndex = 0;
    const QString &device = ComDevices[static_cast<std::size_t>(portIndex)];
    return device.isEmpty() ? DefaultComDevice(portIndex) : device;
}

qint32 ComBaudRate(int baudIndex) {
    static constexpr qint32 rates[4] = {4800, 9600, 19200, 38400};
    return rates[baudIndex >= 0 && baudIndex <= 3 ? baudIndex : 3];
}

LinkPort::LinkPort(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("LinkPort"));
    connect(&COMM1, &QSerialPort::readyRead, this,
            [this] { COMM1TriggerAvail(int(COMM1.bytesAvailable())); });
    g_port = this;
}

LinkPort::~LinkPort() {
    if (g_port == this) {
        CloseLinkPort();
        g_port = nullptr;
    }
}

LinkPort *LinkPort::Instance() {
    return g_port;
}

// ---- Opening and closing

bool LinkPort::Tolerate(bool ok, const char *what) {
    if (ok)
        return true;
    qCWarning(lcLink) << "serial device" << COMM1.portName() << "refused" << what << ":"
                      << COMM1.errorString();
    COMM1.clearError();
    return false;
}

bool LinkPort::OpenLinkPort(const QString &device) {
    format_ = {ComBaudRate(ComBaudIndex), ComParity <= 2 ? int(ComParity) : 0, ComStopBits == 2 ? 2 : 1,
               ComDataBits == 7 ? 7 : 8};
    ApplyResponseDelay();
    const bool open = OpenDevice(device.isEmpty() ? ComDevicePath(ComPortIndex) : device, format_);
    EchoActive = ComEchoBack;
    CommOnline = open;
    return open;
}

bool LinkPort::OpenDevice(const QString &device, const PortFormat &format) {
    if (COMM1.isOpen())
        CloseLinkPort();
    PortOpen = false;
    lastOpenError_.clear();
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
    rtsState_ = -1;
    unsettled_.invalidate();
    flushFirst_ = true; // whatever the device held before it was opened
    Owed.Forget();
    Tolerate(COMM1.setDataTerminalReady(true), "DTR");
    PortOpen = true;
    return true;
}

void LinkPort::CloseLinkPort() {
    if (COMM1.isOpen())
        COMM1.close();
    PortOpen = false;
    CommOnline = false;
}

void LinkPort::OpenCommPort(int portIndex, const QString &device) {
    PortOpen = false;
    if (OpenDevice(device, format_)) {
        CommOnline = true;
    } else {
        CommOnline = false;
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
    AddToEventLog(QStringLiteral("Communication ONLINE"));
}

void LinkPort::ShowOffline() {
    if (OnlineButtonHook)
        OnlineButtonHook(QStringLiteral("OFFLINE"), QStringLiteral("Press here to go Online!"), false);
    AddToEventLog(QStringLiteral("Communication OFFLINE"));
}

void LinkPort::ApplyResponseDelay() {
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
        if (!COMM1.getChar(&c))
            break;
        if (ReplyCount >= ReplyBufferSize)
            ReplyCount = 0;
        ReplyBuffer[static_cast<std::size_t>(++ReplyCount)] = static_cast<Byte>(c);
    }
    ReplyArrived = true;
}

void LinkPort::ClearReplyBuffer() {
    if (PortOpen)
        DiscardStaleInput();
    ReplyArrived = false;
    ReplyCount = 0;
    ReplyBuffer.fill(0);
}

void LinkPort::DiscardInput() {
    if (!COMM1.isOpen())
        return;
    Tolerate(COMM1.clear(QSerialPort::Input), "to discard its input");
    COMM1.readAll();
}

void LinkPort::DiscardStaleInput() {
    if (!COMM1.isOpen())
        return;
    if (std::exchange(flushFirst_, false)) {
        DiscardInput();
        return;
    }
    if (unsettled_.isValid()) {
        const qint64 window = std::max<qint64>(1000, qint64(ResponseDelayMs) * 100);
        if (unsettled_.elapsed() < window) {
            DiscardInput();
            return;
        }
        unsettled_.invalidate();
    }
    // Bytes the port has already taken in cost no system call to drop.
    if (const qint64 n = COMM1.bytesAvailable(); n > 0)
        COMM1.skip(n);
}

void LinkPort::MarkInputUnsettled() {
    unsettled_.start();
    awaitSilence_ = true;
}

void LinkPort::WriteFrame(const QByteArray &frame) {
    if (!COMM1.isOpen())
        return;
    emit FrameWritten();
    qint64 done = 0;
    if (COMM1.bytesToWrite() == 0) { // nothing queued ahead of it
        const ssize_t n = ::write(int(COMM1.handle()), frame.constData(), size_t(frame.size()));
        done = n > 0 ? n : 0;
    }
    if (done < frame.size()) {
        COMM1.write(frame.constData() + done, frame.size() - done);
        COMM1.flush();
    }
}

void LinkPort::SetRts(bool on) {
    if (!COMM1.isOpen() || rtsRefused_ || rtsState_ == int(on))
        return;
    if (Tolerate(COMM1.setRequestToSend(on), "RTS"))
        rtsState_ = int(on);
    else
        rtsRefused_ = true;
}

bool LinkPort::CtsRaised() {
    if (!COMM1.isOpen() || ctsRefused_)
        return false;
    const QSerialPort::PinoutSignals pins = COMM1.pinoutSignals();
    if (COMM1.error() != QSerialPort::NoError) {
        ctsRefused_ = !Tolerate(false, "to report CTS"); // no modem lines: CTS never comes
        return false;
    }
    return pins.testFlag(QSerialPort::ClearToSendSignal);
}

bool LinkPort::OutputEmpty() {
    if (!COMM1.isOpen())
        return true;
    if (COMM1.bytesToWrite() > 0)
        return false;
    int queued = 0;
    if (::ioctl(int(COMM1.handle()), TIOCOUTQ, &queued) != 0)
        return true;
    return queued == 0;
}
