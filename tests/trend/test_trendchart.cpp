// The trend window's chart during a run against the simulated drive: every picture it keeps on
// screen is the one a chart of the same recording, looks and view draws whole.
#include "platform/stripchart.h"
#include "tests/support/chart_whole.h"
#include "tests/trend/trend_fixture.h"
#include "trend/oscil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QSlider>
#include <QTest>

namespace {

// Combo items (0-based) of the catalogue and the registers behind them.
constexpr int ItemDcBus = 4, ItemCurrent = 5, ItemPidFeedback = 7;
constexpr int RegDcBusVoltage = 294, RegOutputCurrentReg = 295, RegPidFeedbackReg = 298;

class TrendChart : public TrendWindowTest {
protected:
    void SetUp() override {
        TrendWindowTest::SetUp();
        w->Start1->setEnabled(true); // the window's show does this once it is built
    }
    // How many pixels of the chart's picture differ from the one drawn whole.
    int ApartFromWhole() {
        StripChart &live = *w->OSC1;
        const QImage along = live.grab().toImage();
        StripChart whole;
        LookAlike(whole, live);
        const QImage drawn = whole.grab().toImage();
        if (along == drawn)
            return 0;
        int n = 0;
        for (int y = 0; y < along.height(); ++y)
            for (int x = 0; x < along.width(); ++x)
                n += along.pixel(x, y) != drawn.pixel(x, y);
        return n;
    }
};

} // namespace

TEST_F(TrendChart, EveryPictureOfARunEqualsOneDrawnWhole) {
    // Triangles at their own paces, crossing the grid lines on their way; a view of a second,
    // which the run passes and then moves along.
    sim.AddRamp({RegDcBusVoltage, 0, 110, 700});
    sim.AddRamp({RegOutputCurrentReg, 0, 1000, 1100});
    sim.AddRamp({RegPidFeedbackReg, 0, 1000, 500});
    w->RealVal->setChecked(true);
    Choose(1, ItemDcBus);
    Choose(2, ItemCurrent);
    Choose(3, ItemPidFeedback);
    w->TimeBase->setCurrentIndex(0);
    w->PKNOB->setValue(10);
    ASSERT_NEAR((w->OSC1->XMax() - w->OSC1->XMin()) / SecondInDays, 1, 0.01);
    w->StartBClick();
    ASSERT_TRUE(WaitSweeps(1));
    const double start = w->Buffer()->PointTime(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->OSC1->XMin() > start; }, 10000)) << "the view moves";
    int pictures = 0, differ = 0;
    for (; pictures < 28; ++pictures) {
        QTest::qWait(60);
        const int apart = ApartFromWhole();
        differ += apart > 0;
        EXPECT_EQ(apart, 0) << "picture " << pictures + 1 << " at " << w->Buffer()->PointCount() << " points";
    }
    w->StopBClick();
    EXPECT_EQ(differ, 0) << "of " << pictures << " pictures";
    EXPECT_GT(w->Buffer()->PointCount(), 28) << "the run plotted";
}
