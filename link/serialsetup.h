#pragma once
// The Communications Setup window: the serial port and its settings, kept per user, and the
// program's one COM port, which only this window opens and closes.
#include "model/records.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>

#include <array>
#include <utility>

class Led;
class LedBar;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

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

class TSerialsetup : public QDialog {
    Q_OBJECT
public:
    explicit TSerialsetup(QWidget *parent = nullptr);
    ~TSerialsetup() override;

    QSerialPort COMM1;

    // ---- Controls
    QTabWidget *PageControl = nullptr;
    QRadioButton *RS232L = nullptr;
    QRadioButton *RS422L = nullptr;
    QRadioButton *RS485L = nullptr;
    QComboBox *Comport = nullptr;
    QLineEdit *DEVICE = nullptr; // the device path of the entry shown in Comport
    QComboBox *BAUDR = nullptr;
    QComboBox *STOPBITS = nullptr;
    QComboBox *PARITY = nullptr;
    QComboBox *DATAFORMAT = nullptr;
    QLineEdit *TRANSMIT_DELAY = nullptr;
    QLineEdit *RESPONSE = nullptr;
    QLineEdit *Address = nullptr;
    QCheckBox *USB = nullptr;
    QCheckBox *ECHOB = nullptr;
    Led *RxLight = nullptr;
    Led *TxLight = nullptr;
    LedBar *PBAR1 = nullptr; // 0..100 %
    QPushButton *TestCom = nullptr;
    QPushButton *HELP = nullptr;
    QPushButton *CANCEL = nullptr;
    QPushButton *OkBtn = nullptr;
    QGroupBox *MediumGroup = nullptr; // never shown: it only carries the connection medium
    std::array<QRadioButton *, 4> MediumRadio{};
    QLineEdit *BaseAddress = nullptr; // hidden as well

    // ---- Settings in the registry
    // Reads the link settings into the shared variables; bad values take their defaults, and a delay
    // out of range is corrected in the registry at once.
    static void Load_baud();
    // Writes them; false when the settings could not be stored.
    static bool Save_baud();
    // The values Save_baud writes, in the order it writes them.
    static QList<QPair<QString, QString>> StoredValues();

    // ---- The port
    // Opens the port of the entry shown in Comport with the format given last; the warning and the
    // OFFLINE indication when it cannot be opened.
    void OpenCommPort();
    void CloseCommPort();
    void ShowOnline();
    void ShowOffline();

    // Applies the link settings held in the shared variables (baud rate, parity, stop and data
    // bits, response delay, echo) and opens `device`, or the device of ComPortIndex when empty.
    // Settings the device refuses (a pseudo-terminal refuses parity, 7 data bits, DTR and RTS)
    // only warn. Sets PortOpen and CommOnline. Nothing is shown or logged.
    bool OpenLinkPort(const QString &device = QString());
    void CloseLinkPort();

    // Data-available event of the port: reads `count` characters one at a time into the reply buffer.
    void COMM1TriggerAvail(int count);
    // Throws away what the port received but nobody read yet, the device's own queue included.
    void DiscardInput();
    // The same before a send, where the device's queue is flushed only while a late reply may be
    // on its way (see MarkInputUnsettled): after a clean exchange it holds nothing, and the flush
    // would cost a system call per request.
    void DiscardStaleInput();
    // An exchange ended without its whole reply (or with bytes beyond it), or was retried: flush
    // the device's queue before every send for the next ten reply time-outs, at least a second,
    // and let the line fall silent before the next send.
    void MarkInputUnsettled();
    // Whether the next send must first wait for the line to fall silent; asks once.
    bool TakeSilenceRequest() { return std::exchange(awaitSilence_, false); }
    // Hands the frame to the device at once, without the port's write buffer and its
    // notifications; what the device does not take goes through the port as usual.
    void WriteFrame(const QByteArray &frame);
    void SetRts(bool on);
    bool CtsRaised();
    bool OutputEmpty();

    // ---- Window
    void FormShow();
    void OKBTNClick();
    void CANCELClick();
    void TestComClick();
    void HELPClick();
    bool WasOnlineAtShow = false;
    // The device and the reason of the last port that could not be opened.
    QString LastOpenError() const { return lastOpenError_; }

    // Esc and the window manager's close.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Taken { AddressRefused, Done, KeepOpen };
    void BuildControls();
    // The variables into the controls; the radio buttons only with `radios`.
    void ShowSettings(bool radios);
    void ShowDevice();
    Taken TakeSettings(bool rs485Mode);
    PortFormat FormatFromControls() const;
    void RestartWatchdog();
    void ReopenPort();
    void TakeConnectionType();
    void LogOnlineType();
    // Checks the edit against its range on entering and leaving; false when it was put back.
    bool CheckRange(QLineEdit *edit);
    bool OpenDevice(const QString &device, const PortFormat &format);
    void SetLights(bool on);
    // While the lights are on, a light flashes brighter with the traffic of its direction.
    void Flash(Led *light, QTimer &timer);

    // A refused setting is a warning, not a failure; returns whether it was taken.
    bool Tolerate(bool ok, const char *what);
    // A device that refused its modem lines once is not asked again until it is reopened.
    bool rtsRefused_ = false;
    bool ctsRefused_ = false;
    int rtsState_ = -1;       // unknown
    QElapsedTimer unsettled_; // since the last exchange that may have left a reply on the way
    bool flushFirst_ = true;
    bool awaitSilence_ = false;

    PortFormat format_;              // what the port was given last
    std::array<QString, 8> devices_; // the device paths as the window shows them
    QString lastOpenError_;
    bool checkingRange_ = false;
    bool lightsOn_ = false;
    QTimer rxFlash_, txFlash_;
};

extern TSerialsetup *Serialsetup;
