#pragma once
// A page control whose tabs wrap onto as many rows as the width needs, so that every page of a
// window with many pages stays in sight. The row of the current tab is drawn next to the pages.
#include <QWidget>

class QStackedWidget;
class TTabRows;

class TPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget *parent = nullptr);

    int addTab(QWidget *page, const QString &caption);
    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QWidget *widget(int index) const;
    QWidget *currentWidget() const;
    QString tabText(int index) const;
    // Rows of tabs at the present width.
    int rowCount() const;
    // The tab's area in the page control's coordinates (empty for no such tab).
    QRect tabRect(int index) const;
    // The next page (1) or the previous one (-1), going round.
    void StepPage(int step);

signals:
    void currentChanged(int index);

protected:
    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDown and Ctrl+PgUp that the pages' controls leave alone.
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Keeps the tab strip as high as its rows at the present width.
    void FitTabs();

    TTabRows *tabs_ = nullptr;
    QStackedWidget *stack_ = nullptr;
};
