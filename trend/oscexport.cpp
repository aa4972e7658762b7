/*
 * Saves the trend chart as a metafile, bitmap or JPEG, copies it to the clipboard, and builds the
 * print report. Exports propose a name, confirm any overwrite, build the bytes for the format and
 * write them through SaveFileSafely. Printing writes the chart's metafile to a private temporary
 * file and fills a TOSCPAP with the chart picture, signal names, colours and optional comments. It
 * then opens a report preview beside the window, and TrendPreviewOpen allows one such preview at a
 * time. MakeExportActions wires the commands, and defers every one that opens a prompt until the
 * link is idle.
 */
#include "trend/oscexport.h"

#include "link/scheduler.h"
#include "model/vardrive.h"
#include "panels/paper.h"
#include "platform/messages.h"
#include "platform/metafile.h"
#include "platform/report.h"
#include "platform/reportexport.h"
#include "platform/reportpreview.h"
#include "platform/safesave.h"
#include "platform/services.h"
#include "platform/stripchart.h"
#include "platform/system.h"
#include "trend/oscil.h"
#include "trend/oscpap.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace {
// The chart's pixel size divided by this gives the recorder's size at this resolution: 960×480
// pixels become 10×5.
constexpr double ChartDpi = 96.0;

QSize ChartSize(const StripChart &chart) {
    // A chart not yet laid out has an empty size, so its size hint is used instead.
    return chart.size().isEmpty() ? chart.sizeHint() : chart.size();
}

enum class ChartFormat { Emf, Bmp, Jpeg };

struct ChartExportFormat {
    ChartFormat Format;
    const char *Title;
    const char *Filter;
    const char *DefaultName;
    const char *Extension;
};

// Indexed by the enum's value, so the table's rows must stay in the order Emf, Bmp, Jpeg.
const ChartExportFormat &FormatOf(ChartFormat format) {
    static const ChartExportFormat formats[] = {
        {ChartFormat::Emf, "Export to METAFILE", "Meta Files (*.WMF *.wmf)", "K7PROJECT.WMF", ".WMF"},
        {ChartFormat::Bmp, "Export to Bitmap File", "Bitmap Files (*.BMP *.bmp)", "K7PROJECT.BMP", ".BMP"},
        {ChartFormat::Jpeg, "Export to JPEG File", "JPEG Files (*.JPG *.jpg)", "K7PROJECT.JPG", ".JPG"},
    };
    return formats[int(format)];
}

void ExportChart(const StripChart &chart, ChartFormat format) {
    const ChartExportFormat &f = FormatOf(format);
    // The open drive file's or the project's name, as a picture: that file's own extension would
    // only draw the extension warning.
    const QString extension = QString::fromLatin1(f.Extension);
    // Example: CurrentFileName "/data/a.b.drv" proposes "/data/a.b.BMP", since completeBaseName
    // drops only the last suffix. Without a file it proposes ProjectName plus the extension, and
    // without either the format's default name.
    const QString proposed = !CurrentFileName.isEmpty()
                                 ? QFileInfo(CurrentFileName)
                                       .dir()
                                       .filePath(QFileInfo(CurrentFileName).completeBaseName() + extension)
                             : !ProjectName.isEmpty() ? ProjectName + extension
                                                      : QString::fromLatin1(f.DefaultName);
    QString name = Messages().SaveFileName(QString::fromLatin1(f.Title), proposed,
                                           QString::fromLatin1(f.Filter), QString());
    if (name.isEmpty())
        return;
    // The extension is settled before the exists check, so the check sees the name that is
    // written.
    name = WithExportExtension(name, QString::fromLatin1(f.Extension));
    if (QFileInfo::exists(name) && MessageDlg(name + QStringLiteral(" already exists!") + QLatin1Char('\r') +
                                                  QStringLiteral("Do you want to replace it?"),
                                              MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return;

    QByteArray bytes;
    QString why;
    bool ok = true;
    // BMP and JPEG come from the chart's image at its own size, the metafile from a recording; why
    // is filled, but the message shown is fixed.
    switch (format) {
    case ChartFormat::Emf:
        bytes = TrendChartEmf(chart);
        break;
    case ChartFormat::Bmp:
        ok = ColourBmpBytes(chart.ToImage(), bytes, &why);
        break;
    case ChartFormat::Jpeg:
        ok = ColourJpegBytes(chart.ToImage(), 100, bytes, &why);
        break;
    }
    if (ok)
        ok = SaveFileSafely(name, bytes, &why);
    // The chart stays as it is; the old file, if any, too.
    if (!ok)
        ShowError(QStringLiteral("An error occurred exporting the trend chart!"));
}

// Writes the print picture without following a link; false when any of it did not reach the file.
bool SavePrintPicture(const QByteArray &bytes) {
    // An empty picture skips the loop and succeeds if the close does.
    const int fd = OpenPrivateTempFile(QStringLiteral("DOSC.WMF"), true);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Writes resume where a short write stopped, and an interrupted call is retried; a zero or
        // failed write ends the loop.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool closed = ::close(fd) == 0;
    return done == bytes.size() && closed;
}
} // namespace

QByteArray TrendChartEmf(const StripChart &chart) {
    const QSize size = ChartSize(chart);
    MetafileRecorder recorder(QSizeF(size) / ChartDpi, ChartDpi);
    {
        QPainter p(&recorder);
        chart.Render(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return recorder.ToEmf();
}

QImage TrendChartPicture(const StripChart &chart) {
    // Rendered at ReportPictureScale times the on-screen size: were the scale 2, an 800×400 chart
    // would give 1600×800.
    return chart.ToImage(ChartSize(chart) * ReportPictureScale);
}

QString TrendPrintPictureName() {
    const QString dir = GetTempDir();
    // Joined with no separator, so it relies on the directory text's own trailing one; empty when
    // there is no temporary directory.
    return dir.isEmpty() ? QString() : dir + QStringLiteral("DOSC.WMF");
}

QString TrendReportSignal(const QString &signal, const QComboBox *node, bool withNode) {
    // Example: signal "Temp" with node text "N3" gives "Temp, N3"; an empty signal gives "-", and
    // the node is added only when its combo has a selection.
    const QString name = signal.isEmpty() ? QStringLiteral("-") : signal;
    if (withNode && node && node->currentIndex() >= 0)
        return name + QStringLiteral(", ") + node->currentText();
    return name;
}

// ---------------------------------------------------------------- the window's commands

void TOscilloscope::MakeExportActions() {
    auto make = [this](const char *name, const QString &text, void (TOscilloscope::*handler)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    METAFILE = make("METAFILE", QStringLiteral("&Enhanced Metafile (*.WMF)"), &TOscilloscope::METAFILEClick);
    BITMAP = make("BITMAP", QStringLiteral("Bitmap (*.BMP)"), &TOscilloscope::BITMAPClick);
    JPEG = make("JPEG", QStringLiteral("JPEG File (*.JPG)"), &TOscilloscope::JPEGClick);
    auto *formats = new QMenu(this);
    formats->setObjectName(QStringLiteral("ExportMenu"));
    formats->addActions({METAFILE, BITMAP, JPEG});
    // The Export entry opens the three formats as a submenu.
    Export1->setMenu(formats);
    SetupPrinter1 =
        make("SetupPrinter1", QStringLiteral("Printer configuration"), &TOscilloscope::SetupPrinter1Click);
    // Their shortcuts work while the window shows, as the menus' entries do.
    addAction(CopytoClipboard1);
    addAction(PrintBtn);
    connect(CopytoClipboard1, &QAction::triggered, this, &TOscilloscope::CopytoClipboard1Click);
    connect(PrintBtn, &QAction::triggered, this, &TOscilloscope::PrintBtnClick);
    // A command that opens a prompt, clicked while a read waits for its reply, runs once that read
    // is over: a prompt opened inside the read's wait would keep the line taken while it is up.
    const std::pair<QObject *, void (TOscilloscope::*)()> prompts[] = {
        {SelectColors, &TOscilloscope::SelectColorsClick},
        {BitBtn1, &TOscilloscope::SelectColorsClick},
        {SetupPrinter1, &TOscilloscope::SetupPrinter1Click},
        {PrintBtn, &TOscilloscope::PrintBtnClick},
        {METAFILE, &TOscilloscope::METAFILEClick},
        {BITMAP, &TOscilloscope::BITMAPClick},
        {JPEG, &TOscilloscope::JPEGClick}};
    // Removing every connection from the sender to this window drops the direct ones made above,
    // so each command runs only once, after the read. CopytoClipboard1 is not listed and stays
    // direct.
    for (const auto &[sender, handler] : prompts) {
        disconnect(sender, nullptr, this, nullptr);
        // The member pointer is copied into the lambda, so it stays valid once the array is gone.
        const auto whenIdle = [this, handler = handler] {
            Line().RunWhenIdle(this, [this, handler] { (this->*handler)(); });
        };
        // Actions use triggered, buttons clicked; a sender that is neither is left unconnected.
        if (auto *a = qobject_cast<QAction *>(sender))
            connect(a, &QAction::triggered, this, whenIdle);
        else if (auto *b = qobject_cast<QAbstractButton *>(sender))
            connect(b, &QAbstractButton::clicked, this, whenIdle);
    }
}

TReportPreview *TOscilloscope::TrendPreview() const {
    return static_cast<TReportPreview *>(trendPreview_.data());
}

void TOscilloscope::METAFILEClick() {
    ExportChart(*OSC1, ChartFormat::Emf);
}

void TOscilloscope::BITMAPClick() {
    ExportChart(*OSC1, ChartFormat::Bmp);
}

void TOscilloscope::JPEGClick() {
    ExportChart(*OSC1, ChartFormat::Jpeg);
}

void TOscilloscope::CopytoClipboard1Click() {
    // The desktop's clipboard has no metafile: a picture and a vector drawing stand in for it.
    OSC1->CopyToClipboard();
}

void TOscilloscope::SetupPrinter1Click() {
    PrintDialogFor(ApplicationPrinter(), TOSCPAP::Caption());
}

void TOscilloscope::PrintBtnClick() {
    // With no printer ready, the print dialog opens and printing stops; the user presses Print
    // again.
    if (!PrinterReady()) {
        ShowMessage(
            QStringLiteral("The printer you are trying to use is currently not available.") +
            QLatin1Char('\r') +
            QStringLiteral("Select available printer in the next window and press \"Print\" button again."));
        PrintDialogFor(ApplicationPrinter(), TOSCPAP::Caption());
        return;
    }
    // Only one trend preview at a time.
    if (TrendPreviewOpen) {
        MessageDlg(
            QStringLiteral("Close print preview window first!\r\rIf the preview window is not visible try "
                           "moving the Trend Recorder window."),
            MsgKind::Information, MsgButtons::OK);
        return;
    }
    if (StopAutoPlayback)
        StopAutoPlayback();
    // The metafile has to reach its temporary file before any report is built; a failure stops
    // here, before a preview opens.
    if (!SavePrintPicture(TrendChartEmf(*OSC1))) {
        MessageDlg(QStringLiteral("An error occurred building the Trend Recorder report!"), MsgKind::Error,
                   MsgButtons::OK);
        return;
    }

    TOSCPAP OSCPAP;
    // Comments are taken only after Yes and when the information prompt returns true, one entry
    // per line of its text; otherwise the list is emptied.
    if (MessageDlg(QStringLiteral("Would you like to add additional information to the print-out?"),
                   MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes &&
        Services().ShowReportInformation(false))
        OSCPAP.CommentInfo = Services().ReportInformationText().split(QLatin1Char('\n'));
    else
        OSCPAP.CommentInfo.clear();
    OSCPAP.SetDateTime(QDateTime::currentDateTime());
    OSCPAP.FootTitle = TPAP::FooterLine();
    // The picture the preview shows and prints is the chart as it stands now.
    const QImage chart = TrendChartPicture(*OSC1);
    // The image is captured by value, so the drawing does not depend on the local chart.
    OSCPAP.OSCPIC = [chart](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, chart);
    };
    // Nodes are named only with a connection type set, the link online and the trend not offline.
    const bool withNodes = ConnectionType != 0 && CommOnline && !TrendOffline;
    for (int n = 1; n <= TrendChannels; ++n) {
        OSCPAP.SG[size_t(n)] =
            TrendReportSignal(Signal[size_t(n)]->currentText(), NODE[size_t(n)], withNodes);
        // Colours come from the window's circles, the ones the colour dialog's Accept sets.
        OSCPAP.CL[size_t(n)] = SIGCOLOR[size_t(n)]->Colour();
    }

    // The preview stays beside the window; the user prints from it.
    TrendPreviewOpen = true;
    auto *preview =
        new TReportPreview(std::make_unique<FormLayout>(OSCPAP.Layout()), TOSCPAP::Caption(), this);
    preview->resize(755, 544);
    trendPreview_ = preview;
    // Both the dialog closing and its destruction clear the flag, so it clears whichever comes
    // first.
    connect(preview, &QDialog::finished, this, [this] { TrendPreviewOpen = false; });
    connect(preview, &QObject::destroyed, this, [this] { TrendPreviewOpen = false; });
    preview->ShowBesideOwner();
}
