#pragma once
// The Communications Setup window: the settings of the link's port, kept per user, edited here
// and applied to the port, which the link owns.
#include "link/linkport.h"
#include "link/scheduler.h"
#include "model/records.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <array>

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

class TSerialsetup : public QDialog {
    Q_OBJECT
public:
    // The settings are applied to `line`'s port; `line` outlives the window.
    explicit TSerialsetup(LinkScheduler &line, QWidget *parent = nullptr);
    ~TSerialsetup() override;

    LinkPort &Port;
    const QSerialPort &COMM1; // the port's device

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

    // ---- Window
    void FormShow();
    void OKBTNClick();
    void CANCELClick();
    void TestComClick();
    void TestComClick(LineTurn &turn);
    // Where the Test asks for the line.
    // Shown by a command that has the line, the Test reads in that command's turn.
    LentTurn Lent;
    void HELPClick();
    bool WasOnlineAtShow = false;

    // Esc and the window manager's close.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<LinkScheduler> scheduler_;
    enum class Taken { AddressRefused, Done, KeepOpen };
    void BuildControls();
    // The variables into the controls: at show and Cancel all of them with the radio buttons, which
    // forgets the edits; at an activation only the controls the user has not changed since, so that
    // the window coming back from one of its own message boxes keeps what was typed there and what
    // Test opened.
    void ShowSettings(bool all);
    bool Edited(const QWidget *control) const { return edited_.contains(control); }
    // Pasted or dropped text in a digits-only edit keeps its digits, as typing does.
    void KeepDigits(QLineEdit *edit, const QString &text);
    void ShowDevice();
    Taken TakeSettings(bool rs485Mode);
    PortFormat FormatFromControls() const;
    void ReopenPort();
    void TakeConnectionType();
    void LogOnlineType();
    // Checks the edit against its range on entering and leaving; false when it was put back.
    bool CheckRange(QLineEdit *edit);
    void SetLights(bool on);
    // While the lights are on, a light flashes brighter with the traffic of its direction.
    void Flash(Led *light, QTimer &timer);

    std::array<QString, 8> devices_; // the device paths as the window shows them
    QSet<const QWidget *> edited_;   // by the user since the last show
    bool checkingRange_ = false;
    bool lightsOn_ = false;
    QTimer rxFlash_, txFlash_;
};

extern TSerialsetup *Serialsetup;
