#include "link/serialsetup.h"

#include "link/serial.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/settings.h"

#include <QLoggingCategory>

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcLink, "k7.link")

TSerialsetup *Serialsetup = nullptr;

namespace {
const char *const LinkSettingsKey = "SOFTWARE\\ORVI\\K7\\COM\\SETTINGS";
const char *const DefaultDevices[8] = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyUSB0", "/dev/ttyUSB1",
                                       "/dev/ttyUSB2", "/dev/ttyUSB3", "/dev/ttyACM0", "/dev/ttyACM1"};
} // namespace

QString ComDevicePath(int portIndex) {
    if (portIndex < 0 || portIndex > 7)
        portIndex = 0;
    const SettingsStore store(QString::fromLatin1(LinkSettingsKey));
    return store.ReadString(QStringLiteral("SETUP"), QStringLiteral("DEVICE%1").arg(portIndex + 1),
                            QString::fromLatin1(DefaultDevices[portIndex]));
}

qint32 ComBaudRate(int baudIndex) {
    static constexpr qint32 rates[4] = {4800, 9600, 19200, 38400};
    return rates[baudIndex >= 0 && baudIndex <= 3 ? baudIndex : 3];
}

TSerialsetup::TSerialsetup(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Serialsetup"));
    setWindowTitle(QStringLiteral("Communications Setup"));
    ScaleForm(this, 96);
    connect(&COMM1, &QSerialPort::readyRead, this,
            [this] { COMM1TriggerAvail(int(COMM1.bytesAvailable())); });
    Serialsetup = this;
}

TSerialsetup::~TSerialsetup() {
    if (Serialsetup == this) {
        CloseLinkPort();
        Serialsetup = nullptr;
    }
}

void TSerialsetup::COMM1TriggerAvail(int count) {
    for (int i = 0; i < count; ++i) {
        char c = 0;
        if (!COMM1.getChar(&c))
            break;
        if (ReplyCount >= ReplyBufferSize)
            ReplyCount = 0;
        ReplyBuffer[++ReplyCount] = static_cast<Byte>(c);
    }
    ReplyArrived = true;
}

bool TSerialsetup::Tolerate(bool ok, const char *what) {
    if (ok)
        return true;
    qCWarning(lcLink) << "serial device" << COMM1.portName() << "refused" << what << ":"
                      << COMM1.errorString();
    COMM1.clearError();
    return false;
}

bool TSerialsetup::OpenLinkPort(const QString &device) {
    if (COMM1.isOpen())
        CloseLinkPort();
    PortOpen = false;
    COMM1.setPortName(device.isEmpty() ? ComDevicePath(ComPortIndex) : device);
    // Open with the plain frame format first: some devices refuse parts of the requested one,
    // and that must not keep the port closed.
    COMM1.setBaudRate(QSerialPort::Baud9600);
    COMM1.setDataBits(QSerialPort::Data8);
    COMM1.setParity(QSerialPort::NoParity);
    COMM1.setStopBits(QSerialPort::OneStop);
    COMM1.setFlowControl(QSerialPort::NoFlowControl);
    if (!COMM1.open(QIODevice::ReadWrite)) {
        qCWarning(lcLink) << "cannot open" << COMM1.portName() << ":" << COMM1.errorString();
        COMM1.clearError();
        CommOnline = false;
        return false;
    }
    Tolerate(COMM1.setBaudRate(ComBaudRate(ComBaudIndex)), "the baud rate");
    static constexpr QSerialPort::Parity parities[3] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                        QSerialPort::EvenParity};
    if (ComParity != 0)
        Tolerate(COMM1.setParity(parities[ComParity <= 2 ? ComParity : 0]), "the parity");
    if (ComStopBits == 2)
        Tolerate(COMM1.setStopBits(QSerialPort::TwoStop), "two stop bits");
    if (ComDataBits == 7)
        Tolerate(COMM1.setDataBits(QSerialPort::Data7), "7 data bits");
    rtsRefused_ = ctsRefused_ = false;
    rtsState_ = -1;
    unsettled_.invalidate();
    flushFirst_ = true; // whatever the device held before it was opened
    Tolerate(COMM1.setDataTerminalReady(true), "DTR");
    if (TDriveTimers *timers = TDriveTimers::Instance()) {
        timers->WatchdogTimer.stop();
        timers->SetResponseDelay(ResponseDelayMs);
        timers->WatchdogTimer.start();
    }
    EchoActive = ComEchoBack;
    PortOpen = true;
    CommOnline = true;
    return true;
}

void TSerialsetup::CloseLinkPort() {
    if (COMM1.isOpen())
        COMM1.close();
    PortOpen = false;
    CommOnline = false;
}

void TSerialsetup::DiscardInput() {
    if (!COMM1.isOpen())
        return;
    Tolerate(COMM1.clear(QSerialPort::Input), "to discard its input");
    COMM1.readAll();
}

void TSerialsetup::DiscardStaleInput() {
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

void TSerialsetup::MarkInputUnsettled() {
    unsettled_.start();
}

void TSerialsetup::WriteFrame(const QByteArray &frame) {
    if (!COMM1.isOpen())
        return;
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

void TSerialsetup::SetRts(bool on) {
    if (!COMM1.isOpen() || rtsRefused_ || rtsState_ == int(on))
        return;
    if (Tolerate(COMM1.setRequestToSend(on), "RTS"))
        rtsState_ = int(on);
    else
        rtsRefused_ = true;
}

bool TSerialsetup::CtsRaised() {
    if (!COMM1.isOpen() || ctsRefused_)
        return false;
    const QSerialPort::PinoutSignals pins = COMM1.pinoutSignals();
    if (COMM1.error() != QSerialPort::NoError) {
        ctsRefused_ = !Tolerate(false, "to report CTS"); // no modem lines: CTS never comes
        return false;
    }
    return pins.testFlag(QSerialPort::ClearToSendSignal);
}

bool TSerialsetup::OutputEmpty() {
    if (!COMM1.isOpen())
        return true;
    if (COMM1.bytesToWrite() > 0)
        return false;
    int queued = 0;
    if (::ioctl(int(COMM1.handle()), TIOCOUTQ, &queued) != 0)
        return true;
    return queued == 0;
}
