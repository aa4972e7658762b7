#pragma once
// A read-only text list for long listings: one style per line from a fixed list of named styles,
// collapsible group lines with the items under them, a temporary line highlight, a gutter with
// the fold marks, thin separators between lines, and plain printing with a progress window.
#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QStringList>
#include <functional>
#include <vector>

class QPrinter;

struct MemoStyle {
    QString Name;
    QColor Foreground;
    QColor Background; // invalid: none
    bool Bold = false;
};

// A line's outline mark: a collapsible group heading, an item under the heading before it, or none.
enum class MemoOutline { None, Group, Item };

class TMemoView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemoView(QWidget *parent = nullptr);
    ~TMemoView() override;

    // The named styles, addressed by index (0..StyleCount-1).
    static constexpr int StyleCount = 17;
    static const MemoStyle &Style(int index);
    // The index of the style named `name` (compared without regard to case); -1 when none.
    static int StyleIndex(const QString &name);

    void Clear();
    // Appends a line (style 0, no outline mark) and returns its index.
    int AddLine(const QString &text);
    int LineCount() const { return static_cast<int>(marks_.size()); }
    QString Line(int index) const;
    QStringList Lines() const;

    void SetOutline(int index, MemoOutline mark);
    MemoOutline Outline(int index) const;
    void SetLineStyle(int index, int style);
    int LineStyle(int index) const;

    // One line at a time is shown in `style` over its own; -1 when none.
    void SetHighlight(int index, int style);
    void ClearHighlight();
    int HighlightedLine() const { return highlight_; }

    // The line the user put the caret on; -1 until the user (or SetCaretLine) chose one.
    int CaretLine() const;
    void SetCaretLine(int index);

    void SetCollapsed(int groupLine, bool collapsed);
    bool IsCollapsed(int groupLine) const;
    bool LineVisible(int index) const;

    void SetHint(const QString &hint);
    QString Hint() const { return toolTip(); }

    // The standard copy key goes to the window's own copy command instead of copying the selection.
    bool PassCopyKey = false;

    // Prints every line, collapsed ones included, in PrinterFont with a progress window.
    enum class PrintResult { Printed, Cancelled, Failed };
    // A line wider than the page goes on below, indented by PrintWrapIndent characters.
    PrintResult PrintLines(QPrinter &printer);
    QFont PrinterFont;
    int PrintWrapIndent = 0;

    QFont ListFont() const { return font(); }

signals:
    void Clicked();
    void DoubleClicked();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    class Gutter;
    class Highlighter;
    friend class Gutter;
    friend class Highlighter;

    struct Mark {
        MemoOutline outline = MemoOutline::None;
        int style = 0;
        bool collapsed = false;
    };
    bool Valid(int index) const { return index >= 0 && index < LineCount(); }
    void Restyle(int index);
    void UpdateHighlight();
    int GutterWidth() const;
    void PaintGutter(QPaintEvent *e);
    void GutterClicked(int y);

    std::vector<Mark> marks_;
    int highlight_ = -1;
    int highlightStyle_ = 0;
    bool caretChosen_ = false;
    Gutter *gutter_ = nullptr;
    Highlighter *highlighter_ = nullptr;
};

// Printouts that open no print dialog go to the default printer; tests send them elsewhere
// (a PDF file) by installing a setup that is applied to each such printer.
void PrepareDirectPrinter(QPrinter &printer);
void SetDirectPrinterSetup(std::function<void(QPrinter &)> setup);
