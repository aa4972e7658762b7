// Where the keypad goes beside a live window: on a screen too narrow for both side by side it
// covers none of the owner's menus, buttons or other controls, a click on them reaches them, and
// it never maps under the pointer. Run once more on a 1366 x 768 screen (see tests/CMakeLists.txt).
#include "panels/keypadplace.h"
#include "panels/monitor.h"
#include "panels/status.h"
#include "tests/panels/keypad_fixture.h"
#include "tests/support/test_line.h"

#include <QAbstractButton>
#include <QCursor>
#include <QMenuBar>
#include <QScreen>

namespace {

bool CoversAny(const QRect &r, const std::vector<QRect> &rects) {
    return std::any_of(rects.begin(), rects.end(), [&](const QRect &c) { return r.intersects(c); });
}

TEST(KeypadPlace, FindsASpotClearOfTheOwnersControlsAndThePointer) {
    const QRect screen(0, 0, 1366, 768);
    const QSize keypad(626, 466);
    // A live window as wide as the monitor panel: its title bar, menu and tool bar (Start, Stop,
    // Print, Keypad) across the top, meter lists down the left, buttons along the bottom.
    const QRect owner(0, 0, 1006, 736);
    const std::vector<QRect> bars = {QRect(0, 0, 1006, 30), QRect(3, 30, 1000, 22), QRect(3, 52, 1000, 36)};
    const QPoint keypadButton(286, 70);
    std::vector<QRect> others;
    for (int i = 0; i < 3; ++i)
        others.push_back(QRect(700 + 100 * i, 690, 90, 30));
    for (int i = 0; i < 4; ++i)
        others.push_back(QRect(10, 110 + 140 * i, 230, 24));
    for (const QPoint pointer : {keypadButton, QPoint(900, 400), QPoint(1200, 300)}) {
        SCOPED_TRACE(testing::Message() << "pointer at " << pointer.x() << "," << pointer.y());
        const KeypadSpot spot = PlaceKeypad(screen, keypad, owner, bars, others, pointer);
        const QRect r(spot.topLeft, keypad);
        EXPECT_TRUE(screen.contains(r)) << r.x() << "," << r.y();
        EXPECT_FALSE(CoversAny(r, bars));
        EXPECT_FALSE(CoversAny(r, others));
        EXPECT_FALSE(r.adjusted(-4, -4, 4, 4).contains(pointer)) << "never under the pointer";
        EXPECT_TRUE(spot.keepAbove);
        EXPECT_FALSE(spot.coversControls);
    }

    // Buttons everywhere below the bars: never the bars, as few others as it can, not kept above.
    std::vector<QRect> everywhere;
    for (int y = 100; y < 768; y += 100)
        for (int x = 0; x < 1366; x += 100)
            everywhere.push_back(QRect(x, y, 40, 40));
    const KeypadSpot crowded =
        PlaceKeypad(screen, keypad, QRect(0, 0, 1366, 768), bars, everywhere, keypadButton);
    EXPECT_FALSE(CoversAny(QRect(crowded.topLeft, keypad), bars));
    EXPECT_FALSE(QRect(crowded.topLeft, keypad).contains(keypadButton));
    EXPECT_TRUE(crowded.coversControls);
    EXPECT_FALSE(crowded.keepAbove);

    // With room beside the owner, beside it.
    const KeypadSpot roomy = PlaceKeypad(screen, keypad, QRect(0, 0, 600, 500), {}, {}, QPoint(100, 100));
    EXPECT_EQ(roomy.topLeft, QPoint(600, 0));
}

// The real live windows of this layer, as the user meets them.
class KeypadBesideLiveWindow : public KeypadTest {
protected:
    void Check(QWidget &owner, bool expectCovers) {
        const QRect area = owner.screen()->availableGeometry();
        owner.move(area.topLeft());
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
        if (!area.contains(owner.frameGeometry()))
            GTEST_SKIP()
                << "the window does not fit this screen; the 1366 x 768 run places the keypad beside it";
        std::vector<QRect> controls, inputs;
        KeypadObstacles(owner, controls, inputs);
        std::vector<QAbstractButton *> buttons;
        for (QAbstractButton *b : owner.findChildren<QAbstractButton *>())
            if (b->isVisibleTo(&owner) && b->window() == &owner)
                buttons.push_back(b);
        ASSERT_FALSE(buttons.empty());
        // The user has just clicked the owner's Keypad command, on its tool bar.
        const auto keypadCommand = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton *b) {
            return b->text().contains(QStringLiteral("Keypad"));
        });
        ASSERT_NE(keypadCommand, buttons.end());
        const QPoint pointer = (*keypadCommand)->mapToGlobal((*keypadCommand)->rect().center());
        QCursor::setPos(pointer);
        keypad->ShowBeside(&owner, true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(keypad.get()));
        const QRect kp = keypad->frameGeometry();
        SCOPED_TRACE(QStringLiteral("screen %1x%2, owner %3x%4, keypad at %5,%6 %7x%8")
                         .arg(area.width())
                         .arg(area.height())
                         .arg(owner.frameGeometry().width())
                         .arg(owner.frameGeometry().height())
                         .arg(kp.x())
                         .arg(kp.y())
                         .arg(kp.width())
                         .arg(kp.height())
                         .toStdString());
        EXPECT_TRUE(area.contains(kp));
        EXPECT_FALSE(kp.contains(QCursor::pos())) << "not under the pointer";
        // Never its title bar, menus and tool bars (Start, Stop, Print, Keypad); of its other
        // controls none when there is room, and over any it is not kept above them, so a click
        // on the window brings them back.
        EXPECT_FALSE(CoversAny(kp, controls));
        const QMenuBar *menus = owner.findChild<QMenuBar *>();
        ASSERT_NE(menus, nullptr);
        EXPECT_FALSE(kp.intersects(QRect(menus->mapToGlobal(QPoint(0, 0)), menus->size()))) << "its menus";
        bool covers = CoversAny(kp, inputs);
        for (QAbstractButton *b : buttons) {
            const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
            if (kp.intersects(r)) {
                covers = true;
                continue;
            }
            EXPECT_EQ(QApplication::widgetAt(r.center()), b) << "a click reaches " << b->text().toStdString();
        }
        EXPECT_EQ(keypad->KeptAbove(), !covers);
        EXPECT_EQ(covers, expectCovers);
        keypad->close();
        owner.close();
    }
};

TEST_F(KeypadBesideLiveWindow, MonitorPanel) {
    CommOnline = false;
    TMoni monitor(TestLine());
    // Controls from edge to edge: the keypad lies over as few as it can.
    Check(monitor, true);
}

TEST_F(KeypadBesideLiveWindow, StatusWindow) {
    CommOnline = false;
    TStatFault status(TestLine());
    Check(status, false);
}

} // namespace
