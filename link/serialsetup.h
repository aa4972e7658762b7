#pragma once
// The Communications Setup window. For now it holds the program's one serial port and the
// call that opens it with the link settings; the settings controls come with the window.
#include "model/records.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QSerialPort>

// Device path of COM entry 0..7, kept in the link settings as DEVICE1..DEVICE8.
QString ComDevicePath(int portIndex);
// Baud rate of ComBaudIndex 0..3.
qint32 ComBaudRate(int baudIndex);

class TSerialsetup : public QDialog {
    Q_OBJECT
public:
    explicit TSerialsetup(QWidget *parent = nullptr);
    ~TSerialsetup() override;

    QSerialPort COMM1;

    // Data-available event of the port: reads `count` characters one at a time into the reply buffer.
    void COMM1TriggerAvail(int count);

    // Applies the link settings held in the shared variables (baud rate, parity, stop and data
    // bits, response delay, echo) and opens `device`, or the device of ComPortIndex when empty.
    // Settings the device refuses (a pseudo-terminal refuses parity, 7 data bits, DTR and RTS)
    // only warn. Sets PortOpen and CommOnline.
    bool OpenLinkPort(const QString &device = QString());
    void CloseLinkPort();

    // Throws away what the port received but nobody read yet, the device's own queue included.
    void DiscardInput();
    // The same before a send, where the device's queue is flushed only while a late reply may be
    // on its way (see MarkInputUnsettled): after a clean exchange it holds nothing, and the flush
    // would cost a system call per request.
    void DiscardStaleInput();
    // An exchange ended without its whole reply (or with bytes beyond it): flush the device's
    // queue before every send for the next ten reply time-outs, at least a second.
    void MarkInputUnsettled();
    // Hands the frame to the device at once, without the port's write buffer and its
    // notifications; what the device does not take goes through the port as usual.
    void WriteFrame(const QByteArray &frame);
    void SetRts(bool on);
    bool CtsRaised();
    bool OutputEmpty();

private:
    // A refused setting is a warning, not a failure; returns whether it was taken.
    bool Tolerate(bool ok, const char *what);
    // A device that refused its modem lines once is not asked again until it is reopened.
    bool rtsRefused_ = false;
    bool ctsRefused_ = false;
    int rtsState_ = -1;       // unknown
    QElapsedTimer unsettled_; // since the last exchange that may have left a reply on the way
    bool flushFirst_ = true;
};

extern TSerialsetup *Serialsetup;
