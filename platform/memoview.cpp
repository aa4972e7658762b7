/*
 * Implements a read-only QPlainTextEdit in which each document block is one line. marks_ holds a
 * matching record for each line: its outline mark, style index and collapsed flag. A Highlighter
 * paints each block in its line's style from the fixed kStyles table. A Gutter widget in the left
 * viewport margin draws the fold marks and passes clicks on them to SetCollapsed, and extra
 * selections carry the single temporary highlight. AddLine and Clear keep block numbers equal to
 * indices into marks_, and the accessors check indices through Valid. PrintLines draws the plain
 * line texts page by page, and PrepareDirectPrinter applies an optional process-wide setup to
 * printers opened without a dialog.
 */
#include "platform/memoview.h"
#include "platform/plaintext.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>
#include <array>

namespace {
// Plain colours for the style table. In a background slot, an invalid QColor() means no background
// of its own.
const QColor kBlack(0, 0, 0);
const QColor kMaroon(128, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGray(128, 128, 128);
const QColor kRed(255, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGreen(0, 128, 0);
const QColor kNavy(0, 0, 128);
const QColor kPurple(128, 0, 128);
const QColor kTeal(0, 128, 128);

// The fixed list the callers address by index.
const std::array<MemoStyle, TMemoView::StyleCount> kStyles = {{
    {QStringLiteral("Whitespace"), kBlack, QColor(), false},
    {QStringLiteral("String"), kMaroon, QColor(), false},
    {QStringLiteral("Comment"), kGreen, QColor(), false},
    {QStringLiteral("Number"), kNavy, QColor(), false},
    {QStringLiteral("Symbol"), kBlack, QColor(), true},
    {QStringLiteral("Identifier"), kBlack, QColor(), false},
    {QStringLiteral("Keyword"), kNavy, QColor(), true},
    {QStringLiteral("Value"), kTeal, QColor(), false},
    {QStringLiteral("Unit"), kPurple, QColor(), false},
    {QStringLiteral("Marked"), kBlack, QColor(255, 255, 128), false},
    {QStringLiteral("Error"), kRed, QColor(), true},
    {QStringLiteral("Html params"), kBlue, QColor(), true},
    {QStringLiteral("Selected"), kWhite, kNavy, false},
    {QStringLiteral("BreakPoint"), kWhite, kRed, false},
    {QStringLiteral("Found"), kBlack, QColor(128, 255, 255), false},
    {QStringLiteral("TitleLine"), kBlue, QColor(), true},
    {QStringLiteral("AdvancedPRM"), kGray, QColor(), false},
}};

// If Courier New is not installed, the TypeWriter hint and fixed pitch steer font matching toward
// another fixed-width face.
QFont CourierFont() {
    QFont f(QStringLiteral("Courier New"), 10);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

// Empty until SetDirectPrinterSetup installs a setup, so PrepareDirectPrinter changes nothing
// before then.
std::function<void(QPrinter &)> g_directSetup;
} // namespace

// ---- Line styles: each line painted in the style its mark names.
class TMemoView::Highlighter : public QSyntaxHighlighter {
public:
    Highlighter(TMemoView *memo) : QSyntaxHighlighter(memo->document()), memo_(memo) {}

protected:
    // The block number is the line index because AddLine makes exactly one block per line.
    void highlightBlock(const QString &text) override {
        const int index = currentBlock().blockNumber();
        // Blocks without a mark, and empty lines that have no characters to format, are left as
        // they are.
        if (!memo_->Valid(index) || text.isEmpty())
            return;
        // Style() turns an out-of-range index into style 0, so a bad mark cannot index past the
        // table.
        const MemoStyle &s = TMemoView::Style(memo_->marks_[static_cast<size_t>(index)].style);
        QTextCharFormat f;
        f.setForeground(s.Foreground);
        if (s.Background.isValid())
            f.setBackground(s.Background);
        if (s.Bold)
            f.setFontWeight(QFont::Bold);
        // One format covers the whole line; there is no styling within a line.
        setFormat(0, static_cast<int>(text.size()), f);
    }

private:
    TMemoView *memo_;
};

// ---- Gutter: fold marks of the group lines, a line down the items, a margin line at its edge.
class TMemoView::Gutter : public QWidget {
public:
    // The gutter keeps the plain arrow because the text area shows a pointing hand.
    explicit Gutter(TMemoView *memo) : QWidget(memo), memo_(memo) { setCursor(Qt::ArrowCursor); }

protected:
    void paintEvent(QPaintEvent *e) override { memo_->PaintGutter(e); }
    // Only the vertical position matters; GutterClicked resolves it to a line.
    void mousePressEvent(QMouseEvent *e) override { memo_->GutterClicked(e->position().toPoint().y()); }

private:
    TMemoView *memo_;
};

TMemoView::TMemoView(QWidget *parent) : QPlainTextEdit(parent) {
    setFont(CourierFont());
    // PrinterFont starts as the same monospace font, and PrintLines counts columns on the
    // assumption of a fixed pitch.
    PrinterFont = CourierFont();
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Without wrapping, each block draws as exactly one row, so each gutter mark lines up with one
    // line.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The user can select and move the caret by mouse and keyboard but cannot edit.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    viewport()->setCursor(Qt::PointingHandCursor);
    gutter_ = new Gutter(this);
    // Constructed after the gutter; it attaches to the document and formats every block added
    // later.
    highlighter_ = new Highlighter(this);
    // Reserves the strip on the left that resizeEvent gives to the gutter.
    setViewportMargins(GutterWidth(), 0, 0, 0);
    // Keeps the gutter in step with the text. A scroll (nonzero dy) moves the gutter by the same
    // pixels; any other update repaints the matching strip.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
        if (dy)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    });
}

TMemoView::~TMemoView() = default;

const MemoStyle &TMemoView::Style(int index) {
    // An index outside 0..StyleCount-1 falls back to style 0 instead of failing.
    if (index < 0 || index >= StyleCount)
        index = 0;
    return kStyles[static_cast<size_t>(index)];
}

int TMemoView::StyleIndex(const QString &name) {
    // A linear search that returns the first name matching without regard to case.
    for (int i = 0; i < StyleCount; ++i)
        if (kStyles[static_cast<size_t>(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Resets marks, highlight and caret choice together with the text, so CaretLine returns -1 until a
// line is chosen again.
void TMemoView::Clear() {
    marks_.clear();
    highlight_ = -1;
    caretChosen_ = false;
    setExtraSelections({});
    document()->clear();
}

int TMemoView::AddLine(const QString &text) {
    // The document always holds one block: the first line goes into it.
    marks_.push_back(Mark());
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // After Clear, the first AddLine writes into the existing empty block and the second opens
    // block 1, so block i stays line i.
    if (marks_.size() > 1)
        c.insertBlock();
    c.insertText(text);
    return LineCount() - 1;
}

QString TMemoView::Line(int index) const {
    return Valid(index) ? document()->findBlockByNumber(index).text() : QString();
}

QStringList TMemoView::Lines() const {
    QStringList lines;
    for (int i = 0; i < LineCount(); ++i)
        lines << Line(i);
    return lines;
}

void TMemoView::SetOutline(int index, MemoOutline mark) {
    if (!Valid(index))
        return;
    marks_[static_cast<size_t>(index)].outline = mark;
    // Only the gutter shows outline marks, so the text is not restyled.
    gutter_->update();
}

MemoOutline TMemoView::Outline(int index) const {
    return Valid(index) ? marks_[static_cast<size_t>(index)].outline : MemoOutline::None;
}

void TMemoView::SetLineStyle(int index, int style) {
    // An invalid line or style is ignored and the line keeps its old style.
    if (!Valid(index) || style < 0 || style >= StyleCount)
        return;
    marks_[static_cast<size_t>(index)].style = style;
    // Re-highlights only this one block.
    Restyle(index);
}

int TMemoView::LineStyle(int index) const {
    return Valid(index) ? marks_[static_cast<size_t>(index)].style : -1;
}

void TMemoView::Restyle(int index) {
    highlighter_->rehighlightBlock(document()->findBlockByNumber(index));
}

void TMemoView::SetHighlight(int index, int style) {
    // An invalid line or style clears any existing highlight instead of keeping it.
    if (!Valid(index) || style < 0 || style >= StyleCount) {
        ClearHighlight();
        return;
    }
    highlight_ = index;
    highlightStyle_ = style;
    UpdateHighlight();
}

void TMemoView::ClearHighlight() {
    highlight_ = -1;
    UpdateHighlight();
}

void TMemoView::UpdateHighlight() {
    QList<QTextEdit::ExtraSelection> sel;
    if (Valid(highlight_)) {
        const MemoStyle &s = Style(highlightStyle_);
        QTextEdit::ExtraSelection x;
        // The cursor sits at the block start with nothing selected; FullWidthSelection paints the
        // whole row regardless.
        x.cursor = QTextCursor(document()->findBlockByNumber(highlight_));
        x.format.setProperty(QTextFormat::FullWidthSelection, true);
        x.format.setForeground(s.Foreground);
        // A style without a background takes the palette's base colour, so the highlight still
        // covers the line's own background.
        x.format.setBackground(s.Background.isValid() ? s.Background : palette().base().color());
        sel << x;
    }
    // Replaces all extra selections; an empty list removes the highlight.
    setExtraSelections(sel);
}

int TMemoView::CaretLine() const {
    // Qt's cursor always sits somewhere, so caretChosen_ tells a line the user chose from the
    // default position at block 0.
    if (!caretChosen_ || LineCount() == 0)
        return -1;
    // Capped at the last line index.
    return std::min(textCursor().blockNumber(), LineCount() - 1);
}

void TMemoView::SetCaretLine(int index) {
    if (LineCount() == 0)
        return;
    index = std::clamp(index, 0, LineCount() - 1);
    setTextCursor(QTextCursor(document()->findBlockByNumber(index)));
    caretChosen_ = true;
}

void TMemoView::SetCollapsed(int groupLine, bool collapsed) {
    // Only group lines fold; calls on other lines or invalid indices do nothing.
    if (Outline(groupLine) != MemoOutline::Group)
        return;
    marks_[static_cast<size_t>(groupLine)].collapsed = collapsed;
    QTextBlock first = document()->findBlockByNumber(groupLine);
    QTextBlock b = first.next();
    int end = groupLine + 1;
    while (b.isValid() && Outline(end) == MemoOutline::Item) {
        b.setVisible(!collapsed);
        b = b.next();
        ++end;
    }
    // Changing visibility does not re-lay out the document on its own. Marking the range dirty,
    // from the group line to the block after the run, makes the layout drop or restore the hidden
    // rows.
    const int from = first.position();
    // When the run reaches the end of the document, the dirty range runs to its last character.
    const int to = b.isValid() ? b.position() : document()->characterCount();
    document()->markContentsDirty(from, to - from);
    viewport()->update();
    gutter_->update();
}

bool TMemoView::IsCollapsed(int groupLine) const {
    return Outline(groupLine) == MemoOutline::Group && marks_[static_cast<size_t>(groupLine)].collapsed;
}

bool TMemoView::LineVisible(int index) const {
    return Valid(index) && document()->findBlockByNumber(index).isVisible();
}

void TMemoView::SetHint(const QString &hint) {
    // Set on both the widget and its viewport, since the pointer is over the viewport whenever it
    // is over the text.
    setToolTip(PlainToolTip(hint));
    viewport()->setToolTip(PlainToolTip(hint));
}

// ---- Painting

int TMemoView::GutterWidth() const {
    // The gutter is one font height plus 6 pixels wide, which leaves room for the fold box of
    // about half the font height.
    return fontMetrics().height() + 6;
}

void TMemoView::resizeEvent(QResizeEvent *e) {
    QPlainTextEdit::resizeEvent(e);
    const QRect cr = contentsRect();
    // Covers the margin reserved in the constructor, over the full contents height on every
    // resize.
    gutter_->setGeometry(QRect(cr.left(), cr.top(), GutterWidth(), cr.height()));
}

void TMemoView::paintEvent(QPaintEvent *e) {
    // The base class paints the text first, and the separators are drawn over it.
    QPlainTextEdit::paintEvent(e);
    // Thin separators under every visible line.
    QPainter p(viewport());
    p.setPen(QColor(224, 224, 224));
    const int right = viewport()->width();
    // Walks from the first visible block, skips hidden lines and stops at the first row that
    // starts below the repainted area.
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        if (!b.isVisible())
            continue;
        const QRectF r = blockBoundingGeometry(b).translated(contentOffset());
        if (r.top() > e->rect().bottom())
            break;
        // One pixel above the row's bottom edge, so the line stays inside its own row.
        const int y = static_cast<int>(r.bottom()) - 1;
        p.drawLine(0, y, right, y);
    }
}

void TMemoView::PaintGutter(QPaintEvent *e) {
    QPainter p(gutter_);
    p.fillRect(e->rect(), QColor(240, 240, 240));
    const int w = gutter_->width();
    p.setPen(QColor(160, 160, 160));
    p.drawLine(w - 1, e->rect().top(), w - 1, e->rect().bottom()); // margin line
    // The fold box is half the font height plus one, at least 7 pixels, centred across the gutter.
    const int box = std::max(7, fontMetrics().height() / 2 + 1);
    const int cx = w / 2;
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        if (!b.isVisible())
            continue;
        const QRectF r = blockBoundingGeometry(b).translated(contentOffset());
        if (r.top() > e->rect().bottom())
            break;
        const int index = b.blockNumber();
        const int top = static_cast<int>(r.top());
        const int mid = static_cast<int>(r.center().y());
        const int bottom = static_cast<int>(r.bottom());
        p.setPen(QColor(128, 128, 128));
        // A group draws a box with a minus sign; when collapsed, a vertical bar turns it into a
        // plus.
        if (Outline(index) == MemoOutline::Group) {
            const QRect br(cx - box / 2, mid - box / 2, box, box);
            p.fillRect(br, Qt::white);
            p.drawRect(br);
            p.drawLine(br.left() + 2, mid, br.right() - 2, mid);
            if (IsCollapsed(index))
                p.drawLine(cx, br.top() + 2, cx, br.bottom() - 2);
        } else if (Outline(index) == MemoOutline::Item) {
            // The last item of a run ends its vertical line at the row's middle, forming an L.
            // Other items run the line the full height of the row. Past the final line, Outline
            // returns None, so an item on the last line also ends there.
            const bool last = Outline(index + 1) != MemoOutline::Item;
            p.drawLine(cx, top, cx, last ? mid : bottom);
            p.drawLine(cx, mid, cx + box / 2, mid);
        }
    }
}

// Finds the visible row that contains y. A click above a row, below the last one, or on a line
// that is not a group does nothing.
void TMemoView::GutterClicked(int y) {
    for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
        if (!b.isVisible())
            continue;
        const QRectF r = blockBoundingGeometry(b).translated(contentOffset());
        if (y < r.top())
            break;
        if (y < r.bottom()) {
            const int index = b.blockNumber();
            if (Outline(index) == MemoOutline::Group)
                SetCollapsed(index, !IsCollapsed(index));
            return;
        }
    }
}

// ---- Input: clicks are reported once the caret is on the clicked line.

bool TMemoView::event(QEvent *e) {
    // With PassCopyKey set, the copy shortcut override is ignored, so the view does not claim the
    // key and the window's own copy shortcut fires. Returning true keeps the base class from
    // accepting the override.
    if (PassCopyKey && e->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(e)->matches(QKeySequence::Copy)) {
        e->ignore();
        return true;
    }
    return QPlainTextEdit::event(e);
}

void TMemoView::mousePressEvent(QMouseEvent *e) {
    // The base handler moves the caret first, so the pressed line is already current when it is
    // marked as chosen.
    QPlainTextEdit::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && LineCount() > 0)
        caretChosen_ = true;
}

void TMemoView::mouseReleaseEvent(QMouseEvent *e) {
    QPlainTextEdit::mouseReleaseEvent(e);
    // Emitted on every left release, after the press has placed the caret, so handlers can read
    // CaretLine.
    if (e->button() == Qt::LeftButton)
        emit Clicked();
}

void TMemoView::mouseDoubleClickEvent(QMouseEvent *e) {
    QPlainTextEdit::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton) {
        // On an empty view, the choice is reset instead of set.
        caretChosen_ = LineCount() > 0;
        emit DoubleClicked();
    }
}

void TMemoView::keyPressEvent(QKeyEvent *e) {
    const int before = textCursor().position();
    QPlainTextEdit::keyPressEvent(e);
    if (textCursor().position() != before && LineCount() > 0)
        caretChosen_ = true;
}

// ---- Printing

TMemoView::PrintResult TMemoView::PrintLines(QPrinter &printer) {
    // Block text is unaffected by visibility, so the lines under collapsed groups are printed too.
    const QStringList lines = Lines();
    QPainter painter;
    // If the printer cannot start, the result is Failed and no progress window opens.
    if (!painter.begin(&printer))
        return PrintResult::Failed;
    painter.setFont(PrinterFont);
    // The metrics use the printer's resolution, so every pixel count here is in page pixels.
    const QFontMetrics fm(PrinterFont, &printer);
    const int lineHeight = fm.lineSpacing();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int pageHeight = page.height();
    // The printer font has a fixed pitch: a page holds a whole number of characters a line.
    const int columns = std::max(1, page.width() / std::max(1, fm.horizontalAdvance(QLatin1Char('M'))));
    // columns is the page width over the width of 'M', at least 1. A continuation keeps at least
    // 10 characters of text, or it gets no indent: 80 columns with indent 8 give continuation rows
    // of 8 spaces and 72 characters.
    const int indent = columns - PrintWrapIndent >= 10 ? PrintWrapIndent : 0;
    QProgressDialog progress(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0,
                             static_cast<int>(lines.size()), this);
    progress.setWindowTitle(QStringLiteral("Print"));
    progress.setWindowModality(Qt::WindowModal);
    // The progress window shows at once instead of after Qt's default delay.
    progress.setMinimumDuration(0);
    // The first baseline sits one ascent below the top of the printable area.
    int y = fm.ascent();
    bool ok = true;
    auto printLine = [&](const QString &text) {
        // Once a page break fails, ok stays false, but drawing still continues to the end.
        if (y + fm.descent() > pageHeight) { // the whole line must fit, descenders included
            ok = ok && printer.newPage();
            y = fm.ascent();
        }
        painter.drawText(0, y, text);
        y += lineHeight;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Progress counts source lines, not printed rows.
        progress.setValue(static_cast<int>(i));
        if (progress.wasCanceled()) {
            // Cancelling discards the whole job, not just the remaining pages.
            printer.abort();
            return PrintResult::Cancelled;
        }
        const QString &line = lines.at(i);
        // A 200-character line at 80 columns with indent 8 prints characters 0 to 79, then 80 to
        // 151, then 152 to 199. An empty line still prints as one blank row.
        printLine(line.left(columns));
        for (qsizetype at = columns; at < line.size(); at += columns - indent)
            printLine(QString(indent, QLatin1Char(' ')) + line.mid(at, columns - indent));
    }
    progress.setValue(static_cast<int>(lines.size()));
    // Printed needs both a clean end of painting and every page break to succeed.
    return painter.end() && ok ? PrintResult::Printed : PrintResult::Failed;
}

void PrepareDirectPrinter(QPrinter &printer) {
    // Without a setup, the printer is left exactly as the caller made it.
    if (g_directSetup)
        g_directSetup(printer);
}

void SetDirectPrinterSetup(std::function<void(QPrinter &)> setup) {
    // Replaces any earlier setup; an empty function removes it.
    g_directSetup = std::move(setup);
}
