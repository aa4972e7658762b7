/*
 * Lays out the captions of a stacked set of pages as rows of tabs that wrap to the control's
 * width, with a framed QStackedWidget below them. TTabRows only measures, places and paints the
 * tabs. It changes pages through its `select` callback, which TPageControl points at
 * setCurrentIndex, and that method keeps the stack and the strip's `current` in step. Every
 * resize, and each addTab on a shown control, calls FitTabs, which gives the strip the height of
 * its rows at the new width and moves the pages at once. Page keys reach StepPage through window
 * shortcuts, with keyPressEvent as a fallback.
 */
#include "platform/pagecontrol.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>
#include <vector>

// The rows of tabs above the pages.
class TTabRows : public QWidget {
public:
    explicit TTabRows(QWidget *parent) : QWidget(parent) {
        // The strip takes focus from the Tab key, for its arrow keys, but a click does not focus
        // it.
        setFocusPolicy(Qt::TabFocus);
        // The vertical size is fixed, so the strip's height comes only from FitTabs and never from
        // the layout's sharing out of space.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Captions in page order: index i names page i of the stack, because addTab appends a page and
    // its caption together.
    std::vector<QString> captions;
    // Index of the selected tab, or -1 until the first tab is added.
    int current = -1;
    // Called with a tab index on a click or an arrow key; TPageControl sets it to its own
    // setCurrentIndex.
    std::function<void(int)> select;

    // With no captions, Rows still returns one empty row, so the count, and with it the strip's
    // height, is never below one row.
    int RowCount(int w) const { return static_cast<int>(Rows(w).size()); }
    // The height of the rows at width `w`; the page control keeps the strip at it.
    int HeightAt(int w) const { return RowCount(w) * TabHeight(); }
    // The layout is told one row; FitTabs then fixes the real height.
    QSize sizeHint() const override { return {0, TabHeight()}; }
    QSize minimumSizeHint() const override { return {0, TabHeight()}; }

    // Tab areas at width `w`, rows from top to bottom, the current tab's row last.
    std::vector<QRect> Rects(int w) const {
        // The result is indexed by tab, not by row.
        std::vector<QRect> rects(captions.size());
        std::vector<std::vector<int>> rows = Rows(w);
        // The current tab's row moves next to the pages, the others keep their order around it.
        std::size_t currentRow = rows.size() - 1;
        // If no tab is current (current is -1), the last row counts as current and no row moves.
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int i : rows[r])
                if (i == current)
                    currentRow = r;
        // Rotating keeps the rows' cyclic order: with three rows and the current tab in row 0,
        // shift is 2, so row 0 is drawn in place 2, row 1 in place 0 and row 2 in place 1.
        const std::size_t shift = rows.size() - 1 - currentRow;
        const int h = TabHeight();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::size_t drawnRow = (r + shift) % rows.size();
            int natural = 0;
            for (int i : rows[r])
                natural += TabSize(i).width();
            // Several rows fill the width; a single one keeps its tabs' own widths.
            const double stretch = rows.size() > 1 && natural > 0 ? double(w) / natural : 1.0;
            // Example: with w = 300 and tabs of 100 and 150 in a row, natural is 250 and stretch
            // is 1.2, so the first tab gets 120 and the last tab takes the rest, 180.
            int x = 0;
            for (std::size_t k = 0; k < rows[r].size(); ++k) {
                const int i = rows[r][k];
                int tw = static_cast<int>(TabSize(i).width() * stretch);
                // The last tab takes what is left, so that widths rounded down leave no gap at the
                // right edge.
                if (rows.size() > 1 && k + 1 == rows[r].size())
                    tw = w - x;
                rects[static_cast<std::size_t>(i)] = QRect(x, static_cast<int>(drawnRow) * h, tw, h);
                x += tw;
            }
        }
        return rects;
    }

    // Returns -1 when the point is on no tab, for example past the end of a single row.
    int TabAt(const QPoint &pos) const {
        const std::vector<QRect> rects = Rects(width());
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (rects[i].contains(pos))
                return static_cast<int>(i);
        return -1;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter p(this);
        const std::vector<QRect> rects = Rects(width());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (static_cast<int>(i) == current)
                continue; // drawn last, over its neighbours
            p.drawControl(QStyle::CE_TabBarTab, Option(static_cast<int>(i), rects[i]));
        }
        // The check also covers current = -1, before any tab is added.
        if (current >= 0 && current < static_cast<int>(rects.size()))
            p.drawControl(QStyle::CE_TabBarTab, Option(current, rects[static_cast<std::size_t>(current)]));
    }
    void mousePressEvent(QMouseEvent *e) override {
        const int i = TabAt(e->position().toPoint());
        if (i >= 0 && select)
            select(i);
    }
    void keyPressEvent(QKeyEvent *e) override {
        // The arrow keys stop at the first and last tab instead of going round; any other key goes
        // on to QWidget.
        const int n = static_cast<int>(captions.size());
        if (e->key() == Qt::Key_Left && current > 0 && select)
            select(current - 1);
        else if (e->key() == Qt::Key_Right && current + 1 < n && select)
            select(current + 1);
        else
            QWidget::keyPressEvent(e);
    }

private:
    // Each tab is drawn as a middle tab, and the hover and focus flags copied by initFrom are
    // cleared, so that only the current tab shows focus, and only while the strip has it.
    QStyleOptionTab Option(int i, const QRect &rect) const {
        QStyleOptionTab opt;
        opt.initFrom(this);
        opt.shape = QTabBar::RoundedNorth;
        opt.text = captions[static_cast<std::size_t>(i)];
        opt.rect = rect;
        opt.position = QStyleOptionTab::Middle;
        opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        if (i == current) {
            opt.state |= QStyle::State_Selected;
            if (hasFocus())
                opt.state |= QStyle::State_HasFocus;
        }
        return opt;
    }
    // The caption's advance and line height plus the style's tab spacing, passed through
    // sizeFromContents so that the style can add its own frame.
    QSize TabSize(int i) const {
        QStyleOptionTab opt;
        opt.initFrom(this);
        opt.shape = QTabBar::RoundedNorth;
        opt.text = captions[static_cast<std::size_t>(i)];
        const QSize text(fontMetrics().horizontalAdvance(opt.text), fontMetrics().height());
        const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, this);
        const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, this);
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &opt,
                                         QSize(text.width() + hframe, text.height() + vframe), this);
    }
    // At least a line of text plus 8 pixels, or more if any tab needs it; Rects gives every row
    // this height.
    int TabHeight() const {
        int h = fontMetrics().height() + 8;
        for (std::size_t i = 0; i < captions.size(); ++i)
            h = std::max(h, TabSize(static_cast<int>(i)).height());
        return h;
    }
    // Tabs in reading order, as many to a row as fit in `w`, then spread evenly over those rows
    // when they still fit.
    std::vector<std::vector<int>> Rows(int w) const {
        std::vector<std::vector<int>> rows(1);
        int x = 0;
        for (std::size_t i = 0; i < captions.size(); ++i) {
            const int tw = TabSize(static_cast<int>(i)).width();
            // A row always takes its first tab, so a tab wider than `w` gets a row of its own and
            // the loop still moves on.
            if (!rows.back().empty() && x + tw > w) {
                rows.emplace_back();
                x = 0;
            }
            rows.back().push_back(static_cast<int>(i));
            x += tw;
        }
        if (rows.size() < 2)
            return rows;
        // perRow is n divided by the greedy row count, rounded up: 7 tabs in greedy rows of 5 and
        // 2 give perRow 4, so the even rows hold 4 and 3 tabs.
        const std::size_t n = captions.size(), perRow = (n + rows.size() - 1) / rows.size();
        std::vector<std::vector<int>> even;
        for (std::size_t i = 0; i < n; i += perRow) {
            even.emplace_back();
            int width = 0;
            for (std::size_t k = i; k < std::min(n, i + perRow); ++k) {
                even.back().push_back(static_cast<int>(k));
                width += TabSize(static_cast<int>(k)).width();
            }
            // If any even row does not fit, the greedy rows stand.
            if (width > w)
                return rows;
        }
        // The even split can give fewer rows: 9 tabs in 4 greedy rows give perRow 3 and only 3
        // rows, and then the greedy rows are kept.
        return even.size() == rows.size() ? even : rows;
    }
};

TPageControl::TPageControl(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new TTabRows(this);
    // The strip only asks for a page; the page change and the signal happen in setCurrentIndex.
    tabs_->select = [this](int i) { setCurrentIndex(i); };
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(2, 2, 2, 2);
    stack_ = new QStackedWidget(frame);
    inner->addWidget(stack_);
    layout->addWidget(tabs_);
    // Stretch 1 gives the pages all the height that the fixed strip leaves.
    layout->addWidget(frame, 1);
    // The page keys of a tabbed window work wherever the keyboard is in the window, before any
    // control (a list would take Ctrl+PgDn as its own page key, a field's key filter drop it).
    const std::pair<QKeyCombination, int> pageKeys[] = {{Qt::CTRL | Qt::Key_Tab, 1},
                                                        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
                                                        {Qt::CTRL | Qt::Key_PageDown, 1},
                                                        {Qt::CTRL | Qt::Key_PageUp, -1}};
    for (const auto &[key, step] : pageKeys) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        // With window context, the shortcut fires whenever any widget of this window has focus.
        shortcut->setContext(Qt::WindowShortcut);
        // step is copied into the lambda, so each shortcut keeps its own 1 or -1.
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { StepPage(step); });
    }
}

void TPageControl::StepPage(int step) {
    const int n = count();
    // Adding n before the modulo keeps a step back from page 0 positive: with 4 pages, (0 - 1 + 4)
    // % 4 = 3.
    if (n > 0)
        setCurrentIndex((currentIndex() + step + n) % n);
}

int TPageControl::addTab(QWidget *page, const QString &caption) {
    const int i = stack_->addWidget(page);
    tabs_->captions.push_back(caption);
    // This matches the stack, which makes its first page current.
    if (tabs_->current < 0)
        tabs_->current = 0;
    // Before the first layout the width means nothing; the first resize fits the rows.
    if (isVisible())
        FitTabs();
    tabs_->update();
    return i;
}

int TPageControl::count() const {
    return stack_->count();
}

int TPageControl::currentIndex() const {
    return stack_->currentIndex();
}

void TPageControl::setCurrentIndex(int index) {
    // Out-of-range indexes and the page already shown are ignored, so currentChanged fires only on
    // a real change.
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    stack_->setCurrentIndex(index);
    tabs_->current = index;
    tabs_->update();
    emit currentChanged(index);
}

QWidget *TPageControl::widget(int index) const {
    return stack_->widget(index);
}

QWidget *TPageControl::currentWidget() const {
    return stack_->currentWidget();
}

QString TPageControl::tabText(int index) const {
    if (index < 0 || index >= static_cast<int>(tabs_->captions.size()))
        return QString();
    return tabs_->captions[static_cast<std::size_t>(index)];
}

int TPageControl::rowCount() const {
    // The strip spans the whole width, because the outer layout has no margins.
    return tabs_->RowCount(width());
}

void TPageControl::FitTabs() {
    const int h = tabs_->HeightAt(width());
    // Skips the layout pass when the height is already fixed at h.
    if (tabs_->height() == h && tabs_->minimumHeight() == h)
        return;
    // A fixed height sets both the minimum and the maximum to h.
    tabs_->setFixedHeight(h);
    layout()->activate(); // the pages move below the rows at once, not at the next layout pass
}

void TPageControl::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    FitTabs();
}

QRect TPageControl::tabRect(int index) const {
    const std::vector<QRect> rects = tabs_->Rects(width());
    if (index < 0 || index >= static_cast<int>(rects.size()))
        return QRect();
    // Rects are in the strip's coordinates; adding the strip's position gives the page control's
    // coordinates.
    return rects[static_cast<std::size_t>(index)].translated(tabs_->pos());
}

void TPageControl::keyPressEvent(QKeyEvent *event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int n = count();
    // Without Ctrl, or without pages, the key goes on to QWidget.
    if (ctrl && n > 0) {
        if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown) {
            StepPage(1);
            return;
        }
        // Ctrl+Shift+Tab arrives as Key_Backtab.
        if (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp) {
            StepPage(-1);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
