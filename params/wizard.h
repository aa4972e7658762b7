#pragma once
// The quick setup: six steps through the most important drive parameters (application, command
// sources, limits and ramps, digital inputs, preset frequencies, confirmation). It works on
// program memory with data controls of its own bound to the parameter records, as the group
// windows do, and changes program memory only through its three GO buttons.
#include <QDialog>
#include <QStringList>
#include <array>
#include <vector>

class LineTurn;

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TPageControl;
class TParamFields;
class TPicture;
struct ParamRec;

// The main window's Quick setup command: the selection for an offline user, the network prelude,
// then the wizard shown modally and freed.
void QuickSetupCommand();

class TQuickSetup : public QDialog {
    Q_OBJECT
public:
    explicit TQuickSetup(QWidget *parent = nullptr);
    ~TQuickSetup() override;

    // The 26 entries of the application list, in order.
    static const QStringList &Applications();
    // The list texts the run/stop and frequency command options stand for, by option.
    static const QStringList &RunStopKeywords();
    static const QStringList &ReferenceKeywords();

    TPageControl *WizardPages = nullptr;
    QWidget *ButtonBar = nullptr;
    QPushButton *NextStep = nullptr;
    QPushButton *BackStep = nullptr;
    QPushButton *PrintPage = nullptr;
    QPushButton *HelpButton = nullptr;
    QPushButton *CloseButton = nullptr;
    // Step 1
    std::array<QRadioButton *, 4> APPSELECT{};
    QComboBox *APP = nullptr;
    QGroupBox *VFPanel = nullptr;
    // Step 2
    std::array<QRadioButton *, 3> RUNSTOP{};
    std::array<QRadioButton *, 5> REFERENCE{};
    QToolButton *AINButton = nullptr;
    // Step 4
    TPicture *InputPicture = nullptr;
    // Step 6
    QPushButton *GO1 = nullptr; // Transfer to active parameter list
    QPushButton *GO2 = nullptr; // and write to the drive
    QPushButton *GO3 = nullptr; // and save to disk

    // 0 constant torque, 1 variable torque, 2 custom.
    int ApplicationClass = 0;

    // The controls of a parameter by its code ("B005"); nullptr when the wizard has none.
    QWidget *DataControl(const QString &code) const;
    QLabel *TitleLabel(const QString &code) const;
    QLabel *UnitLabel(const QString &code) const;
    // Every data control in the order of Set_Fields.
    std::vector<QWidget *> DataControls() const;

    // Mode 0 fills every data control from program memory, Mode 1 commits the ones the user changed.
    void Set_Fields(int Mode);
    void INITIALIZE_COMBO(QComboBox *Control, int Mode);
    void INITIALIZE_EDIT(QLineEdit *Control, int Mode);
    void BindWizardControls();
    void UpdateApplicationClass();
    void ApplyWizardChoices();
    // The three GO buttons.
    void TransferClick();
    void TransmitParameters(LineTurn &turn);
    void SaveParaClick();
    void CheckRange(QLineEdit *Sender);
    bool KeyLock(QLineEdit *Sender, const QString &Key) const;
    // Whether a key reaches a list: the application list, B000 and the terminal lists drop the backspace.
    bool APPKeyPress(QComboBox *Sender, int Key) const;

    // Runs before the window is shown: first application, Step 1, binding and filling.
    void FormShow();
    void NextStepClick();
    void BackStepClick();
    void PrintPageClick();
    void HelpClick();
    void CloseClick();
    void AINButtonClick();

private:
    struct Field {
        QString code;
        QWidget *data = nullptr;
        QLabel *title = nullptr;
        QLabel *unit = nullptr;
    };
    QWidget *BuildStep(int index, const QString &title, QWidget *content, bool nextHint);
    QWidget *BuildApplicationStep();
    QWidget *BuildControlStep();
    QWidget *BuildLimitStep();
    QWidget *BuildInputStep();
    QWidget *BuildPresetStep();
    QWidget *BuildConfirmationStep();
    // A parameter's title, data control and unit in a row of `grid` (the title above the control
    // with `titleAbove`).
    void AddField(QGridLayout *grid, int row, const QString &code, bool list, bool unit, QWidget *parent,
                  bool titleAbove = false);
    // Takes the wizard's choices into program memory; false when the user declined, or while a
    // transfer runs (its busy answer).
    bool Finish(const QString &question);
    // Asks `question` and closes the wizard on Yes.
    void ExitOnYes(const QString &question);
    void UpdateButtons();
    // The options follow program memory: the option whose list item holds the stored value is
    // chosen; an option whose list has no item for it cannot be chosen.
    void ShowChoices();
    void RunStopListPicked();
    void RunStopClicked(int option);

    std::vector<Field> fields_;
    TParamFields *paramFields_ = nullptr;
};
