/*
 * Creates the two group windows and runs the main-window commands that open them. A command logs
 * its line and stops while a transfer is busy. It then clears the window's marked number and, for
 * a non-zero connection type, asks the network prelude. Finally it binds the group and shows the
 * window modally. The overview's edit jump goes through OpenFromOverview instead, which opens the
 * window at the page holding the marked parameter.
 */
#include "params/grpcommands.h"

#include "model/groupbind.h"
#include "model/vardrive.h"
#include "params/grp_a.h"
#include "params/grp_b.h"
#include "params/overview.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/services.h"

namespace {
// Passed to NetworkPrelude only when ConnectionType is non-zero.
const QString kPreludeQuestion = QStringLiteral(
    "Network has not been scanned !, would you like to scan the Drive Network now ?\r"
    "NOTE: It is not possible to use this feature when the Drive Network has not been scanned.");

void OpenFromOverview(char group, int page) {
    TGroupWindow *w =
        group == 'A' ? static_cast<TGroupWindow *>(GroupA0) : static_cast<TGroupWindow *>(GroupB0);
    if (!w)
        return;
    // The page that shows the marked parameter; the record's own page number can name the next one.
    const int number = group == 'A' ? AdvancedHighlightNumber : BasicHighlightNumber;
    // ControlsOf makes the rows if they do not exist yet. The row's own page then overrides the
    // page passed in.
    if (const GroupParamControls *c = w->ControlsOf(number))
        page = c->page;
    // A page outside the page control's range leaves the current page as it is.
    if (page >= 0 && page < w->ParameterTabs->count())
        w->ParameterTabs->setCurrentIndex(page);
    ShowGroupWindow(*w);
}

void RunGroupCommand(char group, const QString &logLine) {
    AddToEventLog(logLine);
    if (TransferBusy)
        return;
    TGroupWindow *w =
        group == 'A' ? static_cast<TGroupWindow *>(GroupA0) : static_cast<TGroupWindow *>(GroupB0);
    if (!w)
        return;
    (group == 'A' ? AdvancedHighlightNumber : BasicHighlightNumber) = -1;
    // A declined prelude returns before binding, so the window is not shown.
    if (ConnectionType != 0 && !Services().NetworkPrelude(nullptr, kPreludeQuestion))
        return;
    BindParameterGroup(group, '0');
    ShowGroupWindow(*w);
    Services().UpdateStatusBar();
}
} // namespace

// Both windows get the scheduler before they can be shown. The hook is installed last, once both
// globals point at live windows.
void CreateGroupWindows(QWidget *parent, LinkScheduler &line) {
    GroupA0 = new TGroupA0(parent);
    GroupB0 = new TGroupB0(parent);
    GroupA0->SetScheduler(&line);
    GroupB0->SetScheduler(&line);
    SetGroupWindows(GroupA0, GroupB0);
    OverviewGroupWindowHook = OpenFromOverview;
}

void ShowGroupWindow(TGroupWindow &window) {
    Messages().RunDialog(window, window.objectName(), window.windowTitle());
}

void GroupBasicClick() {
    RunGroupCommand('B', QStringLiteral("Basic parameter group activated"));
}

void GroupAdvancedClick() {
    RunGroupCommand('A', QStringLiteral("Advanced parameter group activated"));
}
