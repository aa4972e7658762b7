#pragma once
// Program Setup: the per-user program options, read at start-up, edited here and applied at once.
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// One program option kept as a flag in the settings section PRG.
struct ProgramOption {
    const char *Value; // "L1" ..
    bool *Variable;
    const char *Caption;
    int Tab; // 0 Software / Network, 1 Program Startup, 2 Parameter Edit/Overview, 3 Keypad /  Operator
    bool Default;
    bool Hidden; // on its page but never visible
};
// Every flag option in the order its page shows it; the 50 Hz class (L24) is a radio, not a box.
const std::vector<ProgramOption> &ProgramOptions();

// Reads every program option from PRG with the defaults Program Setup applies when it is created
// (L1 false, L9 true: the main window reads both again at its first show), and the node count.
void ReadProgramOptions();
// The node count as Program Setup keeps it: 1..254.
int ClampNodeCount(int n);

class TPSetup : public QDialog {
    Q_OBJECT
public:
    explicit TPSetup(QWidget *parent = nullptr);
    ~TPSetup() override;

    QTabWidget *PageControl = nullptr;
    QLineEdit *SCANNODE = nullptr;
    QRadioButton *Class50Hz = nullptr; // L24
    QRadioButton *Class60Hz = nullptr; // its negation, not stored
    QLabel *URL = nullptr;
    QPushButton *Help = nullptr;
    QPushButton *BackStepButton = nullptr; // "&Page"
    QPushButton *NextStepButton = nullptr; // "P&age"
    QPushButton *SpeedButton2 = nullptr;   // Cancel
    QPushButton *SpeedButton1 = nullptr;   // Accept
    // The box of an option by its value name ("L1"); nullptr for L24 and unknown names.
    QCheckBox *Box(const QString &value) const;

    bool SetupShownStandard = false;
    bool SetupFormReady = false;

    // Filled by the windows that come later; while empty the button or link is disabled.
    std::function<void()> ProxyRequested;
    // The main window's drive selection command.
    std::function<void()> DriveSelectionRequested;

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void HelpClick();
    void NextStepButtonClick();
    void BackStepButtonClick();
    void URLClick();
    void L1Click();
    void L5Click();
    void SCANNODEExit();
    // Enables the Help button and the proxy link as their hooks say.
    void RefreshHookedControls();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<QCheckBox *> boxes_; // parallel to ProgramOptions()
    void StepPage(int direction);
};

extern TPSetup *PSetup;
