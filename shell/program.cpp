#include "shell/program.h"

#include "link/ctrlsel.h"
#include "link/errform.h"
#include "link/netwtree.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/statuswin.h"
#include "link/winv.h"
#include "model/ctltable.h"
#include "model/flashfile.h"
#include "model/vardrive.h"
#include "panels/autotune.h"
#include "panels/monitor.h"
#include "panels/panel.h"
#include "panels/scl.h"
#include "params/ainterm.h"
#include "params/dlg.h"
#include "params/grpcommands.h"
#include "params/grpwindow.h"
#include "params/overview.h"
#include "params/report.h"
#include "params/search.h"
#include "params/setuphooks.h"
#include "params/visual.h"
#include "params/wizard.h"
#include "platform/apperror.h"
#include "platform/messages.h"
#include "platform/winv2.h"
#include "shell/connected.h"
#include "shell/initmode.h"
#include "shell/loading.h"
#include "shell/menu2.h"
#include "shell/proxy.h"
#include "shell/setup.h"
#include "shell/userinfo.h"
#include "shell/userinfo2.h"
#include "shell/warning.h"
#include "shell/welcome.h"
#include "trend/oscdialogs.h"
#include "trend/oscil.h"
#include "trend/trendload.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>

QString ApplicationHelpFile;

namespace {
// The start-up benchmark: reports once the main window has been drawn for the first time, which is
// when a user sees it, then ends the program quietly.
class StartupProbe final : public QObject {
public:
    explicit StartupProbe(TMainForm *m) : QObject(m), main_(m) { m->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == main_ && event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // Runs once the whole window is drawn and on the screen.
            QTimer::singleShot(0, main_, [m = main_] {
                std::printf("shown\n");
                std::fflush(stdout);
                m->ProgramEnded = true;
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    TMainForm *main_;
    bool reported_ = false;
};

// The quick setup and the visual setup reach the main window's commands through their hooks,
// which go with the main window.
void ConnectSetupWindows(TMainForm *m) {
    m->QuickSetupHook = QuickSetupCommand;
    m->VisualSetupHook = VisualSetupCommand;
    m->VisualNetworkBarHook = [](bool visible) {
        if (Visu)
            Visu->ShowNetworkBar(visible);
    };
    SetupHooks.GoOnline = [m] { m->InTurn(nullptr, [m](LineTurn &turn) { m->OLNClick(turn); }); };
    SetupHooks.WriteAll = [m](LineTurn &turn) { m->Writesettingstodrive1Click(turn); };
    SetupHooks.Line = &m->Line();
    SetupHooks.SaveAs = [m] { return m->SaveDriveFile1Click(); };
    SetupHooks.CommandAction = [m](const QString &handler) { return m->CommandAction(handler); };
    QObject::connect(m, &QObject::destroyed, [] { SetupHooks = SetupWindowHooks(); });
}
} // namespace

ProgramWindows::ProgramWindows() = default;

ProgramWindows::~ProgramWindows() {
    reset();
}

ProgramWindows::ProgramWindows(ProgramWindows &&other) noexcept
    : line_(std::move(other.line_)), main_(std::move(other.main_)) {}

ProgramWindows &ProgramWindows::operator=(ProgramWindows &&other) noexcept {
    if (this != &other) {
        reset();
        line_ = std::move(other.line_);
        main_ = std::move(other.main_);
    }
    return *this;
}

void ProgramWindows::reset() {
    main_.reset();
    line_.reset();
}

void InitProgramModules() {
    InitControlTables();
    InitSerialModule();
    ScanFlashFiles();
}

ProgramWindows CreateProgramWindows() {
    // Each window's creation handler runs here, in this order; windows not listed come with their
    // commands and take their place in the sequence:
    // TMainForm, TOPERATOR, TOscilloscope, TCTRLMETH, TStatusWin, TMoni, TPRMVIEW1, TWinV, TERRFORM,
    // TSerialsetup, TUserInformation, TVisu, TDlg1, TTRG, TSCALE, TPSetup, TSETMONI, TSIGCOLOR,
    // TINITMODE, TLoadTrendWindow, TSearchIt, TAINVIEW, TUserInformation2, TSMP, TAutoT, TGroupA0,
    // TGroupB0, TWelc, TNWT, TOSCTRANSFER, TWinV2, TWarning, TProxyForm, TConnectedWindow.
    // The live windows share the link through one scheduler, which outlives them all; the keypad
    // has no parent, so that it takes input beside the window-modal live windows, and goes with
    // the main window.
    ProgramWindows windows;
    windows.line_ = std::make_unique<LinkScheduler>();
    LinkScheduler *const scheduler = windows.line_.get();
    windows.main_ = std::make_unique<TMainForm>(*scheduler);
    TMainForm *m = windows.main_.get();
    auto *keypad = new TOPERATOR(*scheduler);
    QObject::connect(m, &QObject::destroyed, keypad, [keypad] { delete keypad; });
    Oscilloscope = new TOscilloscope(*scheduler, m);
    (new TCTRLMETH(m))->SetScheduler(scheduler);
    new TStatusWin(m);
    new TMoni(*scheduler, m, TMoni::Build::AtFirstShow);
    CreateOverviewWindow(m);
    new TWinV(m);
    new TERRFORM(m);
    new TSerialsetup(*scheduler, m);
    new TUserInformation(m);
    new TVisu(m);
    new TDlg1(m);
    TRG = new TTRG(m);
    new TSCALE(m);
    auto *setup = new TPSetup(m);
    SIGCOLOR = new TSIGCOLOR(m);
    new TINITMODE(m);
    LoadTrendWindow = new TLoadTrendWindow(m);
    SearchItWindow();
    new TAINVIEW(m);
    SetStartupUserInformation2(new TUserInformation2(m));
    SMP = new TSMP(m);
    new TAutoT(*scheduler, m, TAutoT::Build::AtFirstShow);
    CreateGroupWindows(m, m->Line());
    GroupNetworkBarsHook = [] {
        if (MainForm)
            MainForm->ShowNetworkBars();
    };
    new TWelc(m);
    new TNWT(m);
    SetStartupWinV2(new TWinV2(m));
    new TWarning(m);
    new TProxyForm(m);
    new TConnectedWindow(m);
    InstallOverviewReportHooks();

    setup->ProxyRequested = ShowProxyForm;
    setup->DriveSelectionRequested = [m] {
        m->InTurn(nullptr, [m](LineTurn &turn) { m->Drive_Selection_Click(turn); });
    };
    ConnectSetupWindows(m);
    m->UpdateHookedEntries();
    return windows;
}

ProgramWindows StartProgram(const QStringList &arguments) {
    auto splash = std::make_unique<TLOADING>(arguments);
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    QApplication::setApplicationName(QStringLiteral("K7 Link"));
    ApplicationHelpFile = QStringLiteral("K7LINK.HLP");

    ProgramWindows main = CreateProgramWindows();

    splash->hide();
    splash.reset();
    StartupComplete = true;
    return main;
}

int RunProgram(int argc, char **argv) {
    TApplication app(argc, argv);
    InitProgramModules();
    ProgramWindows main = StartProgram(QApplication::arguments().mid(1));
    // The first show runs the start-up sequence.
    main->show();
    if (qEnvironmentVariableIsSet("K7_STARTUP_PROBE"))
        new StartupProbe(main.get());
    return app.exec();
}
