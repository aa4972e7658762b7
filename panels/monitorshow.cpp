// The monitor panel's show and close.
#include "panels/monitor.h"

#include "link/netscan.h"
#include "model/vardrive.h"
#include "panels/lostlinksign.h"
#include "panels/scl.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/knobs.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/stripchart.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace {
// Group name under which FormClose writes the fifth time-span index.
const QString kSection = QStringLiteral("MENU");
// The placeholder each Node list holds after FormShow resets it; it stays there unless
// FillNodeList replaces it.
const QString kNoNetwork = QStringLiteral("No Network");

void Log(const QString &text) {
    ::AddToEventLog(text);
}
} // namespace

// Only non-spontaneous shows run FormShow, that is, shows the program asks for. A show sent by the
// window system, such as restoring a minimised window, leaves readings, settings and the scan
// prompt alone.
void TMoni::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// ---- Show

void TMoni::FormShow() {
    // Cleared so that the next reject() runs its close steps again; reject() sets it to stop a
    // second pass while closing.
    closing_ = false;
    TIMEBASEChange();
    PID_ON->setEnabled(false);
    MonitorPreviewOpen = false;
    Log(QStringLiteral("Monitor Panel: ACTIVATED"));
    caption_.Update();
    caption_.Follow(&Scheduler());
    PidSetPRequested = PidSetIRequested = PidSetDRequested = false;
    ApplyKnobRanges();
    // Node lists 1 to 5 each drop to a single "No Network" entry at index 0, and are refilled only
    // on the online, scanned path below.
    for (int n = 1; n <= 5; ++n) {
        Node[size_t(n)]->clear();
        Node[size_t(n)]->addItem(kNoNetwork);
        Node[size_t(n)]->setCurrentIndex(0);
    }
    // Network controls need both a non-zero connection type and an online line; otherwise both are
    // disabled and the lists keep the placeholder.
    if (ConnectionType != 0 && CommOnline) {
        ScanNetw->setEnabled(true);
        SHOWNW->setEnabled(true);
        if (NetworkScanned) {
            FillNodeList();
        } else if (MessageDlg(
                       QStringLiteral("Network has not been scanned !, would you like to scan it now?"),
                       MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
            // The scan runs through the scheduler, and the callback fills the lists only if
            // NetworkScanned ended up set, so a scan that did not complete leaves "No Network".
            ScanNetworkCommand(Scheduler(), this, [this] {
                if (NetworkScanned)
                    FillNodeList();
            });
        }
    } else {
        ScanNetw->setEnabled(false);
        SHOWNW->setEnabled(false);
    }
    // Readings, settings and signal lists are reset only while no monitor loop runs; a show during
    // a running loop keeps its live state.
    if (!LoopRunning()) {
        ClearReadings();
        // Settings are reread under SettingsKey and applied before the signal lists and charts use
        // them.
        Settings = ReadMonitorMeterSettings(SettingsKey);
        ApplySettings();
        ScaleDialogMode = 0;
        if (StartupComplete) {
            // The lists are rebuilt only when the firmware differs from the one they were built
            // for. MonitorListFirmware is recorded after a successful build, so a repeat show
            // keeps the lists and their selections.
            if (FirmwareNo != MonitorListFirmware) {
                // If the build fails, Start, Stop and the four selectors are disabled and FormShow
                // returns early, skipping the chart restarts and raise(). MonitorListFirmware
                // keeps its old value, so the next show tries again.
                if (!FillMonitorSignalLists('U', QStringLiteral("1"))) {
                    StartB->setEnabled(false);
                    StopB->setEnabled(false);
                    for (int n = 1; n <= 4; ++n)
                        MonSig[size_t(n)]->setEnabled(false);
                    return;
                }
                MonitorListFirmware = FirmwareNo;
                // A new list can put different signals at old indexes, so every selector goes back
                // to the first entry.
                for (int n = 1; n <= 4; ++n)
                    MonSig[size_t(n)]->setCurrentIndex(0);
            }
            // Nothing runs yet, so only Start is usable.
            StartB->setEnabled(true);
            StopB->setEnabled(false);
            for (QAction *a : {OpenFileButton, SaveFileButton, PrintButton})
                a->setEnabled(true);
            for (int n = 1; n <= 4; ++n) {
                MonSig[size_t(n)]->setEnabled(true);
                EXTLABEL[size_t(n)]->clear();
                Meters[size_t(n)].L->SetLabel(QString());
                Meters[size_t(n)].LN->SetLabel(QString());
            }
        }
        // This runs after the StartupComplete block, so offline it overrides what that block
        // enabled: the demo controls come on and Start, Stop, Open, Save and Print go off.
        if (PanelOffline) {
            PidAvailable = true;
            for (QWidget *w : {static_cast<QWidget *>(DTB), static_cast<QWidget *>(DKNOB),
                               static_cast<QWidget *>(DPlus), static_cast<QWidget *>(DMinus)})
                w->setEnabled(true);
            DemoMode->setEnabled(true);
            for (QAction *a : {StartB, StopB, OpenFileButton, SaveFileButton, PrintButton})
                a->setEnabled(false);
        } else {
            DemoMode->setEnabled(false);
            // Online, the divisor and the two register numbers return to fixed starting values on
            // each such show.
            MonitorFreqDivisor = 100;
            CommandRegister = 0;
            ReferenceRegister = 1;
        }
    }
    // Every show restarts the four charts, each with its slot's stored time-span index, even while
    // a loop runs.
    for (int n = 1; n <= 4; ++n)
        RestartMonitorChart(*Meters[size_t(n)].CHART, Settings.TimeSpanIndex[size_t(n)]);
    raise();
}

// Resets the lost-link sign, all four slots, the PID readings and the node note.
void TMoni::ClearReadings() {
    COMMLOSTLABEL->SetLost(false);
    for (int n = 1; n <= 4; ++n)
        ClearSlotReading(n);
    ClearPidReading();
    NodeNote->clear();
    NodeNote->hide();
    PidNote->clear();
}

// n runs from 1 to 4 and indexes Meters, chartHeld_ and shownStation_ alike.
void TMoni::ClearSlotReading(int n) {
    const size_t i = size_t(n);
    MonitorMeterSlot &m = Meters[i];
    // A chart still held in an update is released first, so the EndUpdate pairs with its earlier
    // hold before the chart is cleared.
    if (chartHeld_[i]) {
        chartHeld_[i] = false;
        m.CHART->EndUpdate();
    }
    m.V->SetPrecision(0);
    m.V->SetValue(0);
    m.DIG->SetValue(0);
    m.DIGB->SetPosition(0);
    m.L->SetPosition(0);
    m.LN->SetPosition(0);
    m.LS->SetPosition(0);
    m.CHART->ClearData();
    ResetMonitorMaxPointers(m);
    // Zero marks a slot that shows no node's reading, which ForgetOtherNodesReadings skips.
    shownStation_[i] = 0;
}

// The PID counterpart of ClearSlotReading: it releases a held chart, drops a due PID read, zeroes
// the three labels and clears the chart and its station.
void TMoni::ClearPidReading() {
    if (pidChartHeld_) {
        pidChartHeld_ = false;
        PIDCHART->EndUpdate();
    }
    pidDue_ = false;
    for (QLabel *l : {PFBV, PINV, POTV})
        l->setText(QStringLiteral("0.0 %"));
    PIDCHART->ClearData();
    shownStation_[PidDisplay] = 0;
}

// Compares each slot's recorded station with the station it now reads. For example, a slot that
// showed station 3 and now reads station 5 is cleared and its chart restarted, while a slot
// recording 0 is left as it is.
void TMoni::ForgetOtherNodesReadings() {
    // Blanked rather than dimmed: a dimmed needle still reads as this node's last value, and the
    // chart's trace would run from one drive into another.
    for (int n = 1; n <= 4; ++n)
        if (shownStation_[size_t(n)] != 0 && shownStation_[size_t(n)] != SlotStation(n)) {
            ClearSlotReading(n);
            // The chart restarts with the slot's stored time span, as FormShow does.
            RestartMonitorChart(*Meters[size_t(n)].CHART, Settings.TimeSpanIndex[size_t(n)]);
        }
    if (shownStation_[PidDisplay] != 0 && shownStation_[PidDisplay] != SlotStation(PidDisplay))
        ClearPidReading();
}

// ---- Close

void TMoni::CloseKeypad() {
    // The keypad opened beside the panel goes with its Stop and its close.
    if (Keypad && Keypad->isVisible())
        Keypad->close();
    // The keypad timer is stopped even when the keypad is not visible.
    Scheduler().StopKeypadTimer();
}

void TMoni::ExitButtonClick() {
    // While a print preview is open, Exit only shows a message and the panel stays up.
    if (MonitorPreviewOpen) {
        MessageDlg(
            QStringLiteral("Close print preview window first!\r\rIf the preview window is not visible try "
                           "moving the monitor window."),
            MsgKind::Information, MsgButtons::OK);
        return;
    }
    reject();
}

// Before the panel is built, the plain dialog reject runs with none of the close steps.
void TMoni::reject() {
    if (!built_) {
        QDialog::reject();
        return;
    }
    // The closing_ guard makes FormClose run once per show, even when reject() is reached twice,
    // as when closeEvent follows Exit.
    if (closing_)
        return;
    closing_ = true;
    MonitorStopRequested = true;
    FormClose();
    QDialog::reject();
}

void TMoni::closeEvent(QCloseEvent *event) {
    // Stops the loop and hides the window, so the dialog's own close finds nothing left to do.
    reject();
    QDialog::closeEvent(event);
}

// The order matters: PID is switched off and the demo timer stopped, then the loop is ended before
// the caption stops following the scheduler, the keypad closes and the settings are saved.
void TMoni::FormClose() {
    PID_ON->SetOn(false);
    if (DemoTimer)
        DemoTimer->stop();
    MonitorStopRequested = true;
    EndLoop();
    caption_.Follow(nullptr);
    CloseKeypad();
    // One file holds both: a failure is told once.
    const bool laidOut = SaveBarLayout();
    // Only the fifth time span is written here, under the MENU group.
    SettingsStore store(SettingsKey);
    store.WriteInteger(kSection, QStringLiteral("MONITORTB5"), Settings.TimeSpanIndex[5]);
    // FlushSettings is used only when the bar layout saved; otherwise a plain Flush writes the
    // value without a second report.
    if (laidOut)
        FlushSettings(store, QStringLiteral("monitor settings"));
    else
        store.Flush();
}
