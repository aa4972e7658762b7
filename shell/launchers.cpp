// The main window's launchers of the live windows.
#include "model/vardrive.h"
#include "panels/monitor.h"
#include "panels/panel.h"
#include "platform/messages.h"
#include "shell/menu2.h"
#include "shell/warning.h"
#include "trend/oscil.h"

void TMainForm::KeypadClick() {
    if (TransferBusy || !OPERATOR)
        return;
    // An open keypad goes through its own close handling first.
    if (OPERATOR->isVisible())
        OPERATOR->close();
    PanelOffline = !CommOnline;
    if (CommOnline && OptOperatorWarning)
        ShowKeypadWarning();
    Messages().RunDialog(*OPERATOR, QStringLiteral("OPERATOR"), QStringLiteral("Keypad"));
}

void TMainForm::MonitorPanelClick() {
    if (TransferBusy)
        return;
    RunMonitorPanel(Line(), this, OPERATOR);
}

void TMainForm::TrendRecorderClick() {
    if (TransferBusy || !Oscilloscope)
        return;
    TrendOffline = !CommOnline;
    Messages().RunDialog(*Oscilloscope, QStringLiteral("Oscilloscope"), Oscilloscope->windowTitle());
    UpdateStatusBar();
}
