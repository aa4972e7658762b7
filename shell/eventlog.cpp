// The main window's event log: the running record of what the program did since it started.
#include "shell/eventlog.h"

#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/safesave.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "shell/menu2.h"

#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolButton>

namespace {
// The same filter serves both the save dialog and the open dialog of the log.
const QString EventLogFilter = QStringLiteral("Information Center Contents (*.INF)");
// Every saved log ends with exactly this suffix. The comparison against it in SaveEventLogClick is
// case sensitive, so a name ending in ".inf" also gets the warning and the upper-case suffix.
const QString EventLogExtension = QStringLiteral(".INF");

// Builds a flat tool button for the log's caption row. The object name is taken from the given
// Latin-1 text, and the hint becomes the button's tool tip.
QToolButton *CaptionButton(QWidget *parent, const char *name, const QString &text, const QString &hint) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}
} // namespace

// Builds the bottom dock that holds the log: a caption row of five command buttons in place of the
// title bar, with the read-only text below it. It also builds a separate Event Log button,
// parented to the window, that toggles the dock. It must run before AddToEventLog or
// EventLogLines, since both use InfoCenter.
void TMainForm::CreateEventLogPanel() {
    InfoC = new QDockWidget(this);
    InfoC->setObjectName(QStringLiteral("InfoC"));
    // With no features the dock cannot be closed, floated or moved by the user, so whether it is
    // seen is left to ApplyEventLogVisibility.
    InfoC->setFeatures(QDockWidget::NoDockWidgetFeatures);
    InfoC->setAllowedAreas(Qt::BottomDockWidgetArea);

    auto *caption = new QWidget(InfoC);
    auto *bar = new QHBoxLayout(caption);
    bar->setContentsMargins(4, 1, 4, 1);
    bar->addWidget(new QLabel(QStringLiteral("Event Log"), caption));
    bar->addStretch();
    SpeedButton3 = CaptionButton(caption, "SpeedButton3", QStringLiteral("Print"),
                                 QStringLiteral("Print event log contents"));
    SpeedButton2 = CaptionButton(caption, "SpeedButton2", QStringLiteral("Copy"),
                                 QStringLiteral("Copy event log contents to Windows clipboard"));
    SpeedButton1 = CaptionButton(caption, "SpeedButton1", QStringLiteral("Open"),
                                 QStringLiteral("Open previously saved event log"));
    SpeedButton4 =
        CaptionButton(caption, "SpeedButton4", QStringLiteral("Save"), QStringLiteral("Save event log"));
    SpeedButton5 =
        CaptionButton(caption, "SpeedButton5", QStringLiteral("Clear"), QStringLiteral("Clear event log"));
    // The buttons sit after the stretch, so they are pushed to the right edge, in this order:
    // Print, Copy, Open, Save, Clear.
    for (QToolButton *b : {SpeedButton3, SpeedButton2, SpeedButton1, SpeedButton4, SpeedButton5})
        bar->addWidget(b);
    connect(SpeedButton3, &QToolButton::clicked, this, &TMainForm::PrinterSetup1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::OpenEventLogClick);
    connect(SpeedButton4, &QToolButton::clicked, this, &TMainForm::SaveEventLogClick);
    connect(SpeedButton5, &QToolButton::clicked, this, &TMainForm::ClearInfoClick);
    // Setting a title bar widget replaces the dock's own title and buttons with the caption row.
    InfoC->setTitleBarWidget(caption);

    // Read-only: typed keys are dropped, scrolling and selecting still work.
    InfoCenter = new QPlainTextEdit(InfoC);
    InfoCenter->setObjectName(QStringLiteral("InfoCenter"));
    InfoCenter->setReadOnly(true);
    InfoCenter->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    InfoCenter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, each entry stays on one screen line and long entries scroll sideways.
    InfoCenter->setLineWrapMode(QPlainTextEdit::NoWrap);
    InfoC->setWidget(InfoCenter);
    // The fixed height of 112 pixels means the dock cannot be resized from the main window.
    InfoC->setFixedHeight(112);
    addDockWidget(Qt::BottomDockWidgetArea, InfoC);

    ShowEventLog = CaptionButton(this, "ShowEventLog", QStringLiteral("Event Log"), QString());
    connect(ShowEventLog, &QToolButton::clicked, this, &TMainForm::ShowEventLogClick);
    // When the panel is built, the dock's first visibility follows OptShowEventLog as it stands at
    // that moment.
    ApplyEventLogVisibility();
}

// Each call adds a new paragraph of the form "<time stamp> > text". A text that contains line
// breaks becomes several lines, and only the first of them carries the stamp.
void TMainForm::AddToEventLog(const QString &text) {
    InfoCenter->appendPlainText(EventLogTimeStamp(QDateTime::currentDateTime()) + QStringLiteral(" > ") +
                                text);
}

// Returns the log as one string per text block, which is what saving and printing use.
QStringList TMainForm::EventLogLines() const {
    QStringList lines;
    const QTextDocument *doc = InfoCenter->document();
    // An empty document still holds one empty block. Returning no lines here lets printing tell an
    // empty log apart and warn instead of printing.
    if (doc->isEmpty())
        return lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

void TMainForm::ApplyEventLogVisibility() {
    InfoC->setVisible(OptShowEventLog);
    ShowEventLog->setToolTip(OptShowEventLog ? QStringLiteral("Hide event log")
                                             : QStringLiteral("Show event log"));
}

void TMainForm::ShowEventLogClick() {
    // The new state is written under section PRG, value L11, as "1" or "0". It is flushed before
    // the dock is shown or hidden.
    OptShowEventLog = !OptShowEventLog;
    SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    store.WriteString(QStringLiteral("PRG"), QStringLiteral("L11"),
                      OptShowEventLog ? QStringLiteral("1") : QStringLiteral("0"));
    FlushSettings(store, QStringLiteral("program setup"));
    ApplyEventLogVisibility();
    update();
}

// After a clear the log is never empty, because the welcome line is added with a time stamp like
// any other entry.
void TMainForm::ClearInfoClick() {
    InfoCenter->clear();
    AddToEventLog(QStringLiteral("Welcome to K7 Link Software"));
}

// QPlainTextEdit::copy puts only the selected text on the clipboard; with nothing selected,
// nothing is copied.
void TMainForm::SpeedButton2Click() {
    InfoCenter->copy();
}

void TMainForm::SaveEventLogClick() {
    if (TransferBusy)
        return;
    // The dialog proposes the current program file name, else the project name, else a default
    // name. Whatever extension the user types is put right below.
    const QString proposed = !CurrentFileName.isEmpty() ? CurrentFileName
                             : !ProjectName.isEmpty()   ? ProjectName
                                                        : QStringLiteral("K7PROJECT.INF");
    QString name = Messages().SaveFileName(QStringLiteral("Save Information Center Contents"), proposed,
                                           EventLogFilter, QString());
    if (name.isEmpty())
        return;
    // A dot counts as an extension only if it lies in the file name part. For example,
    // "C:/logs/run.txt" warns and becomes "C:/logs/run.INF". In "C:/my.dir/run" the last dot is
    // before the name, so it simply becomes "C:/my.dir/run.INF".
    const int nameStart = int(name.lastIndexOf(QLatin1Char('/'))) + 1;
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot >= nameStart) {
        if (name.mid(dot) != EventLogExtension)
            ShowWarning(QStringLiteral("The Extension specified does not match the event file extension, the "
                                       "program will automatically update the specified extension to the "
                                       "correct extension."));
        name.truncate(dot);
    }
    name += EventLogExtension;
    // An existing file is replaced only on Yes. The two lines of the question are joined by a
    // carriage return.
    if (QFileInfo::exists(name) && MessageDlg(name + QStringLiteral(" already exists!") + QLatin1Char('\r') +
                                                  QStringLiteral("Do you want to replace it?"),
                                              MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return;

    // Each line is encoded as Windows-1252 and ends with CR LF, the last line included.
    // OpenEventLogClick undoes exactly this.
    QByteArray bytes;
    for (const QString &line : EventLogLines())
        bytes += EncodeWindows1252(line) + "\r\n";
    if (!SaveFileSafely(name, bytes))
        ShowError(QStringLiteral("Error while saving event log!"));
}

void TMainForm::OpenEventLogClick() {
    if (TransferBusy)
        return;
    const QString name = Messages().OpenFileName(QStringLiteral("Open Information Center Contents"),
                                                 QStringLiteral("*.INF"), EventLogFilter);
    if (name.isEmpty())
        return;
    QFile file;
    // A failure to open and a failed read show the same error, and both leave the log untouched.
    if (!OpenRegularFile(file, name)) {
        ShowError(QStringLiteral("Error while opening event log!"));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ShowError(QStringLiteral("Error while opening event log!"));
        return;
    }
    QString text = DecodeWindows1252(bytes);
    // Lines come back as they were saved: CR LF becomes LF, and the one line break after the last
    // line is dropped so that setPlainText adds no empty block at the end. For example,
    // "a\r\nb\r\n" becomes "a\nb", which is two blocks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // The opened file replaces the whole log, and no time-stamped entry records the open.
    InfoCenter->setPlainText(text);
}

void TMainForm::PrinterSetup1Click() {
    if (!PrinterReadyForPrinting())
        return;
    QPrinter printer;
    if (!PrintDialogFor(printer, QStringLiteral("Event Log")))
        return;
    // The lines are read after the print dialog, so an empty log is reported only once the user
    // has chosen to print.
    const QStringList lines = EventLogLines();
    if (lines.isEmpty()) {
        ShowWarning(QStringLiteral("No information Present!"));
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowError(QStringLiteral("An error occurred during printing!"));
        return;
    }
    QFont font(QStringLiteral("Courier"), 10);
    font.setStyleHint(QFont::Courier);
    font.setFixedPitch(true);
    painter.setFont(font);
    // The metrics are taken for the printer, so line height, ascent and descent are in the same
    // device pixels as the page height below.
    const QFontMetrics fm(font, &printer);
    const int lineHeight = fm.lineSpacing();
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    // y is the baseline of the next line, so the first line sits one ascent below the top of the
    // page.
    int y = fm.ascent();
    bool ok = true;
    // Example with ascent 40, descent 10, line spacing 50 and a 1000-pixel page: baselines run 40,
    // 90, up to 990 (990 + 10 is not above 1000). The next line, at 1040, starts a new page with
    // its baseline back at 40.
    auto printLine = [&](const QString &line) {
        if (y + fm.descent() > pageHeight) { // the whole line must fit, descenders included
            // Once a page break fails, no further break is asked for, and the error is reported
            // after painting ends.
            ok = ok && printer.newPage();
            y = fm.ascent();
        }
        painter.drawText(0, y, line);
        y += lineHeight;
    };
    for (const QString &line : lines)
        printLine(line);
    // After the log come an empty line and a signature line, and both follow the same page breaks.
    printLine(QString());
    printLine(QStringLiteral("K7 Link Software - ORVI"));
    // painter.end() is evaluated first, so it is called even when a page break has already failed.
    if (!painter.end() || !ok)
        ShowError(QStringLiteral("An error occurred during printing!"));
}
