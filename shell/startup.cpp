// The main window's start and end: creation, the first show with its start-up sequence, the
// start-up timers, and quitting.
#include "link/serial.h"
#include "link/serialsetup.h"
#include "model/ctltable.h"
#include "model/flashfile.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/plaintext.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "shell/autoupdate.h"
#include "shell/filecmds.h"
#include "shell/menu2.h"
#include "shell/pictures.h"
#include "shell/setup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <utility>

const QString ProgramVersion = QStringLiteral("1.21.00");

namespace {
const QString SetupKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP");

void OneShot(QTimer &timer, int ms) {
    timer.setSingleShot(true);
    timer.setInterval(ms);
    timer.setTimerType(Qt::PreciseTimer);
}
} // namespace

void TMainForm::CreateStartupControls() {
    OneShot(Timer1, 500);
    OneShot(WelcomeTimer, 500);
    OneShot(CheckUpdateStartTimer, 3000);
    FlashTimer.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    connect(&WelcomeTimer, &QTimer::timeout, this, &TMainForm::WelcomeTimerTimer);
    connect(&CheckUpdateStartTimer, &QTimer::timeout, this, &TMainForm::CheckUpdateStartTimerTimer);
    connect(&FlashTimer, &QTimer::timeout, this, &TMainForm::FlashTimerTimer);

    Programsetup1 = new QAction(QStringLiteral("Program setup"), this);
    Programsetup1->setObjectName(QStringLiteral("Programsetup1"));
    connect(Programsetup1, &QAction::triggered, this, &TMainForm::Programsetup1Click);
    ExitProgram = new QAction(QStringLiteral("Exit"), this);
    ExitProgram->setObjectName(QStringLiteral("ExitProgram"));
    ExitProgram->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(ExitProgram, &QAction::triggered, this, &TMainForm::ExitProgramClick);

    // White, from top to bottom: the strip with the web-site link at the right, the picture in the
    // middle; the event log and the status bar follow below.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainPanel"));
    central->setAutoFillBackground(true);
    QPalette white = central->palette();
    white.setColor(QPalette::Window, Qt::white);
    central->setPalette(white);
    auto *column = new QVBoxLayout(central);
    auto *strip = new QHBoxLayout;
    strip->addStretch();
    URL = new QLabel(QStringLiteral("ORVI Website"), central);
    URL->setObjectName(QStringLiteral("URL"));
    URL->setToolTip(QStringLiteral("Click here to visit our website"));
    URL->setEnabled(false);
    strip->addWidget(URL);
    column->addLayout(strip);
    Image1 = new TDrivePicture(central);
    column->addWidget(Image1, 1, Qt::AlignCenter);
    setCentralWidget(central);

    UpdatePanel = PlainLabel(new QLabel(this));
    UpdatePanel->setObjectName(QStringLiteral("UpdatePanel"));
    UpdatePanel->hide();
}

void TMainForm::FormCreate() {
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted!"));
    // Centred on the desktop.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!FirstShowDone) {
        FirstShowDone = true;
        FormShow();
    }
}

void TMainForm::FormShow() {
    RestoreBarLayout();
    UpdateHookedEntries();
    UpdateStatusBar();
    setWindowTitle(QStringLiteral("ORVI K7 Link Software"));
    ClearInfoClick(); // leaves the welcome line

    SettingsStore store(SetupKey);
    WebSiteAddress = store.ReadString(QStringLiteral("PROGRAM"), QStringLiteral("WEBSITE"), QString());
    SupportMailAddress = store.ReadString(QStringLiteral("PROGRAM"), QStringLiteral("SUPPORT"), QString());

    TSerialsetup::Load_baud();
    Timers.SetResponseDelay(ResponseDelayMs);
    LoadProxySettings();
    ShowNetworkBars();

    FirstRun = store.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("K71PZRQ"), true);
    LastSearchText = store.ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString());
    // Only what differs is written: a start that changes nothing leaves the file alone, and a
    // folder the user cannot write to is no reason to complain at every start.
    bool changed = false;
    for (const auto &[item, value] : {std::pair{QStringLiteral("INSTALLPATH"), ProgramDir},
                                      std::pair{QStringLiteral("VERSION"), ProgramVersion}}) {
        if (!store.Exists(QStringLiteral("PROGRAM"), item) ||
            store.ReadString(QStringLiteral("PROGRAM"), item, QString()) != value) {
            store.WriteString(QStringLiteral("PROGRAM"), item, value);
            changed = true;
        }
    }
    if (changed)
        FlushSettings(store, QStringLiteral("program setup"));
    for (int i = 1; i <= 4; ++i)
        ReopenHistory[size_t(i)] =
            store.ReadString(QStringLiteral("FHIS"), QStringLiteral("H%1").arg(i), QString());
    OptStandardSoftware = store.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L1"), true);
    OptTransparentSoftware = store.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L9"), false);
    ManualPdfName =
        store.ReadString(QStringLiteral("PDF"), QStringLiteral("MANUAL"), QStringLiteral("K7M.PDF"));
    OptShowListMenu = store.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L10"), false);
    OptShowEventLog = store.ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L11"), false);
    ApplyEventLogVisibility();

    // The transparent standard software is list position 1; see the model switch.
    const int standard = OptStandardSoftware && OptTransparentSoftware ? 1 : 0;
    FirmwareIndex = standard;
    FirmwareNo = Word(standard);
    ProgramModified = false;
    RebuildDriveTables(true);
    ApplySelectedFlashFile();
    UpdateStatusBar();

    CommandLineFileExists = !CommandLineFile.isEmpty() && QFileInfo(CommandLineFile).isFile();
    if (CommandLineFileExists && !FirstRun) {
        OpenDriveFileByName(CommandLineFile);
        UpdateStatusBar();
        StartUpdateCheck();
    } else if (OptShowWelcome || FirstRun) {
        StartupTimersStarted = true;
        WelcomeTimer.start();
    } else {
        if (!StartupTimersStarted) {
            StartupTimersStarted = true;
            Timer1.start();
        }
        StartUpdateCheck();
    }
    RefreshReopenMenu();
}

void TMainForm::StartUpdateCheck() {
    if (OptCheckUpdates) {
        CheckUpdateStartTimer.start();
        UpdatePanel->setText(QStringLiteral("Checking for updates..."));
        UpdatePanel->show();
    } else {
        UpdatePanel->hide();
    }
}

void TMainForm::Timer1Timer() {
    Timer1.stop();
    if (StartupQuestionsHook)
        StartupQuestionsHook();
}

void TMainForm::WelcomeTimerTimer() {
    WelcomeTimer.stop();
    if (WelcomeHook)
        WelcomeHook();
}

void TMainForm::CheckUpdateStartTimerTimer() {
    CheckUpdateStartTimer.stop();
    if (CheckUpdateHook)
        CheckUpdateHook();
}

void TMainForm::FlashTimerTimer() {
    AutoUpdate->FlashTimerTimer();
}

void TMainForm::Programsetup1Click() {
    if (!PSetup)
        return;
    Messages().RunDialog(*PSetup, QStringLiteral("PSetup"), PSetup->windowTitle());
    ApplyEventLogVisibility();
    UpdateStatusBar();
}

void TMainForm::ExitProgramClick() {
    close();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    if (ProgramEnded || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TMainForm::FormCloseQuery() {
    if (MessageDlg(QStringLiteral("End K7 Link Software?"), MsgKind::Confirmation, MsgButtons::OKCancel) !=
        MsgResult::OK)
        return false;
    // A Save as that the user cancels keeps the program running: the changes are not lost.
    if (ProgramModified && MessageDlg(QStringLiteral("Save K7 active parameter settings?"),
                                      MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes)
        return SaveDriveFile1Click();
    return true;
}

void TMainForm::FormClose() {
    // One file holds them all: a failure is told once.
    bool stored = SaveBarLayout();
    stored = TSerialsetup::Save_baud() && stored;
    {
        SettingsStore store(SetupKey);
        store.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), LastSearchText);
        stored = store.Flush() && stored;
    }
    if (!stored) {
        Beep();
        ShowError(QStringLiteral("Not possible to save settings to disk!"));
    }
    if (Line().PortOpen() && Serialsetup)
        Serialsetup->CloseCommPort();
    ProgramEnded = true;
    QCoreApplication::quit();
}
