/*
 * Starts the program. It sets the application names and prepares the control tables, serial
 * module, flash file list and last search text. It then builds the main form and its helper
 * windows as locals of main, shows the form and runs the event loop. These windows live exactly as
 * long as main, and the search text is stored after the loop ends.
 */
#include "link/ctrlsel.h"
#include "link/errform.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/statuswin.h"
#include "link/winv.h"
#include "model/ctltable.h"
#include "model/flashfile.h"
#include "model/vardrive.h"
#include "params/grpcommands.h"
#include "params/overview.h"
#include "params/report.h"
#include "params/search.h"
#include "shell/menu2.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("K7 Link Software"));
    QApplication::setOrganizationName(QStringLiteral("K7"));
    InitControlTables();
    InitSerialModule();
    ScanFlashFiles();
    LoadLastSearchText();
    TMainForm form;
    TCTRLMETH ctrlmeth(&form);
    TStatusWin statuswin(&form);
    CreateOverviewWindow(&form);
    InstallOverviewReportHooks();
    TWinV winv(&form);
    TERRFORM errform(&form);
    TSerialsetup serialsetup(&form);
    SearchItWindow();
    CreateGroupWindows(&form);
    form.show();
    // Set only after every window has been built and the main form is shown.
    StartupComplete = true;
    const int result = app.exec();
    StoreLastSearchText();
    return result;
}
