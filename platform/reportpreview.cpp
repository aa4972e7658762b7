/*
 * Shows a report's pages in a print-preview dialog with zoom, page, Print and Save controls, or as
 * a free window kept above its owner. The constructor builds a tool bar over a
 * QPrintPreviewWidget, which asks for the pages whenever it needs them and gets them painted by
 * PaintReportPages on a PDF-format printer. ShowBesideOwner filters the owner's widget and native
 * window, and eventFilter answers the owner's clicks and activations by raising the preview again
 * once the window manager has restacked. SaveBClick chooses the export format from the typed
 * extension; only a ReportLayout is offered the text formats.
 */
#include "platform/reportpreview.h"

#include "platform/messages.h"
#include "platform/plaintext.h"
#include "platform/reportexport.h"
#include "platform/system.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// The parent owns the button; auto-raise draws it flat until the pointer is over it.
QToolButton *Button(QWidget *parent, const char *name, const QString &text, const QString &hint) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}
} // namespace

TReportPreview::TReportPreview(const ReportPages &layout, const QString &caption, QWidget *parent)
    : QDialog(parent), layout_(layout),
      previewPrinter_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(caption);
    resize(900, 1000);
    previewPrinter_->setOutputFormat(QPrinter::PdfFormat); // a preview needs no print system
    // Letter, portrait, with no margins and full-page painting, so each report page fills the
    // previewed sheet.
    previewPrinter_->setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    previewPrinter_->setFullPage(true);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    PrintB = Button(this, "PrintB", QStringLiteral("&Print"), QStringLiteral("Print report"));
    SaveB = Button(this, "SaveB", QStringLiteral("&Save"), QStringLiteral("Save report to a file"));
    auto *fit = Button(this, "ZoomFit", QStringLiteral("Whole page"), QStringLiteral("Zoom to fit"));
    auto *width =
        Button(this, "ZoomWidth", QStringLiteral("Page width"), QStringLiteral("Zoom to page width"));
    auto *zoomIn = Button(this, "ZoomIn", QStringLiteral("+"), QStringLiteral("Zoom in"));
    auto *zoomOut = Button(this, "ZoomOut", QStringLiteral("-"), QStringLiteral("Zoom out"));
    auto *first = Button(this, "FirstPage", QStringLiteral("|<"), QStringLiteral("First page"));
    auto *prev = Button(this, "PrevPage", QStringLiteral("<"), QStringLiteral("Previous page"));
    auto *next = Button(this, "NextPage", QStringLiteral(">"), QStringLiteral("Next page"));
    auto *last = Button(this, "LastPage", QStringLiteral(">|"), QStringLiteral("Last page"));
    PageLabel = PlainLabel(new QLabel(this));
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    CloseB = Button(this, "CloseB", QStringLiteral("&Close"), QStringLiteral("Close preview"));
    // The page label sits between the back and forward buttons; Close goes after the stretch, at
    // the right edge.
    for (QWidget *w : std::initializer_list<QWidget *>{PrintB, SaveB, fit, width, zoomIn, zoomOut, first,
                                                       prev, PageLabel, next, last})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(CloseB);

    Preview = new QPrintPreviewWidget(previewPrinter_.get(), this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    Preview->setZoomMode(QPrintPreviewWidget::FitInView);
    // The widget repaints from layout_ each time it regenerates, so the pages must live as long as
    // the dialog; the owning constructor is there for that.
    connect(Preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter *printer) { PaintReportPages(layout_, *printer); });
    connect(Preview, &QPrintPreviewWidget::previewChanged, this, &TReportPreview::UpdatePageLabel);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addLayout(bar);
    box->addWidget(Preview, 1);

    connect(PrintB, &QToolButton::clicked, this, &TReportPreview::PrintBClick);
    connect(SaveB, &QToolButton::clicked, this, &TReportPreview::SaveBClick);
    connect(CloseB, &QToolButton::clicked, this, &QDialog::accept);
    connect(fit, &QToolButton::clicked, Preview, &QPrintPreviewWidget::fitInView);
    connect(width, &QToolButton::clicked, Preview, &QPrintPreviewWidget::fitToWidth);
    connect(zoomIn, &QToolButton::clicked, Preview, [this] { Preview->zoomIn(); });
    connect(zoomOut, &QToolButton::clicked, Preview, [this] { Preview->zoomOut(); });
    // Pages are numbered from 1; each page button refreshes the label itself after moving.
    connect(first, &QToolButton::clicked, this, [this] {
        Preview->setCurrentPage(1);
        UpdatePageLabel();
    });
    connect(prev, &QToolButton::clicked, this, [this] {
        Preview->setCurrentPage(Preview->currentPage() - 1);
        UpdatePageLabel();
    });
    connect(next, &QToolButton::clicked, this, [this] {
        Preview->setCurrentPage(Preview->currentPage() + 1);
        UpdatePageLabel();
    });
    connect(last, &QToolButton::clicked, this, [this] {
        Preview->setCurrentPage(Preview->pageCount());
        UpdatePageLabel();
    });
    // Generates the pages now, so that the first label has a real page count.
    Preview->updatePreview();
    UpdatePageLabel();
    // The 900 by 1000 starting size shrinks here on a smaller screen.
    FitToScreen();
}

TReportPreview::TReportPreview(std::unique_ptr<const ReportPages> pages, const QString &caption,
                               QWidget *parent)
    : TReportPreview(*pages, caption, parent) {
    // The delegating constructor has already bound layout_ to *pages; moving the unique_ptr moves
    // only the pointer, not the pages.
    owned_ = std::move(pages); // the pages stay where they are: layout_ still names them
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::ShowBesideOwner() {
    // Qt::Window makes it a top-level window while it keeps its parent; WA_DeleteOnClose frees it
    // when it is closed.
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner) {
        owner->installEventFilter(this);
        // winId creates the native window, so windowHandle is not null when the transient parent
        // is set.
        winId();
        if (windowHandle())
            windowHandle()->setTransientParent(owner->windowHandle());
        // The owner's own window sees every click on it, whichever of its controls takes it.
        if (QWindow *ownerWindow = owner->windowHandle()) {
            ownerWindow->installEventFilter(this);
            ownerWindow_ = ownerWindow;
        }
    }
    // Fitted again now that it is a top-level window.
    FitToScreen();
    show();
    raise();
}

void TReportPreview::FitToScreen() {
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        return;
    // The frame the window manager puts around it takes some room as well.
    const QRect room = screen->availableGeometry().adjusted(0, 0, -8, -32);
    resize(std::min(width(), room.width()), std::min(height(), room.height()));
    QRect frame = geometry();
    // After the resize the window is no bigger than the room, so pulling its right and bottom
    // edges in and then its left and top edges out leaves it wholly inside.
    if (!room.contains(frame)) {
        frame.moveRight(std::min(frame.right(), room.right()));
        frame.moveBottom(std::min(frame.bottom(), room.bottom()));
        frame.moveLeft(std::max(frame.left(), room.left()));
        frame.moveTop(std::max(frame.top(), room.top()));
        move(frame.topLeft());
    }
}

void TReportPreview::RaiseOverOwner() {
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    // The preview is raised only while it is shown and either no modal widget is up or the owner
    // itself is that widget.
    QWidget *modal = QApplication::activeModalWidget();
    // Never over a prompt that is up.
    if (owner && isVisible() && (!modal || modal == owner))
        raise();
}

bool TReportPreview::eventFilter(QObject *watched, QEvent *event) {
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    // ownerWindow_ is a QPointer, so it reads null once the owner's native window is gone.
    const bool fromOwner = owner && (watched == owner || (ownerWindow_ && watched == ownerWindow_.data()));
    if (fromOwner && isVisible() &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::MouseButtonPress)) {
        // The window manager puts the owner above its other windows when it is clicked or
        // activated, even when it is active already: after its restacking, this one goes back
        // over the owner.
        QTimer::singleShot(0, this, &TReportPreview::RaiseOverOwner);
        QTimer::singleShot(RestackMs, this, &TReportPreview::RaiseOverOwner);
    }
    // The event is only watched: it still goes on to the owner.
    return QDialog::eventFilter(watched, event);
}

void TReportPreview::UpdatePageLabel() {
    PageLabel->setText(
        QStringLiteral(" Page %1 of %2 ").arg(Preview->currentPage()).arg(Preview->pageCount()));
}

void TReportPreview::PrintBClick() {
    // Reset first, so that a press that finds no printer or is cancelled reads as not printed.
    printed_ = false;
    if (!PrinterInstalled()) {
        ShowMessage(QStringLiteral("An error occurred during printing of the report!") + QLatin1Char('\r') +
                    QStringLiteral("Your default printer might not be available at this time.") +
                    QLatin1Char('\r') +
                    QStringLiteral("Please install or select another printer inside the control panel."));
        return;
    }
    QPrinter &printer = ApplicationPrinter();
    // When ChoosePrintTarget returns false, nothing is printed and no message is shown.
    if (!ChoosePrintTarget(printer, windowTitle()))
        return;
    printed_ = PaintReportPages(layout_, printer);
    if (!printed_)
        ShowError(QStringLiteral("An error occurred during printing of the report!"));
}

namespace {
// The formats the preview saves in (plain text is left to the overview's own export).
struct SaveFormat {
    // The export written when this entry is chosen.
    ReportFormat format;
    // The save dialog's filter for this format, in file-dialog syntax.
    const char *filter;
    QStringList extensions; // the first is written when the name has none
};
// Built once; PDF comes first and is a page format, so it heads the offered list for every kind of
// pages.
const std::vector<SaveFormat> &SaveFormats() {
    static const std::vector<SaveFormat> formats = {
        {ReportFormat::Pdf, "PDF Files (*.PDF *.pdf)", {QStringLiteral(".PDF")}},
        {ReportFormat::Html,
         "HTML Files (*.HTM *.htm *.HTML *.html)",
         {QStringLiteral(".HTM"), QStringLiteral(".HTML")}},
        {ReportFormat::Xhtml, "XHTML Files (*.XHTML *.xhtml)", {QStringLiteral(".XHTML")}},
        {ReportFormat::Rtf, "RTF Files (*.RTF *.rtf)", {QStringLiteral(".RTF")}},
        {ReportFormat::Xls, "XLS Files (*.XLS *.xls)", {QStringLiteral(".XLS")}},
        {ReportFormat::Gif, "GIF Files (*.GIF *.gif)", {QStringLiteral(".GIF")}},
        {ReportFormat::Jpeg,
         "JPEG Files (*.JPG *.jpg *.JPEG *.jpeg)",
         {QStringLiteral(".JPG"), QStringLiteral(".JPEG")}},
        {ReportFormat::Bmp, "Bitmap Files (*.BMP *.bmp)", {QStringLiteral(".BMP")}},
        {ReportFormat::Emf, "Enhanced Meta Files (*.EMF *.emf)", {QStringLiteral(".EMF")}},
        {ReportFormat::Wmf, "Windows Meta Files (*.WMF *.wmf)", {QStringLiteral(".WMF")}},
    };
    return formats;
}
} // namespace

void TReportPreview::SaveBClick() {
    // Only a ReportLayout carries the rows that the text formats write; any other pages are
    // offered the page formats only.
    const auto *list = dynamic_cast<const ReportLayout *>(&layout_);
    std::vector<const SaveFormat *> offered;
    for (const SaveFormat &f : SaveFormats())
        if (list || IsPageFormat(f.format))
            offered.push_back(&f);
    QStringList filters;
    for (const SaveFormat *f : offered)
        filters << QString::fromLatin1(f->filter);
    QString name = Messages().SaveFileName(QStringLiteral("Save Report"), QString(),
                                           filters.join(QStringLiteral(";;")), QString());
    if (name.isEmpty())
        return;
    const SaveFormat *chosen = nullptr;
    // For "/tmp/a.b/report", nameStart is 9 and the last dot is at 6, so typed stays empty: a dot
    // in a folder name is not an extension.
    const int nameStart = int(name.lastIndexOf(QLatin1Char('/'))) + 1;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QString typed = dot >= nameStart ? name.mid(dot).toUpper() : QString();
    // No extension is listed under two formats, so at most one entry matches.
    for (const SaveFormat *f : offered)
        if (f->extensions.contains(typed))
            chosen = f;
    // An empty or unknown extension falls back to PDF and gets ".PDF" appended, so "notes.txt"
    // becomes "notes.txt.PDF".
    if (!chosen) {
        chosen = offered.front();
        name += chosen->extensions.front();
    }
    // Checked after the extension is appended, so the prompt names the file that will actually be
    // written; any answer but Yes cancels the save.
    if (QFileInfo::exists(name) && MessageDlg(name + QStringLiteral(" already exists!") + QLatin1Char('\r') +
                                                  QStringLiteral("Do you want to replace it?"),
                                              MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // No error string is asked for here, so a failure shows only the general message.
    const bool saved =
        list ? ExportReport(*list, chosen->format, name) : ExportReportPages(layout_, chosen->format, name);
    if (!saved)
        ShowError(QStringLiteral("An error occurred saving the report!"));
}
