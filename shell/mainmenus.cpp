// The main window's menus and toolbars with the command behind every entry, the status bar, the
// layout kept between runs, and the commands that only open another window.
#include "link/linkhooks.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/autotune.h"
#include "panels/panel.h"
#include "panels/status.h"
#include "params/grp_a.h"
#include "params/grp_b.h"
#include "params/grpcommands.h"
#include "params/search.h"
#include "platform/glyphs.h"
#include "platform/settings.h"
#include "shell/drivecmds.h"
#include "shell/filecmds.h"
#include "shell/initmode.h"
#include "shell/menu2.h"
#include "shell/setup.h"
#include "shell/userinfo.h"
#include "shell/welcome.h"

#include <QAction>
#include <QCursor>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
// The key, section and item under which the toolbar and dock layout is stored as Base64 text.
const QString BarKey = QStringLiteral("SOFTWARE\\ORVI\\K7");
const QString BarSection = QStringLiteral("MENU");
const QString BarItem = QStringLiteral("LAYOUT");
// Passed to saveState and restoreState. QMainWindow refuses a state saved under a different
// version, so raising this number discards stored layouts.
constexpr int BarLayoutVersion = 1;

// Wraps a key combination such as Qt::CTRL | Qt::Key_N into a QKeySequence for setShortcut.
QKeySequence Keys(QKeyCombination k) {
    return QKeySequence(k);
}

} // namespace

// Creates the File, drive and Startup actions, their menus and both toolbars. Programsetup1 and
// ExitProgram must already exist, because they are mapped and added to the File menu here.
// commands_ maps handler names to actions for CommandAction.
void TMainForm::CreateMenus() {
    // One action per command, named after its handler.
    auto command = [this](const char *name, const char *handler, const QString &text,
                          const std::function<void()> &run) {
        // The main window is the QObject parent and owns the action.
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        // A click handled while a live window's request waits for its reply (that wait runs the
        // click) would find the link busy: the command runs as soon as that request is over.
        connect(a, &QAction::triggered, this, [this, run] { Line().RunWhenIdle(this, run); });
        // An empty handler string keeps the action out of the map. insert replaces, so a later
        // action under the same handler name wins.
        if (*handler)
            commands_.insert(QLatin1String(handler), a);
        return a;
    };
    // The commands that talk to the drive run in a turn of the line from start to end, with the
    // live windows' pollers held; clicked while another command has the line, they are not run.
    auto talking = [this](const char *name, const char *handler, const QString &text,
                          const std::function<void(LineTurn &)> &run) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, run] { Line().RunWhenFree(this, run); });
        if (*handler)
            commands_.insert(QLatin1String(handler), a);
        return a;
    };

    // ---- File
    New1 = command("New1", "NewClick", QStringLiteral("New"), [this] { NewClick(); });
    New1->setShortcut(Keys(Qt::CTRL | Qt::Key_N));
    New1->setIcon(GlyphIcon(Glyph::NewFile));
    LoadDrivefile1 = command("LoadDrivefile1", "LoadDrivefile1Click", QStringLiteral("Open..."),
                             [this] { LoadDrivefile1Click(); });
    LoadDrivefile1->setShortcut(Keys(Qt::Key_F3));
    LoadDrivefile1->setIcon(GlyphIcon(Glyph::OpenFile));
    LoadBackupfile1 = command("LoadBackupfile1", "LoadBackupfile1Click", QStringLiteral("Open backup"),
                              [this] { LoadBackupfile1Click(); });
    SaveFile = command("SaveFile", "SaveFileClick", QStringLiteral("Save"), [this] { SaveFileClick(); });
    SaveFile->setShortcut(Keys(Qt::Key_F2));
    SaveFile->setIcon(GlyphIcon(Glyph::SaveFile));
    SaveDriveFile1 = command("SaveDriveFile1", "SaveDriveFile1Click", QStringLiteral("Save as..."),
                             [this] { SaveDriveFile1Click(); });
    UserInformation1 = command("UserInformation1", "UserInformation1Click",
                               QStringLiteral("&Project information"), [this] { UserInformation1Click(); });
    UserInformation1->setShortcut(Keys(Qt::Key_F4));
    // These actions are built elsewhere; they are registered here under their handler names so
    // CommandAction finds them.
    commands_.insert(QStringLiteral("Programsetup1Click"), Programsetup1);
    commands_.insert(QStringLiteral("ExitProgramClick"), ExitProgram);
    // Uses slots 1 to 4 of HIS. n is captured by value, so each entry reopens its own slot, and
    // each entry starts hidden.
    for (int n = 1; n <= 4; ++n) {
        // Gives the names HIS1 to HIS4 and the handlers HIS1Click to HIS4Click.
        const QByteArray name = "HIS" + QByteArray::number(n);
        const QByteArray handler = name + "Click";
        HIS[size_t(n)] = command(name.constData(), handler.constData(),
                                 QStringLiteral("Reopen file %1").arg(n), [this, n] { HISClick(n); });
        HIS[size_t(n)]->setVisible(false);
    }

    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    // Adjacent separators collapse into one, so when all reopen entries are hidden no double line
    // appears around them.
    FileMenu->setSeparatorsCollapsible(true);
    FileMenu->addAction(New1);
    FileMenu->addSeparator();
    FileMenu->addAction(LoadDrivefile1);
    FileMenu->addAction(LoadBackupfile1);
    FileMenu->addSeparator();
    FileMenu->addAction(SaveFile);
    FileMenu->addAction(SaveDriveFile1);
    FileMenu->addSeparator();
    FileMenu->addAction(UserInformation1);
    FileMenu->addSeparator();
    FileMenu->addAction(Programsetup1);
    FileMenu->addSeparator();
    for (int n = 1; n <= 4; ++n)
        FileMenu->addAction(HIS[size_t(n)]);
    FileMenu->addSeparator();
    FileMenu->addAction(ExitProgram);

    // ---- K7 Drive
    GoOnline1 = talking("GoOnline1", "", QStringLiteral("Go Online/Offline"),
                        [this](LineTurn &turn) { OLNClick(turn); });
    GoOnline1->setShortcut(Keys(Qt::CTRL | Qt::Key_O));
    OLN = talking("OLN", "OLNClick", QStringLiteral("OFFLINE"), [this](LineTurn &turn) { OLNClick(turn); });
    // Checkable so the toolbar button can show the online state. OnlineButtonHook sets its check,
    // text, hint and icon.
    OLN->setCheckable(true);
    OLN->setToolTip(QStringLiteral("Press here to go Online!"));
    OLN->setIcon(GlyphIcon(Glyph::Offline));
    Drive_Selection = talking("Drive_Selection", "Drive_Selection_Click",
                              QStringLiteral("K7 drive selection (voltage and size)"),
                              [this](LineTurn &turn) { Drive_Selection_Click(turn); });
    Drive_Selection->setShortcut(Keys(Qt::CTRL | Qt::Key_D));
    Drive_Selection->setIconText(QStringLiteral("K7 drive selection"));
    Drive_Selection->setIcon(GlyphIcon(Glyph::DriveBox));
    // Serial setup is a plain command, not a line turn, so it does not need the line to be free.
    SerialSetup1 = command("SerialSetup1", "SerialSetup1Click", QStringLiteral("Serial setup"),
                           [this] { SerialSetup1Click(); });
    SerialSetup1->setShortcut(Keys(Qt::CTRL | Qt::Key_S));
    SerialSetup1->setIcon(GlyphIcon(Glyph::SerialPort));
    Readsettingsfromdrive1 = talking("Readsettingsfromdrive1", "Readsettingsfromdrive1Click",
                                     QStringLiteral("Read all parameters from the K7 drive"),
                                     [this](LineTurn &turn) { Readsettingsfromdrive1Click(turn); });
    Readsettingsfromdrive1->setShortcut(Keys(Qt::CTRL | Qt::Key_R));
    // The short label shown under the icon on ParametersBar, which puts text under its icons.
    Readsettingsfromdrive1->setIconText(QStringLiteral("Read"));
    Readsettingsfromdrive1->setIcon(GlyphIcon(Glyph::ReadDrive));
    Writesettingstodrive1 = talking("Writesettingstodrive1", "Writesettingstodrive1Click",
                                    QStringLiteral("Write all parameters to the K7 drive"),
                                    [this](LineTurn &turn) { Writesettingstodrive1Click(turn); });
    Writesettingstodrive1->setShortcut(Keys(Qt::CTRL | Qt::Key_W));
    Writesettingstodrive1->setIconText(QStringLiteral("Write"));
    Writesettingstodrive1->setIcon(GlyphIcon(Glyph::WriteDrive));
    RestoreDefault = talking("RestoreDefault", "RestoreDefaultClick",
                             QStringLiteral("Restore program parameters to factory default"),
                             [this](LineTurn &turn) { RestoreDefaultClick(turn); });
    InitializeDrive =
        talking("InitializeDrive", "InitializeDriveClick", QStringLiteral("Initialize K7 drive"),
                [this](LineTurn &turn) { InitializeDriveClick(turn); });
    GroupBasic = command("GroupBasic", "GroupBasicClick", QStringLiteral("Basic Parameters"),
                         [this] { GroupBasicClick(); });
    GroupBasic->setShortcut(Keys(Qt::CTRL | Qt::Key_B));
    GroupAdvanced = command("GroupAdvanced", "GroupAdvancedClick", QStringLiteral("Advanced Parameters"),
                            [this] { GroupAdvancedClick(); });
    GroupAdvanced->setShortcut(Keys(Qt::CTRL | Qt::Key_A));
    Memory1 = command("Memory1", "Memory1Click", QStringLiteral("Overview parameter settings program memory"),
                      [this] { Memory1Click(); });
    Memory1->setShortcut(Keys(Qt::CTRL | Qt::Key_V));
    Memory1->setIconText(QStringLiteral("Overview"));
    Memory1->setIcon(GlyphIcon(Glyph::Overview));
    // The program-memory overview can also be found under the handler name MemorySettings1Click.
    commands_.insert(QStringLiteral("MemorySettings1Click"), Memory1);
    DriveSettings1 = talking("DriveSettings1", "DriveSettings1Click",
                             QStringLiteral("Overview parameters in the K7 drive"),
                             [this](LineTurn &turn) { DriveSettings1Click(turn); });
    DriveSettings1->setShortcut(Keys(Qt::CTRL | Qt::ALT | Qt::Key_V));
    ModifiedParameters =
        command("ModifiedParameters", "ModifiedParametersClick", QStringLiteral("Modified parameter list"),
                [this] { ModifiedParametersClick(); });
    ModifiedParameters->setShortcut(Keys(Qt::CTRL | Qt::Key_P));
    search =
        command("search", "searchClick", QStringLiteral("Search for parameters"), [this] { searchClick(); });
    search->setShortcut(Keys(Qt::Key_F5));
    search->setIcon(GlyphIcon(Glyph::Search));
    // SpeedButton6Click maps to the same search action. The status bar's SpeedButton6 is a
    // separate button connected directly.
    commands_.insert(QStringLiteral("SpeedButton6Click"), search);
    Programsettingstodrive1 = talking("Programsettingstodrive1", "Programsettingstodrive1Click",
                                      QStringLiteral("Compare K7 drive settings to memory"),
                                      [this](LineTurn &turn) { Programsettingstodrive1Click(turn); });
    Programsettingstodrive1->setShortcut(Keys(Qt::CTRL | Qt::Key_C));
    CompareFiletodrive1 = talking("CompareFiletodrive1", "CompareFiletodrive1Click",
                                  QStringLiteral("Compare K7 drive settings to file"),
                                  [this](LineTurn &turn) { CompareFiletodrive1Click(turn); });
    CompareFiletodrive1->setShortcut(Keys(Qt::CTRL | Qt::ALT | Qt::Key_C));
    Quick = command("Quick", "QuickClick", QStringLiteral("Quick setup"), [this] { QuickClick(); });
    Quick->setShortcut(Keys(Qt::CTRL | Qt::Key_Q));
    Visualprogramming1 = command("Visualprogramming1", "Visualprogramming1Click",
                                 QStringLiteral("Visual setup"), [this] { Visualprogramming1Click(); });
    Visualprogramming1->setShortcut(Keys(Qt::CTRL | Qt::Key_U));
    Visualprogramming1->setIcon(GlyphIcon(Glyph::VisualSetup));

    // Alt+K is the Keypad's shortcut, which holds over the title's access key.
    DriveMenu = menuBar()->addMenu(QStringLiteral("K7 Drive "));
    DriveMenu->setObjectName(QStringLiteral("DriveMenu"));
    DriveMenu->addAction(GoOnline1);
    DriveMenu->addSeparator();
    DriveMenu->addAction(Drive_Selection);
    DriveMenu->addAction(SerialSetup1);
    DriveMenu->addSeparator();
    DriveMenu->addAction(Readsettingsfromdrive1);
    DriveMenu->addAction(Writesettingstodrive1);
    DriveMenu->addSeparator();
    DriveMenu->addAction(RestoreDefault);
    DriveMenu->addAction(InitializeDrive);
    DriveMenu->addSeparator();
    DriveMenu->addAction(GroupBasic);
    DriveMenu->addAction(GroupAdvanced);
    DriveMenu->addSeparator();
    DriveMenu->addAction(Memory1);
    DriveMenu->addAction(DriveSettings1);
    DriveMenu->addAction(ModifiedParameters);
    DriveMenu->addSeparator();
    DriveMenu->addAction(search);
    DriveMenu->addSeparator();
    DriveMenu->addAction(Programsettingstodrive1);
    DriveMenu->addAction(CompareFiletodrive1);
    DriveMenu->addSeparator();
    DriveMenu->addAction(Quick);
    DriveMenu->addAction(Visualprogramming1);
    // Entries that other parts of the program install may have come meanwhile.
    connect(DriveMenu, &QMenu::aboutToShow, this, &TMainForm::UpdateHookedEntries);

    // ---- Startup: the live windows.
    Keypad = command("Keypad", "KeypadClick", QStringLiteral("Keypad"), [this] { KeypadClick(); });
    Keypad->setShortcut(Keys(Qt::ALT | Qt::Key_K));
    Keypad->setIcon(GlyphIcon(Glyph::Keypad));
    MonitorPanel = command("MonitorPanel", "MonitorPanelClick", QStringLiteral("Monitor"),
                           [this] { MonitorPanelClick(); });
    MonitorPanel->setShortcut(Keys(Qt::ALT | Qt::Key_M));
    MonitorPanel->setIcon(GlyphIcon(Glyph::Monitor));
    Diagnostics = command("Diagnostics", "DiagnosticsClick", QStringLiteral("Diagnostics"),
                          [this] { DiagnosticsClick(); });
    Diagnostics->setShortcut(Keys(Qt::ALT | Qt::Key_D));
    Diagnostics->setIcon(GlyphIcon(Glyph::Diagnostics));
    TrendRecorder = command("TrendRecorder", "TrendRecorderClick", QStringLiteral("Trending"),
                            [this] { TrendRecorderClick(); });
    TrendRecorder->setShortcut(Keys(Qt::ALT | Qt::Key_T));
    TrendRecorder->setIcon(GlyphIcon(Glyph::Trending));
    Autotuning = command("Autotuning", "AutotuningClick", QStringLiteral("Auto Tuning"),
                         [this] { AutotuningClick(); });
    Autotuning->setShortcut(Keys(Qt::ALT | Qt::Key_A));

    StartupMenu = menuBar()->addMenu(QStringLiteral("&Startup"));
    StartupMenu->setObjectName(QStringLiteral("StartupMenu"));
    StartupMenu->addAction(Keypad);
    StartupMenu->addAction(MonitorPanel);
    StartupMenu->addAction(Diagnostics);
    StartupMenu->addAction(TrendRecorder);
    StartupMenu->addSeparator();
    StartupMenu->addAction(Autotuning);

    // ---- Toolbars: "Main" and "Parameters", one row each.
    MainBar = new QToolBar(QStringLiteral("Main"), this);
    MainBar->setObjectName(QStringLiteral("MainBar"));
    MainBar->setIconSize(QSize(20, 20));
    MainBar->addAction(New1);
    MainBar->addSeparator();
    MainBar->addAction(LoadDrivefile1);
    MainBar->addAction(SaveFile);
    MainBar->addSeparator();
    MainBar->addAction(SerialSetup1);
    MainBar->addAction(Drive_Selection);
    MainBar->addSeparator();
    MainBar->addAction(Visualprogramming1);
    addToolBar(Qt::TopToolBarArea, MainBar);
    addToolBarBreak(Qt::TopToolBarArea);

    // The drop-down of the Parameters button offers the two group commands.
    ParametersPopup = new QMenu(this);
    ParametersPopup->setObjectName(QStringLiteral("ParametersPopup"));
    ParametersPopup->addAction(GroupBasic);
    ParametersPopup->addAction(GroupAdvanced);
    dxBarLargeButton9 = command("dxBarLargeButton9", "dxBarLargeButton9Click", QStringLiteral("Parameters"),
                                [this] { dxBarLargeButton9Click(); });
    dxBarLargeButton9->setIcon(GlyphIcon(Glyph::Parameters));
    dxBarLargeButton9->setMenu(ParametersPopup);

    ParametersBar = new QToolBar(QStringLiteral("Parameters"), this);
    ParametersBar->setObjectName(QStringLiteral("ParametersBar"));
    ParametersBar->setIconSize(QSize(32, 32));
    ParametersBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ParametersBar->addAction(OLN);
    ParametersBar->addSeparator();
    ParametersBar->addAction(Memory1);
    ParametersBar->addAction(dxBarLargeButton9);
    // widgetForAction returns the button Qt made for the action, and the cast also covers null.
    // With InstantPopup, a press only opens the menu and does not trigger the action, so
    // dxBarLargeButton9Click runs only when the action is triggered in code.
    if (auto *b = qobject_cast<QToolButton *>(ParametersBar->widgetForAction(dxBarLargeButton9)))
        b->setPopupMode(QToolButton::InstantPopup);
    ParametersBar->addAction(Readsettingsfromdrive1);
    ParametersBar->addAction(Writesettingstodrive1);
    ParametersBar->addSeparator();
    ParametersBar->addAction(Keypad);
    ParametersBar->addAction(MonitorPanel);
    ParametersBar->addAction(Diagnostics);
    ParametersBar->addAction(TrendRecorder);
    addToolBar(Qt::TopToolBarArea, ParametersBar);
    addToolBarBreak(Qt::TopToolBarArea);
}

// Runs after CreateMenus and CreateHelpMenu. It puts Contents1 on MainBar and registers the Help
// actions, so those actions must already exist.
void TMainForm::CompleteBarsAndStatus() {
    MainBar->addSeparator();
    Contents1->setIcon(GlyphIcon(Glyph::Help));
    MainBar->addAction(Contents1);
    const struct {
        const char *handler;
        QAction *action;
    } help[] = {{"Contents1Click", Contents1},     {"MANUAL1", UserManual1},
                {"btnHomePageClick", btnHomePage}, {"STATUSPANEL4Click", CheckforUpdates},
                {"About1Click", About1},           {"GoNetworkClick", GoNetwork},
                {"ScanNetworkClick", ScanNetwork}};
    // The Help actions are registered by handler name like the others, so CommandAction reaches
    // them too.
    for (const auto &h : help)
        commands_.insert(QLatin1String(h.handler), h.action);

    StatusPanel1 =
        new TStatusPanel(QStringLiteral("StatusPanel1"),
                         QStringLiteral("Serial communication status, click here to change"), this);
    StatusPanel2 = new TStatusPanel(QStringLiteral("StatusPanel2"),
                                    QStringLiteral("Drive type selected, click here to change"), this);
    StatusPanelClass =
        new TStatusPanel(QStringLiteral("StatusPanelClass"),
                         QStringLiteral("Default voltage class selected, click here to change"), this);
    StatusPanel2->setMinimumWidth(210);
    // The panels trigger the same actions as the menus, so going online and drive selection still
    // run through talking()'s line turn.
    connect(StatusPanel1, &TStatusPanel::clicked, OLN, &QAction::trigger);
    connect(StatusPanel2, &TStatusPanel::clicked, Drive_Selection, &QAction::trigger);
    // Connected straight to the handler, without the idle wait that menu actions get.
    connect(StatusPanelClass, &TStatusPanel::clicked, this, &TMainForm::Programsetup1Click);
    SpeedButton6 = new QToolButton(this);
    SpeedButton6->setObjectName(QStringLiteral("SpeedButton6"));
    SpeedButton6->setToolTip(QStringLiteral("Search for parameter(s)"));
    SpeedButton6->setIcon(GlyphIcon(Glyph::Search));
    SpeedButton6->setAutoRaise(true);
    connect(SpeedButton6, &QToolButton::clicked, this, &TMainForm::SpeedButton6Click);
    statusBar()->addWidget(StatusPanel1);
    statusBar()->addWidget(StatusPanel2);
    statusBar()->addWidget(StatusPanelClass);
    statusBar()->addWidget(SpeedButton6);
    statusBar()->addWidget(ShowEventLog);
    // A permanent widget, so temporary status messages do not cover it.
    statusBar()->addPermanentWidget(UpdatePanel); // at the right
    // Sets the enabled state of the hooked entries once at start; the drive menu does it again
    // each time it opens.
    UpdateHookedEntries();
}

QAction *TMainForm::CommandAction(const QString &handler) const {
    // Returns null for a handler name under which no action was registered.
    return commands_.value(handler, nullptr);
}

// Enables each entry only when the hook or window behind it exists, so a missing one shows as a
// greyed entry.
void TMainForm::UpdateHookedEntries() {
    Quick->setEnabled(static_cast<bool>(QuickSetupHook));
    Visualprogramming1->setEnabled(static_cast<bool>(VisualSetupHook));
    InitializeDrive->setEnabled(INITMODE != nullptr);
    GroupBasic->setEnabled(GroupB0 != nullptr);
    GroupAdvanced->setEnabled(GroupA0 != nullptr);
    // The Parameters button stays usable while either group window exists.
    dxBarLargeButton9->setEnabled(GroupA0 || GroupB0);
    UserInformation1->setEnabled(UserInformation != nullptr);
    Programsetup1->setEnabled(PSetup != nullptr);
    // The welcome window offers the setups only where the program has them.
    if (MainForm != this)
        return;
    // An empty std::function, not a do-nothing lambda, is stored when the hook is missing.
    WelcomeCommandHooks[4] = QuickSetupHook ? std::function<void()>([this] { QuickClick(); }) : nullptr;
    WelcomeCommandHooks[5] =
        VisualSetupHook ? std::function<void()>([this] { Visualprogramming1Click(); }) : nullptr;
}

void TMainForm::RestoreBarLayout() {
    // An empty or absent entry leaves the default layout in place.
    const QString layout = SettingsStore(BarKey).ReadString(BarSection, BarItem, QString());
    if (!layout.isEmpty())
        restoreState(QByteArray::fromBase64(layout.toLatin1()), BarLayoutVersion);
}

bool TMainForm::SaveBarLayout() {
    SettingsStore store(BarKey);
    // saveState captures the toolbars and docks with the version tag, and Base64 lets it fit in a
    // string setting.
    store.WriteString(BarSection, BarItem, QString::fromLatin1(saveState(BarLayoutVersion).toBase64()));
    // Returns whether the store could be written.
    return store.Flush();
}

// ---- Hooks that reach the main window's commands

void TMainForm::InstallCommandHooks() {
    // down true gives a checked button with the Online glyph; false gives an unchecked button with
    // the Offline glyph.
    OnlineButtonHook = [this](const QString &caption, const QString &hint, bool down) {
        OLN->setText(caption);
        OLN->setToolTip(hint);
        OLN->setChecked(down);
        OLN->setIcon(GlyphIcon(down ? Glyph::Online : Glyph::Offline));
    };
    SerialSetupCommandHook = [this] { SerialSetup1Click(); };
    StartupQuestionsHook = [this] { StartupQuestions(); };
    // Welcome commands by index: 1 goes online through the OLN action and so through its line
    // turn, 2 is New, 3 Open and 6 Open backup. Slots 4 and 5 come from UpdateHookedEntries.
    WelcomeCommandHooks[1] = [this] { OLN->trigger(); };
    WelcomeCommandHooks[2] = [this] { NewClick(); };
    WelcomeCommandHooks[3] = [this] { LoadDrivefile1Click(); };
    WelcomeCommandHooks[6] = [this] { LoadBackupfile1Click(); };
}

void TMainForm::RemoveCommandHooks() {
    OnlineButtonHook = nullptr;
    SerialSetupCommandHook = nullptr;
    // Clears every slot, including 4 and 5 set by UpdateHookedEntries.
    WelcomeCommandHooks = {};
}

// ---- Launchers

void TMainForm::UserInformation1Click() {
    // Reset before the busy check, so the flag is false even when the check stops the command.
    ProjectInfoViewOnly = false;
    if (IsTransferBusy())
        return;
    ShowProjectInformationDialog();
}

// Calls the global function of the same name; the :: prefix keeps the call from recursing into
// this member.
void TMainForm::GroupBasicClick() {
    ::GroupBasicClick();
}

void TMainForm::GroupAdvancedClick() {
    ::GroupAdvancedClick();
}

void TMainForm::dxBarLargeButton9Click() {
    QWidget *button = ParametersBar->widgetForAction(dxBarLargeButton9);
    // Opens the menu below the toolbar button when the button is visible, otherwise at the mouse.
    // For example, a button at screen (100,50) that is 40 high opens it at (100,90).
    ParametersPopup->popup(button && button->isVisible() ? button->mapToGlobal(QPoint(0, button->height()))
                                                         : QCursor::pos());
}

void TMainForm::searchClick() {
    RunParameterSearch();
}

void TMainForm::QuickClick() {
    // Does nothing while no quick-setup hook is installed; UpdateHookedEntries then greys the
    // entry.
    if (QuickSetupHook)
        QuickSetupHook();
}

void TMainForm::DiagnosticsClick() {
    if (IsTransferBusy())
        return;
    // Taken from the online state at the moment the window is started.
    PanelOffline = !CommOnline;
    RunStatusWindow(Line(), this, OPERATOR);
}

void TMainForm::AutotuningClick() {
    if (IsTransferBusy())
        return;
    // As with Diagnostics, the window learns whether it runs without a link from the state at
    // launch.
    PanelOffline = !CommOnline;
    RunAutoTuneWindow(Line(), this);
}

void TMainForm::Visualprogramming1Click() {
    // The log line is written only when a visual setup hook is installed.
    if (!VisualSetupHook)
        return;
    AddToEventLog(QStringLiteral("Visual setup activated"));
    RunVisualSetup();
}
