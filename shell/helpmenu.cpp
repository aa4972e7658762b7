// The main window's Help menu, its web-site link and update panel, and the start-up hooks of the
// welcome window and the update check.
#include "shell/about.h"
#include "shell/autoupdate.h"
#include "shell/help.h"
#include "shell/menu2.h"
#include "shell/proxy.h"
#include "shell/welcome.h"

#include "model/vardrive.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

// Builds the Help menu and wires the web link and the update checker. URL and UpdatePanel must
// already exist, since both are used here.
void TMainForm::CreateHelpMenu() {
    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    // Creates an entry connected straight to a member handler and gives it an object name.
    auto add = [this](const char *name, const QString &text, void (TMainForm::*handler)()) {
        QAction *a = HelpMenu->addAction(text, this, handler);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    Contents1 = add("Contents1", QStringLiteral("Help Contents"), &TMainForm::Contents1Click);
    Contents1->setShortcut(QKeySequence(Qt::Key_F1));
    HelpMenu->addSeparator();
    UserManual1 = add("MANUAL1", QStringLiteral("User manual (PDF)"), &TMainForm::MANUAL1);
    HelpMenu->addSeparator();
    btnHomePage = add("btnHomePage", QStringLiteral("Visit us on the web"), &TMainForm::btnHomePageClick);
    HelpMenu->addSeparator();
    // This entry forwards to the update checker's own STATUSPANEL4Click, as the handler below
    // shows.
    CheckforUpdates =
        add("CheckforUpdates", QStringLiteral("Check for updates"), &TMainForm::STATUSPANEL4Click);
    HelpMenu->addSeparator();
    About1 = add("About1", QStringLiteral("About"), &TMainForm::About1Click);

    URL->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(URL, &QLabel::linkActivated, this, [this] { btnHomePageClick(); });
    // Must come after btnHomePage is created, because it enables or disables that action.
    UpdateWebSiteLink();

    AutoUpdate = new TUpdateCheck(UpdatePanel, &FlashTimer, this);
    AutoUpdate->AutoUpgraderPro1.ProgramVersion = ProgramVersion;
    CheckUpdateHook = [this] { AutoUpdate->CheckUpdateStartTimerTimer(); };
    // The welcome sequence is given StartUpdateCheck as its callback.
    WelcomeHook = [this] { RunWelcomeSequence([this] { StartUpdateCheck(); }); };
    WelcomeProgramSetupHook = [this] { Programsetup1Click(); };
    // Clears this global hook when the form goes away, so a later call cannot reach a destroyed
    // form.
    connect(this, &QObject::destroyed, [] { WelcomeProgramSetupHook = nullptr; });
}

void TMainForm::LoadProxySettings() {
    if (ProxyForm)
        ProxyForm->Load_Proxy_settings();
    // AutoUpdate is used without a check, so CreateHelpMenu must have run first.
    AutoUpdate->LoadSettings();
    UpdateWebSiteLink();
}

void TMainForm::UpdateWebSiteLink() {
    const bool usable = WebSiteAddress.startsWith(QLatin1String("https://"));
    URL->setEnabled(usable);
    // The href is a fixed word; linkActivated ignores it and opens WebSiteAddress instead.
    URL->setText(usable ? QStringLiteral("<a href=\"site\">ORVI Website</a>")
                        : QStringLiteral("ORVI Website"));
    btnHomePage->setEnabled(usable);
}

void TMainForm::GetHelp(const QString &Topic) {
    ShowHelpTopic(Topic);
}

void TMainForm::Contents1Click() {
    GetHelp(QStringLiteral("contents"));
}

void TMainForm::MANUAL1() {
    OpenPdfDocument(ManualPdfName);
}

void TMainForm::btnHomePageClick() {
    OpenWebSite(WebSiteAddress);
}

void TMainForm::STATUSPANEL4Click() {
    AutoUpdate->STATUSPANEL4Click();
}

void TMainForm::About1Click() {
    ShowAboutBox(this, WebSiteAddress);
}
