/*
 * Builds the main window's parts in a fixed order, then makes it the main window and installs its
 * shell services and command hooks; the destructor undoes both.
 */
#include "shell/menu2.h"

#include "link/netscan.h"
#include "model/vardrive.h"
#include "platform/editkeys.h"
#include "shell/mainservices.h"

TMainForm *MainForm = nullptr;

TMainForm::TMainForm(LinkScheduler &line, QWidget *parent) : QMainWindow(parent), line_(line) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("K7 Link Software"));
    resize(1016, 680);
    ScaleForm(this, 96);
    InstallEditingKeys(); // the window's Ctrl+C, Ctrl+A and Ctrl+V are not the event log's
    CreateStartupControls();
    CreateMenus();
    CreateNetworkBar();
    CreateEventLogPanel();
    CreateHelpMenu();
    CompleteBarsAndStatus();
    MainForm = this;
    services_ = std::make_unique<MainWindowServices>(*this);
    // The replaced services are kept so the destructor can put them back.
    previousServices_ = SetServices(services_.get());
    InstallCommandHooks();
    UpdateHookedEntries();
    UpdateStatusBar();
    FormCreate();
}

TMainForm::~TMainForm() {
    if (MainForm == this) {
        RemoveCommandHooks();
        MainForm = nullptr;
        MainNetworkTree = NetworkTreeHooks();
    }
    // Restores the previous services only while this window's are still installed, so a later
    // replacement is left alone.
    if (&Services() == services_.get())
        SetServices(previousServices_);
}
