#pragma once
// The serial port of one line and the bytes its master collects from it. Each line (SerialLine, which
// its scheduler owns) has a port of its own and no other object makes one; a second line cannot open
// a device that another has open. What goes out to the device goes out only from the line's
// transactions; the Communications Setup only edits the settings and applies them here.
#include "link/owedreplies.h"
#include "model/records.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <array>
#include <utility>

constexpr int ReplyBufferSize = 1000;

// The device path each COM entry stands for (COM1..COM8 are entries 0..7), kept in the link
// settings as DEVICE1..DEVICE8 beside the other link settings.
extern std::array<QString, 8> ComDevices;
QString DefaultComDevice(int portIndex);
// Device path of COM entry 0..7.
QString ComDevicePath(int portIndex);
// Baud rate of ComBaudIndex 0..3.
qint32 ComBaudRate(int baudIndex);

// What the port is given before it is opened.
struct PortFormat {
    qint32 baud = 38400;
    int parity = 0; // 0 none, 1 odd, 2 even
    int stopBits = 1;
    int dataBits = 8;
};

class SerialLine;
struct LineWire;

class LinkPort : public QObject {
    Q_OBJECT
public:
    ~LinkPort() override; // closes the port
    LinkPort(const LinkPort &) = delete;
    LinkPort &operator=(const LinkPort &) = delete;

    // The device as it is set up (its name, its rate, whether it is open, its signals); nothing is
    // written to it from here.
    const QSerialPort &Device() const { return COMM1; }
    // The device is open and may be written to.
    bool PortOpen() const { return portOpen_; }
    // Replies carry an 8-byte copy of the request first.
    bool EchoActive() const { return echoActive_; }
    void SetEcho(bool on) { echoActive_ = on; }

    std::array<Byte, ReplyBufferSize + 1> ReplyBuffer{}; // 1..1000, position 1 first
    int ReplyCount = 0;
    bool ReplyArrived = false; // something came since the buffer was last cleared
    OwedReplies Owed;          // requests sent on this port that may still be answered

    // ---- Opening and closing
    // Applies the link settings held in the shared variables (baud rate, parity, stop and data
    // bits, response delay, echo) and opens `device`, or the device of ComPortIndex when empty.
    // Settings the device refuses (a pseudo-terminal refuses parity, 7 data bits, DTR and RTS)
    // only warn. Sets PortOpen, the echo and CommOnline. Nothing is shown or logged.
    bool OpenLinkPort(const QString &device = QString());
    void CloseLinkPort();
    // Opens `device` (COM entry `portIndex`) with the format given last; the warning and the
    // OFFLINE indication when it cannot be opened, the ONLINE one when it is.
    void OpenCommPort(int portIndex, const QString &device);
    // Closes the port, forgets the network scan and shows OFFLINE.
    void CloseCommPort();
    static void ShowOnline();
    static void ShowOffline();
    // What the next open gives the port.
    void SetFormat(const PortFormat &format) { format_ = format; }
    const PortFormat &Format() const { return format_; }
    // The reply time-out base follows ResponseDelayMs from now on.
    void ApplyResponseDelay();
    // The device and the reason of the last port that could not be opened.
    QString LastOpenError() const { return lastOpenError_; }
    // The open device reported that it is gone (an adapter pulled out): the port was closed and
    // shown OFFLINE, and nothing is sent until a port is opened again.
    bool DeviceLost() const { return !lostDevice_.isEmpty(); }
    QString LostDevice() const { return lostDevice_; }

    // ---- The line
    // Data-available event of the port: reads `count` characters one at a time into the reply buffer.
    void COMM1TriggerAvail(int count);
    // Empties the reply buffer and drops what is still unread at the port: it belongs to an
    // earlier request.
    void ClearReplyBuffer();
    // Throws away what the port received but nobody read yet, the device's own queue included.
    void DiscardInput();
    // Drops whatever the device holds in both directions (the RTS switched converter toggled).
    void ClearDevice();
    // The same before a send, where the device's queue is flushed only while a late reply may be
    // on its way (see MarkInputUnsettled): after a clean exchange it holds nothing, and the flush
    // would cost a system call per request.
    void DiscardStaleInput();
    // An exchange ended without its whole reply (or with bytes beyond it), or was retried: flush
    // the device's queue before every send for the next ten reply time-outs, at least a second,
    // and, with `awaitSilence`, let the line fall silent before the next send.
    void MarkInputUnsettled(bool awaitSilence = true);
    // Whether the next send must first wait for the line to fall silent; asks once.
    bool TakeSilenceRequest() { return std::exchange(awaitSilence_, false); }
    void SetRts(bool on);
    // The master tells the port while one of its transactions waits: what the port has to say
    // waits until it is over.
    void NoteTransaction(bool begins) { transactions_ += begins ? 1 : -1; }
    bool InTransaction() const { return transactions_ > 0; }
    bool CtsRaised();
    bool OutputEmpty();

signals:
    // A frame went to the device past the port, which then signals nothing of it.
    void FrameWritten();
    // A reply check failed: no reply, or not the one asked for. The transaction may still send
    // again; a window can show the link as lost from here on.
    void ReplyFailed();

private:
    // Only a line has a port, and only its transactions write to it.
    friend class SerialLine;
    friend struct LineWire;
    LinkPort();
    // Hands the frame to the device at once, without the port's write buffer and its
    // notifications; what the device does not take goes through the port as usual.
    void WriteFrame(const QByteArray &frame);

    // The one road by which the port is opened.
    bool OpenDevice(const QString &device, const PortFormat &format);
    // A refused setting is a warning, not a failure; returns whether it was taken.
    bool Tolerate(bool ok, const char *what);
    void PortError(QSerialPort::SerialPortError error);
    // Whether the open device has hung up or gone away.
    bool DeviceHungUp() const;
    // The device went away: close at once, drop what the port still queued, show OFFLINE, and
    // say so once no transaction waits.
    void DeviceGone(const QString &why);
    void SayDeviceGone();

    QSerialPort COMM1;
    bool portOpen_ = false;
    bool echoActive_ = false;
    PortFormat format_;
    QString lastOpenError_;
    QString device_;     // of the open port
    QString lostDevice_; // the device that went away, until the next open
    QTimer goneNote_;
    // A device that refused its modem lines once is not asked again until it is reopened.
    bool rtsRefused_ = false;
    bool ctsRefused_ = false;
    int rtsState_ = -1;       // unknown
    QElapsedTimer unsettled_; // since the last exchange that may have left a reply on the way
    bool flushFirst_ = true;
    bool awaitSilence_ = false;
    int transactions_ = 0;
};
