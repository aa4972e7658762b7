#include "platform/metafile.h"
#include "platform/stripchart.h"
#include "tests/platform/widget_events.h"
#include "tests/support/chart_whole.h"

#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

const double T0 = DateTimeToDays(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), QTimeZone::utc()));

bool IsColour(QColor a, QColor b, int tol = 30) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// Whether any pixel of column x between y0 and y1 has colour c.
bool ColumnHas(const QImage &img, int x, int y0, int y1, QColor c) {
    for (int y = std::max(0, std::min(y0, y1)); y <= std::min(img.height() - 1, std::max(y0, y1)); ++y)
        if (IsColour(img.pixelColor(x, y), c))
            return true;
    return false;
}

// Where two pictures differ: empty when they are the same, else how many pixels in which box.
std::string Apart(const QImage &a, const QImage &b) {
    if (a == b)
        return {};
    if (a.size() != b.size())
        return "sizes differ";
    int n = 0;
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++n;
                box |= QRect(x, y, 1, 1);
            }
    return QStringLiteral("%1 pixels in x %2..%3, y %4..%5")
        .arg(n)
        .arg(box.left())
        .arg(box.right())
        .arg(box.top())
        .arg(box.bottom())
        .toStdString();
}

// Where the chart's picture on screen differs from the one a chart of the same data, looks and
// view makes drawing it whole.
std::string ApartFromWhole(StripChart &live) {
    const QImage along = live.grab().toImage();
    StripChart whole;
    LookAlike(whole, live);
    whole.SetTool(live.CurrentTool());
    if (live.CursorPoint() >= 0)
        whole.SetCursorPoint(live.CursorPoint());
    return Apart(along, whole.grab().toImage());
}

// A chart of `points` time points one second apart over an axis that shows them all.
class Chart : public ::testing::Test {
protected:
    void Fill(int points, int channels, const std::function<double(int, int)> &value) {
        chart.resize(600, 300);
        chart.SetChannelCount(channels);
        chart.BeginUpdate();
        for (int i = 0; i < points; ++i) {
            const int idx = chart.AddTimePoint(T0 + i * SecondInDays);
            for (int ch = 0; ch < channels; ++ch) {
                const double v = value(ch, i);
                if (!std::isnan(v))
                    chart.SetValue(ch, idx, v);
            }
        }
        chart.SetXRange(T0, T0 + (points - 1) * SecondInDays);
        chart.EndUpdate();
    }
    StripChart chart;
};

} // namespace

TEST(ChartTime, TheLocalClockKeepsTheZonesOffset) {
    // A zone five and a half hours ahead of UTC, with no summer time.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "XST-5:30");
    const LocalClock clock;
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    EXPECT_NEAR(double(clock.MSecsSinceEpoch() - utc), 5.5 * 3600 * 1000, 1000);
    const int apart = std::abs(clock.TimeOfDay().msecsTo(QTime::currentTime()));
    EXPECT_LE(std::min(apart, 24 * 3600 * 1000 - apart), 1000); // either side of midnight
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
}

TEST(ChartTime, DaysCountFromTheEndOf1899) {
    EXPECT_DOUBLE_EQ(DateTimeToDays(QDateTime(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc())), 0);
    EXPECT_DOUBLE_EQ(DateTimeToDays(QDateTime(QDate(1970, 1, 1), QTime(12, 0), QTimeZone::utc())), 25569.5);
    EXPECT_EQ(DaysToDateTime(T0 + 1.5 * SecondInDays).toString(QStringLiteral("hh:mm:ss.zzz")),
              QStringLiteral("10:00:01.500"));
}

TEST_F(Chart, XAxisNeverRunsBackwards) {
    double clock = T0;
    chart.SetNowSource([&] { return clock; });
    EXPECT_EQ(chart.AddTimePointNow(), 0);
    clock = T0 + 2 * SecondInDays;
    EXPECT_EQ(chart.AddTimePointNow(), 1);
    EXPECT_EQ(chart.AddTimePoint(T0 + SecondInDays), -1); // an explicit earlier time is refused
    EXPECT_EQ(chart.PointCount(), 2);
    clock = T0 - 3600 * SecondInDays; // the wall clock went back an hour
    EXPECT_EQ(chart.AddTimePointNow(), 2);
    EXPECT_EQ(chart.PointTime(2), chart.PointTime(1));
    EXPECT_EQ(chart.AddTimePoint(chart.PointTime(2)), 3); // the same time is allowed
    EXPECT_EQ(chart.AddTimePoint(std::nan("")), -1);
}

TEST_F(Chart, UnsetPointsBreakTheTrace) {
    // A flat line at 50 with index 5 unset on channel 0; channel 1 is set everywhere.
    Fill(11, 2, [](int ch, int i) { return ch == 0 && i == 5 ? std::nan("") : (ch == 0 ? 50.0 : 20.0); });
    chart.SetChannelColour(0, Qt::red);
    chart.SetChannelColour(1, Qt::blue);
    chart.SetChannelWidth(0, 3);
    chart.SetGridVisible(false);
    chart.SetYRange(0, 100);
    EXPECT_FALSE(chart.Value(0, 5));
    EXPECT_EQ(chart.Value(0, 4), 50.0);
    EXPECT_EQ(chart.Value(1, 5), 20.0);
    EXPECT_FALSE(chart.Value(2, 5));  // no such channel
    EXPECT_FALSE(chart.Value(0, 11)); // no such point

    const QImage img = chart.ToImage();
    const int y = int(std::lround(chart.YToPixel(50)));
    auto xAt = [&](double i) { return int(std::lround(chart.XToPixel(T0 + i * SecondInDays))); };
    EXPECT_TRUE(ColumnHas(img, xAt(2.5), y - 2, y + 2, Qt::red));
    EXPECT_TRUE(ColumnHas(img, xAt(7.5), y - 2, y + 2, Qt::red));
    EXPECT_FALSE(ColumnHas(img, xAt(4.5), y - 2, y + 2, Qt::red));
    EXPECT_FALSE(ColumnHas(img, xAt(5.5), y - 2, y + 2, Qt::red));
    const int y1 = int(std::lround(chart.YToPixel(20)));
    EXPECT_TRUE(ColumnHas(img, xAt(5), y1 - 2, y1 + 2, Qt::blue));

    // Setting the point closes the gap; clearing it opens it again.
    chart.SetValue(0, 5, 50);
    EXPECT_TRUE(ColumnHas(chart.ToImage(), xAt(4.5), y - 2, y + 2, Qt::red));
    chart.ClearValue(0, 5);
    EXPECT_FALSE(ColumnHas(chart.ToImage(), xAt(4.5), y - 2, y + 2, Qt::red));
}

TEST_F(Chart, ALineBetweenPointsFarApartIsAsThickAsItsWidthAtAnySlope) {
    // Two points a fifth of the chart apart, rising at the given slope (pixels up per pixel
    // across); the red in the middle columns of the line, over the line's length there, is its
    // thickness across.
    struct Case {
        int width;
        double slope;
    };
    for (const Case c : {Case{1, 0.3}, Case{2, 1.0}, Case{4, 0.3}, Case{4, 1.0}, Case{4, 5.0}, Case{8, 0.3},
                         Case{8, 1.0}, Case{8, 5.0}}) {
        chart.SetGridVisible(false);
        chart.SetChannelColour(0, Qt::red);
        chart.SetChannelWidth(0, c.width);
        Fill(2, 1, [](int, int i) { return i * 100.0; });
        const QRectF plot = chart.PlotRect();
        // A y range that gives the slope over the plot's whole width, the line's middle at the
        // plot's centre; the columns measured keep the line well inside the plot.
        const double rise = c.slope * plot.width(), half = 50 * plot.height() / rise;
        chart.SetYRange(50 - half, 50 + half);
        const QImage img = chart.ToImage();
        const double across = std::min(0.2 * plot.width(), 0.4 * plot.height() / c.slope);
        const int x0 = int(plot.center().x() - across), x1 = int(plot.center().x() + across);
        int red = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < img.height(); ++y)
                red += IsColour(img.pixelColor(x, y), Qt::red) ? 1 : 0;
        const double length = (x1 - x0) * std::sqrt(1 + c.slope * c.slope);
        EXPECT_NEAR(red / length, c.width, 0.2 * c.width + 0.6) << c.width << " px at slope " << c.slope;
    }
}

TEST_F(Chart, ALineZoomedInFarBeyondItsPointsStillCrossesTheView) {
    // Two points a second apart with the view a microsecond wide in the middle: each point lies
    // hundreds of thousands of pixels outside the view, and the line still runs across it.
    Fill(2, 1, [](int, int i) { return i == 0 ? 20.0 : 80.0; });
    chart.SetYRange(0, 100);
    chart.SetGridVisible(false);
    chart.SetChannelColour(0, Qt::red);
    chart.SetChannelWidth(0, 4);
    const double mid = T0 + 0.5 * SecondInDays;
    chart.SetXRange(mid - 0.5e-6 * SecondInDays, mid + 0.5e-6 * SecondInDays);
    const QImage img = chart.ToImage();
    const QRectF plot = chart.PlotRect();
    const int y = int(std::lround(chart.YToPixel(50)));
    for (const double at : {0.02, 0.5, 0.98}) {
        const int x = int(plot.left() + at * plot.width());
        EXPECT_TRUE(ColumnHas(img, x, y - 3, y + 3, Qt::red)) << at;
    }
}

TEST_F(Chart, CursorReadsEveryChannelUnderIt) {
    Fill(20, 3, [](int ch, int i) { return ch == 2 && i == 7 ? std::nan("") : ch * 100 + i; });
    int changes = 0, last = -2;
    QObject::connect(&chart, &StripChart::cursorChanged, [&](int p) {
        ++changes;
        last = p;
    });
    EXPECT_EQ(chart.CursorPoint(), -1);
    chart.SetTool(StripChart::Tool::Cursor);
    EXPECT_EQ(chart.CursorPoint(), 9); // the middle of the view, 9.5, taken down
    EXPECT_EQ(last, 9);

    // A click in cursor mode puts the cursor on the nearest time point.
    const double x = chart.XToPixel(T0 + 7.2 * SecondInDays);
    Click(chart, QPointF(x, chart.PlotRect().center().y()));
    EXPECT_EQ(chart.CursorPoint(), 7);
    const auto values = chart.CursorValues();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], 7.0);
    EXPECT_EQ(values[1], 107.0);
    EXPECT_FALSE(values[2]);
    SendKey(chart, Qt::Key_Right);
    EXPECT_EQ(chart.CursorPoint(), 8);
    EXPECT_EQ(changes, 3);

    // In plot mode a click only tells the owner, which may switch the tool itself.
    chart.SetTool(StripChart::Tool::Plot);
    int clicks = 0;
    QObject::connect(&chart, &StripChart::clicked, [&] { ++clicks; });
    Click(chart, QPointF(chart.XToPixel(T0 + 3 * SecondInDays), chart.PlotRect().center().y()));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(chart.CursorPoint(), 8);
    chart.SetTool(StripChart::Tool::Cursor); // where it was last clicked
    EXPECT_EQ(chart.CursorPoint(), 3);
}

TEST_F(Chart, ZoomBoxAndScroll) {
    Fill(101, 1, [](int, int i) { return i; });
    chart.SetYRange(0, 100);
    chart.SetTool(StripChart::Tool::ZoomBox);
    const QPointF a(chart.XToPixel(T0 + 20 * SecondInDays), chart.YToPixel(80));
    const QPointF b(chart.XToPixel(T0 + 40 * SecondInDays), chart.YToPixel(30));
    Drag(chart, a, b, Qt::LeftButton); // the left button draws no box
    EXPECT_DOUBLE_EQ(chart.XMin(), T0);
    Drag(chart, a, b, Qt::RightButton);
    EXPECT_NEAR((chart.XMin() - T0) / SecondInDays, 20, 0.3);
    EXPECT_NEAR((chart.XMax() - T0) / SecondInDays, 40, 0.3);
    EXPECT_NEAR(chart.YMin(), 30, 0.5);
    EXPECT_NEAR(chart.YMax(), 80, 0.5);
    // A box too small to mean anything leaves the view alone.
    Drag(chart, a, a + QPointF(2, 2), Qt::RightButton);
    EXPECT_NEAR((chart.XMin() - T0) / SecondInDays, 20, 0.3);

    chart.SetTool(StripChart::Tool::Scroll);
    const double span = chart.XMax() - chart.XMin();
    const QPointF mid = chart.PlotRect().center();
    Drag(chart, mid, mid - QPointF(chart.PlotRect().width() / 2, 0), Qt::LeftButton);
    EXPECT_NEAR((chart.XMin() - T0) / SecondInDays, 30, 0.3); // half a view to the right
    EXPECT_NEAR(chart.XMax() - chart.XMin(), span, 1e-9);

    chart.ShiftX(-10 * SecondInDays);
    EXPECT_NEAR((chart.XMin() - T0) / SecondInDays, 20, 0.3);
}

TEST_F(Chart, PlottingTracksTheNewestPoint) {
    chart.SetXRange(T0, T0 + 10 * SecondInDays);
    chart.SetValue(0, chart.AddTimePoint(T0 + 5 * SecondInDays), 1);
    EXPECT_DOUBLE_EQ(chart.XMin(), T0);
    chart.AddTimePoint(T0 + 14 * SecondInDays);
    EXPECT_NEAR((chart.XMin() - T0) / SecondInDays, 4, 1e-6);
    EXPECT_NEAR((chart.XMax() - T0) / SecondInDays, 14, 1e-6);
    chart.SetTool(StripChart::Tool::ZoomBox); // a zoomed view stays where it is
    chart.AddTimePoint(T0 + 30 * SecondInDays);
    EXPECT_NEAR((chart.XMax() - T0) / SecondInDays, 14, 1e-6);
}

TEST_F(Chart, AutomaticScalingWidensToTheData) {
    Fill(10, 2, [](int ch, int i) { return ch == 0 ? i * 30.0 : -i * 5.0; });
    chart.SetYRange(0, 120);
    EXPECT_EQ(chart.YMax(), 120);
    chart.SetAutoScale(true);
    EXPECT_GE(chart.YMax(), 270);
    EXPECT_LE(chart.YMax(), 300);
    EXPECT_LE(chart.YMin(), -45);
    chart.SetAutoScaleAdjust(false, true);
    EXPECT_EQ(chart.YMin(), 0);
    chart.SetChannelVisible(0, false); // only what is shown counts
    EXPECT_EQ(chart.YMax(), 120);
    chart.SetAutoScale(false);
    chart.SetChannelVisible(0, true);
    EXPECT_EQ(chart.YMax(), 120);
}

TEST_F(Chart, UpdateBracketRepaintsOnce) {
    chart.resize(300, 200);
    chart.show();
    Pump(30);
    const int before = chart.PaintCount();
    chart.BeginUpdate();
    for (int i = 0; i < 50; ++i)
        chart.SetValue(0, chart.AddTimePoint(T0 + i * SecondInDays), i);
    Pump(30);
    EXPECT_EQ(chart.PaintCount(), before);
    chart.EndUpdate();
    Pump(30);
    EXPECT_EQ(chart.PaintCount(), before + 1);
    chart.SetValue(0, 3, 3); // unchanged: no repaint
    chart.SetChannelColour(0, Qt::black);
    Pump(30);
    EXPECT_EQ(chart.PaintCount(), before + 1);
}

TEST_F(Chart, HundredThousandPointsOfSixChannels) {
    // Channel 0 alternates between 10 and 90 at every point; the others are smooth.
    Fill(100000, 6,
         [](int ch, int i) { return ch == 0 ? (i % 2 ? 90.0 : 10.0) : 50 + 40 * std::sin(i * 1e-3 * ch); });
    chart.SetYRange(0, 100);
    EXPECT_EQ(chart.PointCount(), 100000);
    EXPECT_EQ(chart.Value(0, 99999), 90.0);
    EXPECT_NEAR(*chart.Value(3, 50000), 50 + 40 * std::sin(50000 * 3e-3), 1e-4);
    for (int ch = 1; ch < 6; ++ch)
        chart.SetChannelVisible(ch, false);
    chart.SetChannelColour(0, Qt::red);
    chart.SetGridVisible(false);

    // Decimated per pixel column, every column still spans the whole envelope of its points.
    const QImage img = chart.ToImage();
    const QRectF plot = chart.PlotRect();
    const int top = int(std::lround(chart.YToPixel(90))), bottom = int(std::lround(chart.YToPixel(10)));
    for (int x = int(plot.left()) + 5; x < int(plot.right()) - 5; x += 37) {
        EXPECT_TRUE(ColumnHas(img, x, top - 1, top + 1, Qt::red)) << x;
        EXPECT_TRUE(ColumnHas(img, x, bottom - 1, bottom + 1, Qt::red)) << x;
        EXPECT_TRUE(ColumnHas(img, x, (top + bottom) / 2 - 1, (top + bottom) / 2 + 1, Qt::red)) << x;
    }

    // One more point than the capacity: the oldest go, the newest stays.
    const int idx = chart.AddTimePoint(T0 + 100000 * SecondInDays);
    chart.SetValue(0, idx, 42);
    EXPECT_LE(chart.PointCount(), 100000);
    EXPECT_GT(chart.PointCount(), 90000);
    EXPECT_EQ(chart.Value(0, chart.PointCount() - 1), 42.0);
    EXPECT_GT(chart.PointTime(0), T0);
}

TEST_F(Chart, ChangedExtremeIsWorkedOutAgain) {
    // Overwriting the largest value of a block must not leave its old maximum in the picture.
    Fill(64, 1, [](int, int i) { return i == 20 ? 95.0 : 10.0; });
    chart.SetYRange(0, 100);
    chart.resize(40, 300); // many points to a column
    chart.SetChannelColour(0, Qt::red);
    chart.SetGridVisible(false);
    const int y95 = int(std::lround(chart.YToPixel(95)));
    auto anyRed = [&](const QImage &img) {
        for (int x = int(chart.PlotRect().left()) + 1; x < int(chart.PlotRect().right()); ++x)
            if (ColumnHas(img, x, y95 - 1, y95 + 1, Qt::red))
                return true;
        return false;
    };
    EXPECT_TRUE(anyRed(chart.ToImage()));
    chart.SetValue(0, 20, 10);
    EXPECT_FALSE(anyRed(chart.ToImage()));
}

TEST_F(Chart, PrintsAndCopies) {
    Fill(200, 2, [](int ch, int i) { return ch * 10 + i % 50; });
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("chart.pdf")));
    EXPECT_TRUE(chart.Print(printer));
    QFile pdf(dir.filePath(QStringLiteral("chart.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(4) == "%PDF");

    chart.CopyToClipboard();
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasImage());
    EXPECT_TRUE(mime->data(QStringLiteral("image/svg+xml")).contains("<svg"));
    EXPECT_EQ(chart.ToImage().size(), chart.size());
}

TEST_F(Chart, ClearEmptiesTheDataButKeepsTheSettings) {
    Fill(30, 2, [](int, int i) { return i; });
    chart.SetChannelColour(1, Qt::green);
    chart.SetTool(StripChart::Tool::Cursor);
    ASSERT_GE(chart.CursorPoint(), 0);
    chart.ClearData();
    EXPECT_EQ(chart.PointCount(), 0);
    EXPECT_EQ(chart.CursorPoint(), -1);
    EXPECT_EQ(chart.ChannelColour(1), QColor(Qt::green));
    EXPECT_EQ(chart.AddTimePoint(T0), 0); // a fresh start may lie before the old points
    EXPECT_FALSE(chart.ToImage().isNull());
}

TEST_F(Chart, VectorPicturesKeepTheDenseTrace) {
    // Thousands of points to a column: drawn as bars on screen, as lines of the trace's width in
    // a metafile, which records lines only.
    Fill(20000, 1, [](int, int i) { return i % 2 ? 90.0 : 10.0; });
    chart.SetYRange(0, 100);
    chart.SetChannelColour(0, Qt::red);
    chart.SetChannelWidth(0, 3);
    chart.SetGridVisible(false);
    MetafileRecorder wmf(QSizeF(6, 3), 100);
    {
        QPainter p(&wmf);
        chart.Render(p, QRectF(0, 0, 600, 300));
    }
    const double top = chart.YToPixel(90), bottom = chart.YToPixel(10);
    int spans = 0;
    for (const MetafileRecorder::Op &op : wmf.Ops())
        if (!op.isText && op.line.color == QColor(Qt::red).rgb() && op.line.width == 3 &&
            std::abs(op.line.from.y() - top) < 2 && std::abs(op.line.to.y() - bottom) < 2)
            ++spans;
    EXPECT_GT(spans, int(chart.PlotRect().width()) - 5); // one per column
    EXPECT_TRUE(chart.ToSvg().contains("stroke=\"#ff0000\""));
}

TEST(ChartDataShared, ChartsDrawWhatTheOwnerWrites) {
    // A data written by its owner while two charts show it; the charts only draw it.
    auto data = std::make_shared<ChartData>(2, 1000);
    StripChart a, b;
    a.resize(400, 200);
    b.resize(400, 200);
    a.SetData(data);
    b.SetData(data);
    EXPECT_EQ(a.ChannelCount(), 2);
    a.SetXRange(T0, T0 + 10 * SecondInDays);
    a.SetChannelColour(1, Qt::red);
    EXPECT_EQ(b.ChannelColour(1), QColor(Qt::black)); // the looks are each chart's own

    for (int i = 0; i <= 20; ++i) {
        const int idx = data->AddTimePoint(T0 + i * SecondInDays);
        data->SetValue(0, idx, i);
    }
    EXPECT_EQ(a.PointCount(), 21);
    EXPECT_EQ(b.Value(0, 20), 20.0);
    // A point written by the owner beyond the axis moves a plotting chart along.
    EXPECT_DOUBLE_EQ(a.XMax(), T0 + 20 * SecondInDays);
    EXPECT_NEAR(a.XMax() - a.XMin(), 10 * SecondInDays, 1e-9);

    a.SetTool(StripChart::Tool::Cursor);
    a.SetCursorPoint(20);
    data->SetCapacity(64); // nothing drops below four blocks
    EXPECT_EQ(a.PointCount(), 21);
    for (int i = 21; i < 70; ++i)
        data->AddTimePoint(T0 + i * SecondInDays);
    EXPECT_LT(a.PointCount(), 70);
    // The cursor stays on its time point as the oldest go.
    EXPECT_DOUBLE_EQ(a.PointTime(a.CursorPoint()), T0 + 20 * SecondInDays);

    data->Clear();
    EXPECT_EQ(a.CursorPoint(), -1);
    EXPECT_EQ(b.PointCount(), 0);

    // A chart outlived by its data, or outliving it, leaves the other side sound.
    {
        StripChart c;
        c.SetData(data);
    }
    data->AddTimePoint(T0);
    EXPECT_EQ(a.PointCount(), 1);
    a.SetData(nullptr); // back to a data of its own
    EXPECT_EQ(a.PointCount(), 0);
    data.reset();
    EXPECT_EQ(b.PointCount(), 1); // b still holds it
}

TEST(ChartDataBulk, AppendedPointsMatchPointsAddedOneByOne) {
    // Ten points one by one, then 90 at once from the middle of a block on; unset values among them.
    auto value = [](int ch, int i) { return (i * 7 + ch * 3) % 11 == 0 ? NAN : std::sin(i * 0.3 + ch) * 50; };
    ChartData single(2, 1000), bulk(2, 1000);
    for (int i = 0; i < 100; ++i) {
        const int idx = single.AddTimePoint(T0 + i);
        for (int ch = 0; ch < 2; ++ch)
            single.SetValue(ch, idx, value(ch, i));
        if (i < 10) {
            bulk.AddTimePoint(T0 + i);
            for (int ch = 0; ch < 2; ++ch)
                bulk.SetValue(ch, i, value(ch, i));
        }
    }
    std::vector<double> xs;
    std::vector<std::vector<float>> ys(2);
    for (int i = 10; i < 100; ++i) {
        xs.push_back(T0 + i);
        for (int ch = 0; ch < 2; ++ch)
            ys[size_t(ch)].push_back(float(value(ch, i)));
    }
    EXPECT_EQ(bulk.AppendPoints(xs, ys), 10);
    ASSERT_EQ(bulk.PointCount(), 100);
    EXPECT_EQ(bulk.Times(), single.Times());
    for (int ch = 0; ch < 2; ++ch) {
        const ChartData::Series &a = single.SeriesOf(ch), &b = bulk.SeriesOf(ch);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(single.Value(ch, i), bulk.Value(ch, i)) << ch << " " << i;
        EXPECT_EQ(a.bmin, b.bmin) << ch;
        EXPECT_EQ(a.bmax, b.bmax) << ch;
        EXPECT_EQ(a.bset, b.bset) << ch;
    }
    // A channel without values stays unset; times that step back or would not fit add nothing.
    EXPECT_EQ(bulk.AppendPoints({T0 + 100}, {{1.0f}}), 100);
    EXPECT_FALSE(bulk.Value(1, 100).has_value());
    EXPECT_EQ(bulk.AppendPoints({T0 + 99}, {}), -1);
    EXPECT_EQ(bulk.AppendPoints(std::vector<double>(900, T0 + 200), {}), -1);
    EXPECT_EQ(bulk.PointCount(), 101);
}

// The chart on screen keeps its traces between two pictures and draws anew only what moved in or
// changed: every picture is the one a chart drawing it whole makes, as points come in and scroll
// the view, as points go from the front, and as the view is panned either way.
TEST(ChartOnScreen, APictureDrawnAlongTheWayEqualsOneDrawnWhole) {
    StripChart live;
    live.resize(600, 300);
    live.SetChannelCount(3);
    live.SetCapacity(400);
    const int widths[3] = {1, 3, 4};
    const QColor colours[3] = {Qt::blue, Qt::red, QColor(0, 160, 0)};
    auto style = [&](StripChart &c) {
        c.resize(live.size());
        for (int ch = 0; ch < 3; ++ch) {
            c.SetChannelColour(ch, colours[ch]);
            c.SetChannelWidth(ch, widths[ch]);
        }
        c.SetYRange(-10, 110);
        c.SetYPrecision(1);
        c.SetYTitle(QStringLiteral("Amplitude (%)"));
        c.SetXFormat(QStringLiteral("hh:mm:ss.zzz"));
    };
    style(live);
    live.SetXRange(T0, T0 + 10 * SecondInDays);
    live.grab();

    int compared = 0;
    auto expectSameAsWhole = [&](const char *when) {
        const QImage along = live.grab().toImage();
        StripChart whole;
        whole.SetData(live.Data());
        style(whole);
        whole.SetXTracking(false);
        whole.SetXRange(live.XMin(), live.XMax());
        whole.SetTool(live.CurrentTool());
        if (live.CursorPoint() >= 0)
            whole.SetCursorPoint(live.CursorPoint());
        const QImage drawn = whole.grab().toImage();
        ASSERT_EQ(along.size(), drawn.size());
        int differ = 0;
        for (int y = 0; y < along.height(); ++y)
            for (int x = 0; x < along.width(); ++x)
                differ += along.pixel(x, y) != drawn.pixel(x, y);
        ++compared;
        if (differ && qEnvironmentVariableIsSet("K7_DUMP")) {
            along.save(QStringLiteral("/tmp/along%1.png").arg(compared));
            drawn.save(QStringLiteral("/tmp/drawn%1.png").arg(compared));
        }
        EXPECT_EQ(differ, 0) << when << " after " << live.PointCount() << " points";
    };

    // Points an uneven 37 to 170 ms apart, some channels left unset now and then; a picture
    // after every few, as a refresh takes what came since the last.
    double t = T0;
    for (int i = 0; i < 600; ++i) {
        t += (37 + (i * 53) % 134) / 1000.0 * SecondInDays;
        if (i > 250 && i < 300)
            t += 0.004 * SecondInDays; // denser then sparser stretches
        if (i % 120 == 60)
            t += 1.7 * SecondInDays; // a long line between two points
        const int idx = live.AddTimePoint(t);
        for (int ch = 0; ch < 3; ++ch)
            if ((i + ch) % 29 != 0)
                live.SetValue(ch, idx, 50 + 45 * std::sin(i * (0.07 + 0.05 * ch)) + (i * 7 % 5));
        if (i % 3 == 2)
            live.grab();
        if (i % 97 == 50)
            expectSameAsWhole("scrolling");
    }
    ASSERT_LT(live.PointCount(), 600) << "the oldest points went";
    expectSameAsWhole("points gone from the front");

    // Panned by parts of pixels to the left and to the right, the cursor on.
    live.SetTool(StripChart::Tool::Cursor);
    for (double step : {-0.73, -2.4, 0.5, 3.61, -0.2})
        for (int k = 0; k < 3; ++k) {
            live.ShiftX(step * SecondInDays);
            live.grab();
        }
    expectSameAsWhole("panned");
    EXPECT_EQ(compared, 8);
}

// A live trend's stream: sweeps a few milliseconds apart, one or two to a pixel column, sloped
// traces crossing the grid lines, the view moving along by a few columns at every picture. The
// points just beyond the view's left end were drawn in a column of their own before the view
// left them behind.
TEST(ChartOnScreen, EveryPictureOfALiveStreamEqualsOneDrawnWhole) {
    StripChart live;
    live.resize(820, 420);
    live.SetChannelCount(6);
    live.SetYRange(0, 120);
    live.SetYMajorTicks(7);
    live.SetYPrecision(2);
    live.SetYTitle(QStringLiteral("Amplitude (%)"));
    live.SetXTitle(QStringLiteral("Time"));
    live.SetGridColour(QColor(128, 128, 128));
    const QColor colours[3] = {Qt::blue, Qt::red, QColor(0, 160, 0)};
    for (int ch = 0; ch < 6; ++ch) {
        live.SetChannelWidth(ch, 2);
        live.SetChannelVisible(ch, ch < 3);
        if (ch < 3)
            live.SetChannelColour(ch, colours[ch]);
    }
    live.SetXRange(T0, T0 + 5 * SecondInDays);
    live.grab();
    // Triangles from 0 to 100 % and back, each channel at its own pace.
    auto triangle = [](double seconds, double period) {
        const double f = std::fmod(seconds / period, 1.0);
        return 100 * (f < 0.5 ? 2 * f : 2 - 2 * f);
    };
    int pictures = 0;
    double t = 0;
    for (int i = 0; pictures < 60; ++i) {
        t += (3 + (i * 37) % 10) / 1000.0;
        live.BeginUpdate();
        const int idx = live.AddTimePoint(T0 + t * SecondInDays);
        for (int ch = 0; ch < 3; ++ch)
            live.SetValue(ch, idx, triangle(t, 1.3 + 0.7 * ch));
        live.EndUpdate();
        if (i % 7 != 6)
            continue;
        if (t < 5) {
            live.grab(); // the view fills first
            continue;
        }
        ++pictures;
        EXPECT_EQ(ApartFromWhole(live), "")
            << "picture " << pictures << ", " << live.PointCount() << " points";
    }
    // Then scrolled back and forth by hand: the points just beyond the right end leave the view
    // as well.
    live.SetTool(StripChart::Tool::Scroll);
    const double column = (live.XMax() - live.XMin()) / live.PlotRect().width();
    for (const double columns : {-3.0, -7.0, -2.0, -11.0, 5.0, -4.0, 9.0, -6.0}) {
        live.ShiftX(columns * column);
        EXPECT_EQ(ApartFromWhole(live), "") << "scrolled by " << columns << " columns";
    }
}

// A long line ends at its point's own x while the point is alone in its pixel column, and at the
// column's centre once a second value joins it there. The point between them that leaves this
// channel unset changes nothing; the one after it moves the whole line.
TEST(ChartOnScreen, AValueJoiningTheColumnAtTheEndOfALongLineRedrawsTheLine) {
    StripChart live;
    live.resize(600, 300);
    live.SetChannelCount(2);
    live.SetYRange(0, 100);
    live.SetXTracking(false);
    live.SetXRange(T0, T0 + 60 * SecondInDays);
    const double column = 60 * SecondInDays / live.PlotRect().width();
    for (int i = 0; i <= 20; ++i)
        live.SetValue(0, live.AddTimePoint(T0 + i * 0.5 * SecondInDays), 10 + i);
    const double end = T0 + 50 * SecondInDays;
    live.SetValue(0, live.AddTimePoint(end), 90);
    live.grab();
    live.SetValue(1, live.AddTimePoint(end + 1e-4 * column), 50);
    live.grab();
    live.SetValue(0, live.AddTimePoint(end + 2e-4 * column), 90);
    EXPECT_EQ(ApartFromWhole(live), "");
}

// Every setting of how the chart looks, one after another: the picture kept on screen is drawn
// again as a chart given the same settings draws it, and a chart given the chart's appearance
// draws the same.
TEST(ChartOnScreen, EverySettingRedrawsTheKeptPicture) {
    struct Setting {
        const char *name;
        std::function<void(StripChart &)> set;
    };
    const std::vector<Setting> settings{
        {"title", [](StripChart &c) { c.SetTitle(QStringLiteral("Run 7")); }},
        {"title text", [](StripChart &c) { c.SetTitle(QStringLiteral("Run 8")); }},
        {"legend", [](StripChart &c) { c.SetLegendVisible(true); }},
        {"legend width", [](StripChart &c) { c.SetLegendWidth(90); }},
        {"channel title", [](StripChart &c) { c.SetChannelTitle(1, QStringLiteral("Current")); }},
        {"channel colour", [](StripChart &c) { c.SetChannelColour(0, Qt::magenta); }},
        {"channel width", [](StripChart &c) { c.SetChannelWidth(1, 5); }},
        {"channel hidden", [](StripChart &c) { c.SetChannelVisible(2, false); }},
        {"x title", [](StripChart &c) { c.SetXTitle(QStringLiteral("Time of day")); }},
        {"x title text", [](StripChart &c) { c.SetXTitle(QStringLiteral("Time of run")); }},
        {"x format", [](StripChart &c) { c.SetXFormat(QStringLiteral("mm:ss.zzz")); }},
        {"x ticks", [](StripChart &c) { c.SetXMajorTicks(9); }},
        {"x labels", [](StripChart &c) { c.SetXLabelsVisible(false); }},
        {"y title", [](StripChart &c) { c.SetYTitle(QStringLiteral("Amplitude (%)")); }},
        {"y title text", [](StripChart &c) { c.SetYTitle(QStringLiteral("Amplitude (V)")); }},
        {"y ticks", [](StripChart &c) { c.SetYMajorTicks(4); }},
        {"y precision", [](StripChart &c) { c.SetYPrecision(3); }},
        {"y range", [](StripChart &c) { c.SetYRange(10, 120); }},
        {"y labels", [](StripChart &c) { c.SetYLabelsVisible(false); }},
        {"grid colour", [](StripChart &c) { c.SetGridColour(QColor(255, 140, 0)); }},
        {"grid line", [](StripChart &c) { c.SetGridLine(StripChart::GridLine::DashDot); }},
        {"background", [](StripChart &c) { c.SetBackground(QColor(255, 255, 220)); }},
        {"automatic scale", [](StripChart &c) { c.SetAutoScale(true); }},
        {"automatic scale ends", [](StripChart &c) { c.SetAutoScaleAdjust(false, true); }},
        {"grid hidden", [](StripChart &c) { c.SetGridVisible(false); }},
        {"font",
         [](StripChart &c) {
             QFont f = c.font();
             f.setBold(true);
             f.setItalic(true);
             c.setFont(f);
         }},
        {"palette",
         [](StripChart &c) {
             QPalette p = c.palette();
             p.setColor(QPalette::Window, QColor(200, 220, 255));
             p.setColor(QPalette::WindowText, QColor(90, 0, 0));
             c.setPalette(p);
         }},
        {"cursor", [](StripChart &c) { c.SetTool(StripChart::Tool::Cursor); }},
        {"cursor colour", [](StripChart &c) { c.SetCursorColour(Qt::darkGreen); }},
        {"cursor channel", [](StripChart &c) { c.SetCursorChannel(1); }},
        {"cursor readout", [](StripChart &c) { c.SetCursorReadout(false); }},
    };
    auto data = std::make_shared<ChartData>(3, 1000);
    for (int i = 0; i < 200; ++i) {
        const int idx = data->AddTimePoint(T0 + i * 0.1 * SecondInDays);
        for (int ch = 0; ch < 3; ++ch)
            data->SetValue(ch, idx, 60 + 70 * std::sin(i * 0.05 * (ch + 1)));
    }
    auto base = [&](StripChart &c) {
        c.resize(600, 320);
        c.SetData(data);
        c.SetXTracking(false);
        c.SetXRange(T0 + 2 * SecondInDays, T0 + 17 * SecondInDays);
    };
    StripChart live;
    base(live);
    live.grab();
    for (size_t k = 0; k < settings.size(); ++k) {
        settings[k].set(live);
        StripChart fresh;
        base(fresh);
        for (size_t i = 0; i <= k; ++i)
            settings[i].set(fresh);
        if (live.CursorPoint() >= 0)
            fresh.SetCursorPoint(live.CursorPoint());
        EXPECT_EQ(Apart(live.grab().toImage(), fresh.grab().toImage()), "") << settings[k].name;
        EXPECT_EQ(ApartFromWhole(live), "") << settings[k].name << ", drawn by its appearance";
    }
}
