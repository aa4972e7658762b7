#pragma once
// The visual setup: the drive's two rows of user terminals and its motor as pictures, a button
// over every terminal with a hint of what program memory holds for it, function buttons that
// open the overview on a topic, the main window's commands again in menus and toolbars, and the
// pick of the drive to talk to on a network.
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <map>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TPicture;

// The item of the current station address in the node combo.
extern int VisualNodeItem;

// One hint line for a parameter: its name and program-memory setting; empty when no present
// record has a value to show.
QString ParamValueText(char Group, char SubGroup, int Number);

// Shows the visual setup modally (the main window's command logs before it).
void VisualSetupCommand();

class TVisu : public QDialog {
    Q_OBJECT
public:
    explicit TVisu(QWidget *parent = nullptr);
    ~TVisu() override;

    // ---- Menus and toolbars, kept by the bar manager
    QMainWindow *Bars = nullptr;
    QToolBar *MainBar = nullptr;       // "Main"
    QToolBar *ParametersBar = nullptr; // "Parameters"
    QToolBar *NetworkBar = nullptr;    // "Networking Menu"
    QComboBox *Node1 = nullptr;
    QAction *ScanNetw = nullptr;
    QAction *ShowNW = nullptr;
    QToolButton *OLN = nullptr;
    QToolButton *ParametersButton = nullptr; // drops down Basic and Advanced Parameters
    QMenu *ParametersMenu = nullptr;
    QAction *SearchItem = nullptr;   // "Search for parameters"
    QAction *HelpContents = nullptr; // "Help Contents"
    QAction *ExitItem = nullptr;     // "Exit"
    QAction *UserManual = nullptr;   // "User manual (PDF)", on no menu

    // ---- Pictures and buttons
    TPicture *TopRow = nullptr;
    TPicture *BottomRow = nullptr;
    TPicture *MOTOR1S = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button6 = nullptr;
    QPushButton *MotorData = nullptr;
    QPushButton *VFData = nullptr;

    // The terminal buttons in the order of the strips, top row then bottom row.
    const std::vector<QAbstractButton *> &TerminalButtons() const { return terminals_; }
    QAbstractButton *TerminalButton(const QString &name) const;
    // The picture a terminal button lies over.
    TPicture *TerminalPicture(const QString &name) const;
    // The menu and toolbar items that run the main window's command `handler`.
    std::vector<QAction *> CommandItems(const QString &handler) const;

    void FormCreate();
    // Runs before the window is shown: hints, commands and the node combo.
    void FormShow();
    void RefreshTerminalHints();
    void RefreshNodeCombo();
    void NODE1Change();
    void ScanNetwClick();
    void ShowNwClick();
    void SearchClick();
    void OLNClick();
    void HelpClick();
    void Popup_Parameters_Click();
    void dxBarButton3Click(); // Exit

    // The terminal buttons.
    void TerminalClick(const QString &name);
    void S1Click() { TerminalClick(QStringLiteral("S1")); }
    void S2Click() { TerminalClick(QStringLiteral("S2")); }
    void S3Click() { TerminalClick(QStringLiteral("S3")); }
    void S4Click() { TerminalClick(QStringLiteral("S4")); }
    void S5Click() { TerminalClick(QStringLiteral("S5")); }
    void S6Click() { TerminalClick(QStringLiteral("S6")); }
    void R1AClick() { TerminalClick(QStringLiteral("R1A")); }
    void R1BClick() { TerminalClick(QStringLiteral("R1B")); }
    void R1CClick() { TerminalClick(QStringLiteral("R1C")); }
    void R2AClick() { TerminalClick(QStringLiteral("R2A")); }
    void R2BClick() { TerminalClick(QStringLiteral("R2B")); }
    void P10VClick() { TerminalClick(QStringLiteral("P10V")); }
    void P24VClick() { TerminalClick(QStringLiteral("P24V")); }
    void AINClick() { TerminalClick(QStringLiteral("AIN")); }
    void COMClick() { TerminalClick(QStringLiteral("COM")); }
    void FMPClick() { TerminalClick(QStringLiteral("FMP")); }

    // The function buttons: the overview on their keyword.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void MotorDataClick();
    void VFDataClick();

    // Connects the command items to the main window's actions; run at every show, and again by
    // whoever installs or changes the hooks while the window exists.
    void ConnectCommands();
    // Shows or hides the "Networking Menu" toolbar.
    void ShowNetworkBar(bool visible);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Command {
        QAction *item = nullptr;
        QString handler;
    };
    QAction *AddCommand(const QString &caption, const QString &handler, const QString &name);
    void RunCommand(const QString &handler);
    void UpdateCommandStates();
    void FunctionClick(const QString &keyword);
    void FillNodeItems();
    // Selects the item of StationAddress, or keeps the item selected before when it has none.
    void SelectStationItem();
    void BuildBars();
    QWidget *BuildPictures();

    std::vector<Command> commands_;
    std::map<QString, QPointer<QAction>> targets_; // the main window's actions, by handler
    std::vector<QMetaObject::Connection> targetConnections_;
    std::vector<QAbstractButton *> terminals_;
};

extern TVisu *Visu;
