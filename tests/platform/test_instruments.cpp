/*
 * Drives the instrument widgets (gauges, sliding scale, digital displays, LED bar, LEDs, knob and
 * switch) through their setters, then checks both the values they report back and the pixels that
 * grab() renders. Pixel checks sample at points taken from the widgets' own geometry helpers, such
 * as PointAt, YAt, Track and SegmentRect, so they follow the layout instead of fixed coordinates.
 * Near compares colours channel by channel within a tolerance, so antialiased edges still match.
 * ShowSettled and the event pumping let paint counts and timer-driven blinking be observed in
 * order.
 */
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/knobs.h"
#include "tests/platform/widget_events.h"

#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Each channel may differ by up to tol, 40 by default; alpha is not compared. An antialiased pixel
// near a pointer or segment edge therefore still matches.
bool Near(QColor a, QColor b, int tol = 40) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// toPoint rounds the geometry helper's fractional point to the nearest pixel.
QColor PixelAt(const QImage &img, QPointF p) {
    return img.pixelColor(p.toPoint());
}

// A widget shown offscreen with its pending paints done, so that paint counts mean something.
template <typename W> void ShowSettled(W &w, QSize size) {
    w.resize(size);
    w.show();
    // The pump lets the first paints happen, so a PaintCount read afterwards is a stable baseline.
    Pump(30);
}

} // namespace

// WinColor reads the integer as 0x00BBGGRR, with red in the low byte and blue in the high byte.
// For example, 0x00FFFF gives red 255, green 255 and blue 0. ToWinColor(128, 0, 128) is 128 +
// 128·65536 = 8388736.
TEST(WinColour, BlueInTheHighByte) {
    EXPECT_EQ(WinColor(0x008000), QColor(0, 128, 0));
    EXPECT_EQ(WinColor(0x00FFFF), QColor(255, 255, 0));
    EXPECT_EQ(WinColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(WinColor(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(WinColor(16711680), QColor(0, 0, 255)); // a stored decimal text
    EXPECT_EQ(ToWinColor(QColor(128, 0, 128)), 8388736u);
    EXPECT_EQ(WinColor(ToWinColor(QColor(1, 2, 3))), QColor(1, 2, 3));
}

// Position keeps the raw value, while ShownPosition pins it to the range: 90 shows at 60 and -10
// at 0. The pointer is sampled at 0.35 of the radius along its angle. A sample 15 units away, a
// quarter of 0 to 60, must not be black: shown 45 checks 30, and shown 0 checks 15.
TEST(AngularGaugeTest, PointerShowsTheValueAndPinsAtTheEnds) {
    AngularGauge g;
    g.resize(235, 200);
    g.SetRange(0, 60);
    g.SetMaxPointerVisible(false);
    struct Case {
        double value, shownAt;
    };
    const Case cases[] = {{0, 0}, {45, 45}, {30, 30}, {60, 60}, {90, 60}, {-10, 0}};
    for (const Case &c : cases) {
        g.SetPosition(c.value);
        EXPECT_EQ(g.Position(), c.value);
        EXPECT_EQ(g.ShownPosition(), c.shownAt);
        const QImage img = g.grab().toImage();
        EXPECT_TRUE(Near(PixelAt(img, g.PointAt(c.shownAt, 0.35)), Qt::black))
            << "value " << c.value << " pixel "
            << PixelAt(img, g.PointAt(c.shownAt, 0.35)).name().toStdString();
        // Nothing of the pointer a quarter of the scale away.
        const double away = c.shownAt > 30 ? c.shownAt - 15 : c.shownAt + 15;
        EXPECT_FALSE(Near(PixelAt(img, g.PointAt(away, 0.35)), Qt::black)) << "value " << c.value;
    }
    // The arc runs clockwise from lower left: the middle of the range points straight up.
    EXPECT_NEAR(g.PointAt(30, 1).x(), g.Centre().x(), 0.5);
    EXPECT_LT(g.PointAt(30, 1).y(), g.Centre().y());
    EXPECT_LT(g.PointAt(0, 1).x(), g.Centre().x());
    EXPECT_GT(g.PointAt(60, 1).x(), g.Centre().x());
}

// A range of zero width must still give a shown position and a picture, with no division by the
// width. A reversed range is stored with its ends swapped.
TEST(AngularGaugeTest, EmptyRangeDividesByNothing) {
    AngularGauge g;
    g.resize(120, 110);
    g.SetRange(0, 0);
    g.SetPosition(5);
    EXPECT_EQ(g.ShownPosition(), 0);
    EXPECT_FALSE(g.grab().isNull());
    g.SetRange(50, -50); // reversed: taken in order
    EXPECT_EQ(g.Min(), -50);
    EXPECT_EQ(g.Max(), 50);
}

// MaxPointer keeps the peak, 80, after the position falls to 30, and it is drawn red at 0.7 of the
// radius. A position of 140 moves it only to the top of the range, 100.
TEST(AngularGaugeTest, MaximumPointerKeepsThePeakUntilReset) {
    AngularGauge g;
    g.resize(235, 200);
    g.SetRange(0, 100);
    g.SetPosition(80);
    g.SetPosition(30);
    EXPECT_EQ(g.MaxPointer(), 80);
    QImage img = g.grab().toImage();
    EXPECT_TRUE(Near(PixelAt(img, g.PointAt(80, 0.7)), Qt::red));
    // A value above the range moves the maximum pointer only to the end of the scale.
    g.SetPosition(140);
    EXPECT_EQ(g.MaxPointer(), 100);

    // The panel's reset: both pointers to the position, then the maximum to the bottom.
    g.SetPosition(30);
    g.SetMinPointer(g.Position());
    g.SetMaxPointer(g.Position());
    g.SetMaxPointer(g.Min());
    // After the reset the maximum sits at the bottom, so no red remains at 100. The next
    // SetPosition, 20, raises the maximum to 20.
    EXPECT_EQ(g.MaxPointer(), 0);
    img = g.grab().toImage();
    EXPECT_FALSE(Near(PixelAt(img, g.PointAt(100, 0.7)), Qt::red));
    g.SetPosition(20);
    EXPECT_EQ(g.MaxPointer(), 20);
}

TEST(AngularGaugeTest, RepaintsOnlyWhenSomethingShownChanges) {
    AngularGauge g;
    ShowSettled(g, QSize(200, 180));
    const int before = g.PaintCount();
    ASSERT_GT(before, 0);
    // These setters pass values the gauge already shows, so no paint follows. Position 42 then
    // costs one paint. Repeating 42 and setting the same sections twice costs one more, for the
    // sections, in total.
    g.SetRange(0, 100);
    g.SetPosition(0);
    g.SetPrecision(0);
    g.SetLabel(QString());
    Pump(20);
    EXPECT_EQ(g.PaintCount(), before);
    g.SetPosition(42);
    Pump(20);
    EXPECT_EQ(g.PaintCount(), before + 1);
    g.SetPosition(42);
    g.SetSections({{80, Qt::green}, {100, Qt::red}});
    g.SetSections({{80, Qt::green}, {100, Qt::red}});
    Pump(20);
    EXPECT_EQ(g.PaintCount(), before + 2);
}

// Only a left click emits clicked; the right click leaves the count at 1.
TEST(AngularGaugeTest, ClickIsAnnounced) {
    AngularGauge g;
    g.resize(100, 100);
    int spy = 0;
    QObject::connect(&g, &Instrument::clicked, [&] { ++spy; });
    Click(g, QPointF(50, 50));
    EXPECT_EQ(spy, 1);
    Click(g, QPointF(50, 50), Qt::RightButton);
    EXPECT_EQ(spy, 1);
}

// YAt of the value pinned to 800 marks the top of the bar. Three pixels below it, on the track's
// centre line, must be black (filled), and three pixels above must not. Each check is skipped
// within four pixels of a track end. YAt(1000) equals YAt(800), so the bar itself is pinned too.
TEST(LinearGaugeTest, BarFillsUpToThePinnedValue) {
    LinearGauge g;
    g.resize(120, 200);
    g.SetRange(0, 800);
    g.SetMaxPointerVisible(false);
    for (double v : {0.0, 200.0, 640.0, 800.0, 1000.0}) {
        g.SetPosition(v);
        const QImage img = g.grab().toImage();
        const QRectF t = g.Track();
        const double y = g.YAt(std::min(v, 800.0));
        if (y + 4 < t.bottom()) {
            EXPECT_TRUE(Near(PixelAt(img, {t.center().x(), y + 3}), Qt::black)) << v;
        }
        if (y - 4 > t.top()) {
            EXPECT_FALSE(Near(PixelAt(img, {t.center().x(), y - 3}), Qt::black)) << v;
        }
    }
    EXPECT_EQ(g.YAt(1000), g.YAt(800));
    EXPECT_EQ(g.MajorTicks(), 6);
}

// With span 100 centred on 45, the window runs from -5 to 95, so 95 and -5 are the same distance
// from the centre mark. The major step follows the span: 20 for 100 and 500 for 2000. A span of 0
// is refused, and the old span stays.
TEST(SlidingScaleTest, ValueStaysAtTheCentreMark) {
    SlidingScale s;
    s.resize(100, 200);
    s.SetSpan(100);
    s.SetPosition(45);
    EXPECT_DOUBLE_EQ(s.YAt(45), s.YAt(s.Position()));
    EXPECT_NEAR(s.YAt(45) - s.YAt(95), s.YAt(-5) - s.YAt(45), 1e-9); // half a span either way
    EXPECT_EQ(s.MajorStep(), 20);
    s.SetSpan(0); // refused: no division by a span of nothing
    EXPECT_EQ(s.Span(), 100);
    s.SetSpan(2000);
    EXPECT_EQ(s.MajorStep(), 500);
}

// Digits count the figures, and the decimal point adds a character: "  45.0" is six characters.
// When the number does not fit, decimals are dropped first and it is rounded (12345.6 gives
// "12346"). If it still does not fit, dashes are shown. -0.04 rounds to 0.0 and shows no minus
// sign.
TEST(SevenSegmentTest, TextReadsBackAsShown) {
    struct Case {
        double value;
        int digits, precision;
        const char *text;
    };
    const Case cases[] = {
        {45, 5, 1, "  45.0"},     {-5.25, 5, 2, " -5.25"}, {100, 5, 1, " 100.0"},
        {12345.6, 5, 1, "12346"}, // decimals go first
        {123456, 5, 1, "-----"},  // then dashes
        {-0.04, 5, 1, "   0.0"},  {0, 4, 0, "   0"},       {9999.9, 5, 1, "9999.9"},
    };
    for (const Case &c : cases) {
        SevenSegmentDisplay d;
        d.SetDigits(c.digits);
        d.SetPrecision(c.precision);
        d.SetValue(c.value);
        EXPECT_EQ(d.Text(), QString::fromLatin1(c.text)) << c.value;
    }
}

TEST(SevenSegmentTest, LitSegmentsShowInTheSegmentColour) {
    SevenSegmentDisplay d;
    d.resize(150, 50);
    d.SetDigits(1);
    d.SetPrecision(0);
    d.SetSegmentColour(QColor(255, 0, 0));
    d.SetValue(1); // segments b and c only: the right side lit, the middle dark
    QImage img = d.grab().toImage();
    const QRectF r(d.width() / 2.0 - 20, 5, 40, 40);
    Q_UNUSED(r);
    // Counts every pixel within 30 of pure red, first with the digit 1 and then with 8. Eight
    // lights all seven segments against two for 1, so it must have more than three times as many.
    int lit = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            lit += Near(img.pixelColor(x, y), QColor(255, 0, 0), 30) ? 1 : 0;
    d.SetValue(8);
    img = d.grab().toImage();
    int lit8 = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            lit8 += Near(img.pixelColor(x, y), QColor(255, 0, 0), 30) ? 1 : 0;
    EXPECT_GT(lit, 0);
    EXPECT_GT(lit8, lit * 3); // seven segments against two
}

// The lit count follows the position as a share of the range: 75 of 100 over 20 segments gives 15,
// and 5 of 16 over 16 gives 5. Values past either end pin to all or none. Colours go by index
// (segment 17 yellow, 19 red), but an unlit segment is not drawn in its colour.
TEST(LedBarTest, LitSegmentsFollowThePosition) {
    LedBar b;
    b.resize(200, 20);
    struct Case {
        double max, position;
        int segments, lit;
    };
    const Case cases[] = {{100, 75, 20, 15}, {100, 0, 20, 0}, {100, 150, 20, 20},
                          {100, -5, 20, 0},  {16, 5, 16, 5},  {100, 100, 3, 3}};
    for (const Case &c : cases) {
        b.SetRange(0, c.max);
        b.SetSegments(c.segments);
        b.SetPosition(c.position);
        EXPECT_EQ(b.LitSegments(), c.lit) << c.position;
    }
    b.SetRange(0, 100);
    b.SetSegments(20);
    b.SetPosition(75);
    const QImage img = b.grab().toImage();
    EXPECT_TRUE(Near(PixelAt(img, b.SegmentRect(0).center()), QColor(0, 200, 0)));
    EXPECT_FALSE(Near(PixelAt(img, b.SegmentRect(19).center()), QColor(255, 0, 0)));
    EXPECT_EQ(b.SegmentColour(19), QColor(255, 0, 0));
    EXPECT_EQ(b.SegmentColour(17), QColor(255, 220, 0));
}

// Lit means active and in the on phase, so a blinking LED that is not active stays dark. The loop
// waits for three flips, at most three seconds. The bound elapsed/40 + 1 checks that flips never
// come faster than the 40 ms interval. Turning blinking off leaves it steadily lit.
TEST(LedTest, BlinksOnItsOwnTimer) {
    Led led;
    led.SetBlinkInterval(40);
    led.SetBlinking(true);
    EXPECT_FALSE(led.Lit()); // blinking, but off
    led.SetActive(true);
    EXPECT_TRUE(led.Lit());
    // Counted against the time that really passed: on a loaded machine the pumps take longer.
    int changes = 0;
    bool last = led.Lit();
    QElapsedTimer clock;
    clock.start();
    while (changes < 3 && clock.elapsed() < 3000) {
        Pump(10);
        if (led.Lit() != last) {
            ++changes;
            last = led.Lit();
        }
    }
    EXPECT_GE(changes, 3);
    EXPECT_LE(changes, clock.elapsed() / 40 + 1); // never faster than its interval
    led.SetBlinking(false);
    EXPECT_TRUE(led.Lit());
    Pump(100);
    EXPECT_TRUE(led.Lit()); // steady again
    led.SetActive(false);
    EXPECT_FALSE(led.Lit());
}

// With an interval of 0 the LED runs no timer of its own, and each AdvancePhase flips it once.
// After three advances it is the opposite of first, and the pump does not change that. The lit and
// dark grabs must differ.
TEST(LedTest, PhaseAdvancedByTheCaller) {
    Led led;
    led.SetActive(true);
    led.SetBlinking(true);
    led.SetBlinkInterval(0); // the caller sets the pace
    const bool first = led.Lit();
    led.AdvancePhase();
    EXPECT_NE(led.Lit(), first);
    led.AdvancePhase();
    EXPECT_EQ(led.Lit(), first);
    const QImage lit = led.grab().toImage();
    led.AdvancePhase();
    const QImage dark = led.grab().toImage();
    EXPECT_NE(lit, dark);
    Pump(120); // no timer of its own moves it
    EXPECT_EQ(led.Lit(), !first);
}

// SetText replaces the shown text until the next SetValue; changing the precision does not
// reformat it. Value keeps 1.24 while the text shows 1.2.
TEST(NumericDisplayTest, TextStandsInForTheNumberUntilTheNextValue) {
    NumericDisplay d;
    d.SetPrecision(2);
    d.SetValue(45);
    EXPECT_EQ(d.Text(), QStringLiteral("45.00"));
    d.SetText(QStringLiteral("-"));
    EXPECT_EQ(d.Text(), QStringLiteral("-"));
    d.SetPrecision(1);
    EXPECT_EQ(d.Text(), QStringLiteral("-"));
    d.SetValue(1.24);
    EXPECT_EQ(d.Text(), QStringLiteral("1.2"));
    EXPECT_EQ(d.Value(), 1.24);
}

// positionChanged fires only on a real change: setting 10 twice counts once. Positions are
// clamped, so arrow keys step by 1 and stop at the low end of 1. Narrowing the range pulls the
// position in, 50 becoming 20.
TEST(KnobTest, PositionStaysInRangeAndIsAnnounced) {
    Knob k;
    k.resize(110, 110);
    k.SetRange(1, 100);
    int moved = 0;
    QObject::connect(&k, &Knob::positionChanged, [&] { ++moved; });
    k.SetPosition(10);
    k.SetPosition(10);
    EXPECT_EQ(moved, 1);
    k.SetPosition(500);
    EXPECT_EQ(k.Position(), 100);
    k.SetPosition(-3);
    EXPECT_EQ(k.Position(), 1);
    SendKey(k, Qt::Key_Up);
    EXPECT_EQ(k.Position(), 2);
    SendKey(k, Qt::Key_Down);
    SendKey(k, Qt::Key_Down);
    EXPECT_EQ(k.Position(), 1);
    k.SetRange(0, 50); // a narrower range pulls the position in
    k.SetPosition(50);
    k.SetRange(0, 20);
    EXPECT_EQ(k.Position(), 20);
}

TEST(KnobTest, PressTurnAndRelease) {
    Knob k;
    k.resize(110, 110);
    k.SetRange(0, 100);
    int pressed = 0;
    QObject::connect(&k, &Knob::pressed, [&] { ++pressed; });
    int released = 0;
    QObject::connect(&k, &Knob::released, [&] { ++released; });
    const QPointF c = k.Centre();
    const double r = k.Radius() * 0.5;
    // Points at half the radius lie on the knob's face. The angle from the centre picks the
    // position, and straight up is the middle of the 270-degree sweep, 50.
    SendMouse(k, QEvent::MouseButtonPress, Qt::LeftButton, c + QPointF(0, -r)); // straight up: the middle
    EXPECT_TRUE(k.IsPressed());
    EXPECT_EQ(k.Position(), 50);
    QMouseEvent move(QEvent::MouseMove, c + QPointF(r, 0), k.mapToGlobal(c + QPointF(r, 0)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&k, &move); // three o'clock: 225 - 0 = 225 of 270 degrees
    EXPECT_NEAR(k.Position(), 83, 1);
    SendMouse(k, QEvent::MouseButtonRelease, Qt::LeftButton, c + QPointF(r, 0));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(k.IsPressed());
    // In the gap at the bottom the nearer end is taken.
    EXPECT_EQ(k.PositionAt(c + QPointF(-2, r)), 0);
    EXPECT_EQ(k.PositionAt(c + QPointF(2, r)), 100);
}

// toggled fires for a click on the track, for Space, and for SetOn from the program. A click while
// disabled changes nothing, so the count ends at 3.
TEST(ToggleSwitchTest, ClickAndSpaceFlipIt) {
    ToggleSwitch s(QStringLiteral("PID Control"));
    s.resize(s.sizeHint());
    int spy = 0;
    QObject::connect(&s, &ToggleSwitch::toggled, [&] { ++spy; });
    Click(s, s.Track().center());
    EXPECT_TRUE(s.IsOn());
    SendKey(s, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(s.IsOn());
    s.setEnabled(false);
    Click(s, s.Track().center());
    EXPECT_FALSE(s.IsOn());
    s.SetOn(true); // a program change is announced too
    EXPECT_EQ(spy, 3);
}
