#pragma once
// The Communications Setup window. For now it holds the program's one serial port and the
// call that opens it with the link settings; the settings controls come with the window.
#include "model/records.h"

#include <QDialog>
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

    // Throws away what the port received but nobody read yet.
    void DiscardInput();
    void SetRts(bool on);
    bool CtsRaised();
    bool OutputEmpty();

private:
    // A refused setting is a warning, not a failure; returns whether it was taken.
    bool Tolerate(bool ok, const char *what);
    // A device that refused its modem lines once is not asked again until it is reopened.
    bool rtsRefused_ = false;
    bool ctsRefused_ = false;
    int rtsState_ = -1; // unknown
};

extern TSerialsetup *Serialsetup;
