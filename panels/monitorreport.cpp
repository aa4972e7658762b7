/*
 * Builds and shows the monitor readout report, and prints the PID chart. print1Click stops the
 * run, collects the texts of monitors 1..3 into MonitorReadout records, and has
 * FillMonitorReadoutReport put them on a TPAP form shown in a preview. ReadyToPrint gates both
 * print commands on a ready printer and on no preview being open.
 */
#include "panels/monitorreport.h"

#include "model/vardrive.h"
#include "panels/monitor.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/messages.h"
#include "platform/report.h"
#include "platform/reportpreview.h"
#include "platform/services.h"
#include "platform/stripchart.h"
#include "platform/system.h"

#include <QComboBox>
#include <QDateTime>

void FillMonitorReadoutReport(TPAP &PAP, const std::array<MonitorReadout, 4> &monitors, bool networkMode) {
    PAP.ReportTitle = QStringLiteral("Monitor Readout Report");
    PAP.FootTitle = TPAP::FooterLine();
    const std::array<QString *, 4> titles{nullptr, &PAP.Title1, &PAP.Title2, &PAP.Title3};
    const std::array<QStringList *, 4> memos{nullptr, &PAP.MEMO1, &PAP.MEMO2, &PAP.MEMO3};
    // Index 0 of the title and memo tables is null and never reached.
    for (size_t k = 1; k <= 3; ++k) {
        const MonitorReadout &m = monitors[k];
        *titles[k] = QStringLiteral("MONITOR SIGNAL %1").arg(k);
        QStringList &memo = *memos[k];
        memo.clear();
        // Each box lists the signal, the node (network mode only) and the value cut to 10
        // characters with its unit, separated by blank lines.
        memo << QStringLiteral("SIGNAL: ") + m.Signal;
        if (networkMode)
            memo << QString() << QStringLiteral("NETWORK NODE: ") + m.Node;
        memo << QString() << QStringLiteral("CURRENT VALUE: ") + m.Value.left(10) + QLatin1Char(' ') + m.Unit;
    }
    PAP.TITLE4.clear();
    PAP.MEMO4.clear();
}

namespace {
// Before any printing: a printer to print on, and no preview already open.
bool ReadyToPrint(const TMoni &panel) {
    // Without a printer the click ends after the message and the printer dialog, so printing takes
    // a second press.
    if (!PrinterReady()) {
        ShowMessage(QStringLiteral("The printer you are trying to use is currently not available.\rSelect "
                                   "available printer in next the window and press \"Print\" button again."));
        PrintDialogFor(ApplicationPrinter(), QString());
        return false;
    }
    if (panel.MonitorPreviewOpen) {
        MessageDlg(
            QStringLiteral("Close print preview window first!\r\rIf the preview window is not visible try "
                           "moving the monitor window."),
            MsgKind::Information, MsgButtons::OK);
        return false;
    }
    return true;
}
} // namespace

void TMoni::print1Click() {
    if (!ReadyToPrint(*this))
        return;
    // Stopping the run first freezes the meters, so the texts read below match what the panel
    // shows.
    STOPBClick();
    QStringList information;
    const bool withInformation =
        MessageDlg(QStringLiteral("Would you like to add additional information to the "
                                  "report?"),
                   MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes;
    if (withInformation) {
        // Its text is printed however the dialog was left.
        Services().ShowReportInformation(false);
        information = Services().ReportInformationText().split(QLatin1Char('\n'));
    }

    TPAP PAP;
    std::array<MonitorReadout, 4> monitors;
    for (int k = 1; k <= 3; ++k) {
        MonitorReadout &m = monitors[size_t(k)];
        m.Signal = MonSig[size_t(k)]->currentText();
        m.Node = Node[size_t(k)]->currentText();
        m.Value = Meters[size_t(k)].V->Text();
        m.Unit = Meters[size_t(k)].L->Label();
    }
    FillMonitorReadoutReport(PAP, monitors, ConnectionType != 0);
    PAP.SetDateTime(QDateTime::currentDateTime());
    if (withInformation)
        PAP.PAPERINFO = information;

    // The preview keeps the page it shows and goes with its window; the user prints from it.
    MonitorPreviewOpen = true;
    auto *preview = new TReportPreview(std::make_unique<FormLayout>(PAP.Layout()), PAP.ReportTitle, this);
    preview->resize(755, 544);
    preview_ = preview;
    // Either a finished dialog or a destroyed preview clears the flag, after which ReadyToPrint no
    // longer refuses on the preview's account.
    connect(preview, &QDialog::finished, this, [this] { MonitorPreviewOpen = false; });
    connect(preview, &QObject::destroyed, this, [this] { MonitorPreviewOpen = false; });
    preview->ShowBesideOwner();
}

void TMoni::PrintPIDClick() {
    if (!ReadyToPrint(*this))
        return;
    // A cancelled target choice ends here without printing or a warning.
    if (!ChoosePrintTarget(ApplicationPrinter(), QStringLiteral("PID Graph")))
        return;
    if (!PIDCHART->Print(ApplicationPrinter()))
        ShowWarning(QStringLiteral("The PID graph could not be printed."));
}

TReportPreview *TMoni::Preview() const {
    return preview_.data();
}
