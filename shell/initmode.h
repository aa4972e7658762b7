#pragma once
// The Initialize Drive dialog, which doubles as the first run's choice of the default voltage class.
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

// Set: the dialog runs as the first run's default-class choice; clear: as the drive initialisation.
extern bool InitModeDefaultClass;
// True unless Initialize was pressed.
extern bool InitModeCancelled;
// 0 = 50 Hz motor, 1 = 60 Hz motor; -1 before the first use.
extern int InitModeKind;

class TINITMODE : public QDialog {
    Q_OBJECT
public:
    explicit TINITMODE(QWidget *parent = nullptr);
    ~TINITMODE() override;

    QLabel *Label1 = nullptr;
    QRadioButton *Motor_50Hz = nullptr;
    QRadioButton *Motor_60Hz = nullptr;
    QPushButton *F3OK = nullptr;      // "&Initialize"
    QPushButton *ESCCANCEL = nullptr; // "&Cancel"
    QPushButton *Accept = nullptr;    // "&Accept"

    void FormShow();
    void F3OKClick();
    void ESCCANCELClick();
    void AcceptClick();
};

// The one window, created at start-up.
extern TINITMODE *INITMODE;
// Shows it modally in the form InitModeDefaultClass asks for.
void ShowInitMode();
