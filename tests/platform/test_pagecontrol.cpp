// The page control whose tabs wrap onto rows.
#include "platform/pagecontrol.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {
// Sends only a press and no release, to the child under the point if there is one, so the tab bar
// has to act on the press alone for the click below to select.
void ClickAt(QWidget *w, QPoint at) {
    QWidget *target = w->childAt(at);
    // Mouse positions must be in the receiver's own coordinates, so a point given in the control's
    // coordinates is mapped into the child's.
    const QPoint local = target ? target->mapFrom(w, at) : at;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target ? target : w, &press);
}
} // namespace

TEST(PageControl, TabsWrapAndTheCurrentRowSitsNextToThePages) {
    TPageControl pc;
    for (int i = 0; i < 16; ++i)
        pc.addTab(new QLabel(QStringLiteral("page %1").arg(i)),
                  QStringLiteral("A%1 - A%2")
                      .arg(i * 10, 3, 10, QLatin1Char('0'))
                      .arg(i * 10 + 9, 3, 10, QLatin1Char('0')));
    pc.resize(600, 400);
    pc.show();
    EXPECT_EQ(pc.count(), 16);
    EXPECT_EQ(pc.currentIndex(), 0);
    ASSERT_GT(pc.rowCount(), 1);
    // Every tab is in sight and none overlaps another.
    for (int i = 0; i < 16; ++i) {
        const QRect r = pc.tabRect(i);
        EXPECT_TRUE(pc.rect().contains(r)) << i;
        for (int k = i + 1; k < 16; ++k)
            EXPECT_FALSE(r.intersects(pc.tabRect(k))) << i << " " << k;
    }
    // After showing, tab 0 is current and its row sits next to the pages; every other tab is at or
    // above that y, so extra rows stack upwards.
    const int bottom = pc.tabRect(0).y();
    for (int i = 1; i < 16; ++i)
        EXPECT_LE(pc.tabRect(i).y(), bottom);
    EXPECT_LE(pc.tabRect(0).bottom(), pc.widget(0)->mapTo(&pc, QPoint(0, 0)).y()) << "pages below the tabs";

    // A click selects; the clicked tab's row moves down next to the pages.
    int changed = 0;
    QObject::connect(&pc, &TPageControl::currentChanged, [&changed](int) { ++changed; });
    ClickAt(&pc, pc.tabRect(15).center());
    EXPECT_EQ(pc.currentIndex(), 15);
    EXPECT_EQ(changed, 1);
    // Tab 15 lay on a higher row; selecting it moves its whole row to the y that tab 0's row had.
    EXPECT_EQ(pc.tabRect(15).y(), bottom);
    EXPECT_TRUE(pc.widget(15)->isVisible());
    EXPECT_FALSE(pc.widget(0)->isVisible());

    // Ctrl+Tab and Ctrl+Shift+Tab go round.
    QKeyEvent next(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    // From the last tab, Ctrl+Tab wraps to index 0, and Ctrl+Shift+Tab wraps back to 15.
    QApplication::sendEvent(&pc, &next);
    EXPECT_EQ(pc.currentIndex(), 0);
    QKeyEvent prev(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&pc, &prev);
    EXPECT_EQ(pc.currentIndex(), 15);
    // An index past the last tab is ignored and leaves the current tab as it was.
    pc.setCurrentIndex(99);
    EXPECT_EQ(pc.currentIndex(), 15);

    // Wide enough, one row.
    pc.resize(3000, 400);
    // At 3000 pixels wide all sixteen titles fit, so the rows collapse to one.
    EXPECT_EQ(pc.rowCount(), 1);
}
