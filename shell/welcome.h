#pragma once
// The welcome window with the six usual ways to begin, its first-run panel, and the welcome timer's
// sequence around it.
#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QWidget;

// What the user picked: 0 nothing, 1 go online, 2 new project, 3 open project, 4 quick setup,
// 5 visual setup, 6 recover drive.
extern int WelcomeChoice;

// The main window's commands behind the six actions, by WelcomeChoice (slot 0 unused). An action
// whose command is not installed is disabled.
extern std::array<std::function<void()>, 7> WelcomeCommandHooks;
// The main window's Program setup command, run while the welcome window stays open.
extern std::function<void()> WelcomeProgramSetupHook;

class TWelc : public QDialog {
    Q_OBJECT
public:
    explicit TWelc(QWidget *parent = nullptr);
    ~TWelc() override;

    static constexpr int ActionCount = 6;
    // Per action (index = choice - 1): the picture and the button.
    std::array<QToolButton *, ActionCount> Pictures{};
    std::array<QPushButton *, ActionCount> Buttons{};
    QCheckBox *ShowWelcome = nullptr; // "Show welcome screen"
    QPushButton *BitBtn1 = nullptr;   // "&Close"
    QStackedWidget *Pages = nullptr;  // the actions, or the first-run panel over them
    QWidget *Actions = nullptr;
    QWidget *FirstStartupPanel = nullptr;
    QPushButton *BitBtn28 = nullptr;   // "Program Setup"
    QPushButton *StartUsing = nullptr; // "Start using program"

    void Online();
    void NewProjectClick();
    void OPENFILEClick();
    void QUICKSTARTClick();
    void VISUALClick();
    void RecoverClick();
    void BitBtn1Click();
    void BitBtn28Click();
    void CloseWindow();
    void FormShow();
    // However the window closes: the "Show welcome screen" box is stored.
    void FormClose();
    // Enables the actions whose commands are installed.
    void RefreshActions();
    bool FirstStartupPanelShown() const;

    void done(int result) override;

private:
    void Choose(int choice);
};

// The one window, created at start-up.
extern TWelc *Welc;

// The welcome timer's work once the timer has stopped: on the first run the update question, then
// the welcome window, the chosen action, and last `startUpdateCheck` (which starts the update check
// when the option asks for it).
void RunWelcomeSequence(const std::function<void()> &startUpdateCheck);
