#pragma once
// The strip chart of the live panels and the trend recorder: channels of values over a
// date-time X axis, with a cursor, zoom and scroll, legend, grid, printing and the clipboard.
//
// Time points are X values in days since 30 December 1899 on the local wall clock (the
// unit the spans and shifts of the callers are given in). Every time point holds one value
// slot per channel; a slot may stay unset, which breaks the trace there. Painting takes the
// minimum and the maximum of each pixel column, so its cost hardly grows with the points.
//
// The points are a ChartData: the chart's own, or one that another owner writes and hands to
// the chart to draw. The data calls shown here go to whichever the chart draws.
#include "platform/chartdata.h"
#include "platform/system.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QPrinter;

double DateTimeToDays(const QDateTime &t);
// The wall-clock time of `days`, as a UTC QDateTime that carries the local wall time.
QDateTime DaysToDateTime(double days);
constexpr double SecondInDays = 1.0 / 86400.0;

class StripChart : public QWidget, private ChartDataView {
    Q_OBJECT
public:
    enum class Tool { Plot, Cursor, Scroll, ZoomBox };
    enum class GridLine { Solid, Dash, Dot, DashDot, DashDotDot };

    // Every setting of how the chart looks, apart from its data and its view: the setters below
    // write here and nowhere else, and the picture kept on screen compares it whole.
    struct Appearance {
        struct Channel {
            QColor colour = Qt::black;
            int width = 1;
            bool visible = true;
            QString title = QStringLiteral("-");
            bool operator==(const Channel &) const = default;
        };
        std::vector<Channel> channels; // as many as the data has
        QString title;
        bool legend = false;
        int legendWidth = 150;
        QString xTitle, xFormat = QStringLiteral("hh:mm:ss");
        bool xLabels = true;
        int xTicks = 6;
        QString yTitle;
        bool yLabels = true;
        int yTicks = 5, yPrecision = 0;
        bool autoScale = false, autoMin = true, autoMax = true;
        bool grid = true;
        GridLine gridLine = GridLine::Solid;
        QColor gridColour = QColor(190, 190, 190), background = Qt::white;
        QColor cursorColour = Qt::black;
        int cursorChannel = 0;
        bool readout = true;
        bool operator==(const Appearance &) const = default;
    };

    explicit StripChart(QWidget *parent = nullptr);
    ~StripChart() override;

    const Appearance &CurrentAppearance() const { return look_; }
    // Every setting at once, held to the bounds the setters keep; the channels stay as many as the
    // data has.
    void SetAppearance(const Appearance &look);

    // ---- channels (numbered from 0)
    void SetChannelCount(int count); // 1..16; the points stay, new channels start unset
    int ChannelCount() const { return data_->ChannelCount(); }
    void SetChannelColour(int ch, const QColor &c);
    QColor ChannelColour(int ch) const;
    void SetChannelWidth(int ch, int pixels); // 1..20
    int ChannelWidth(int ch) const;
    void SetChannelVisible(int ch, bool on);
    bool ChannelVisible(int ch) const;
    void SetChannelTitle(int ch, const QString &title);
    QString ChannelTitle(int ch) const;

    // ---- data
    // Draws `data` from now on (empty: a fresh data of the chart's own). The cursor goes.
    void SetData(std::shared_ptr<ChartData> data);
    const std::shared_ptr<ChartData> &Data() const { return data_; }
    // The most time points kept; the oldest go when a new one would pass it.
    void SetCapacity(int points);
    int Capacity() const { return data_->Capacity(); }
    // Adds a time point and returns its index, or -1 when `x` lies before the last point.
    int AddTimePoint(double x);
    // Adds a time point at the current time; a clock that went back gives the last point's time.
    int AddTimePointNow();
    double Now() const;
    void SetNowSource(std::function<double()> now); // empty: the system clock
    // A value of a channel at a time point; a point or channel that does not exist is ignored,
    // and a value that is no number leaves the slot unset.
    void SetValue(int ch, int index, double value);
    void ClearValue(int ch, int index);
    std::optional<double> Value(int ch, int index) const;
    int PointCount() const { return data_->PointCount(); }
    double PointTime(int index) const;
    void ClearData();
    // Changes between BeginUpdate and the matching EndUpdate repaint once, at the end.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updating_ > 0; }

    // ---- X axis
    void SetXRange(double min, double max); // a range of no width is refused
    double XMin() const { return xMin_; }
    double XMax() const { return xMax_; }
    void ShiftX(double days);
    // While plotting, a point beyond the right end moves the axis along with it.
    void SetXTracking(bool on) { tracking_ = on; }
    bool XTracking() const { return tracking_; }
    void SetXTitle(const QString &title);
    QString XTitle() const { return look_.xTitle; }
    void SetXLabelsVisible(bool on);
    void SetXFormat(const QString &qtFormat); // QDateTime format of the labels
    QString XFormat() const { return look_.xFormat; }
    void SetXMajorTicks(int count);

    // ---- Y axis
    void SetYRange(double min, double max);
    double YMin() const;
    double YMax() const;
    void SetYTitle(const QString &title);
    QString YTitle() const { return look_.yTitle; }
    void SetYMajorTicks(int count);
    int YMajorTicks() const { return look_.yTicks; }
    void SetYPrecision(int decimals);
    void SetYLabelsVisible(bool on);
    // Automatic scaling widens the Y axis to take in every value of the shown channels; each
    // end moves only when its adjustment is on. It never narrows the range set.
    void SetAutoScale(bool on);
    bool AutoScale() const { return look_.autoScale; }
    void SetAutoScaleAdjust(bool minimum, bool maximum);

    // ---- frame
    void SetTitle(const QString &title);
    QString Title() const { return look_.title; }
    void SetLegendVisible(bool on);
    bool LegendVisible() const { return look_.legend; }
    void SetLegendWidth(int pixels);
    void SetGridVisible(bool on);
    bool GridVisible() const { return look_.grid; }
    void SetGridLine(GridLine style);
    GridLine GridLineStyle() const { return look_.gridLine; }
    void SetGridColour(const QColor &c);
    void SetBackground(const QColor &c);

    // ---- mouse tools and the cursor
    void SetTool(Tool tool);
    Tool CurrentTool() const { return tool_; }
    void SetCursorChannel(int ch);
    int CursorChannel() const { return look_.cursorChannel; }
    void SetCursorColour(const QColor &c);
    QColor CursorColour() const { return look_.cursorColour; }
    // The time point under the cursor, -1 when there is none.
    int CursorPoint() const { return cursor_; }
    void SetCursorPoint(int index);
    // Every channel's value at the cursor point (empty where unset or without a cursor).
    std::vector<std::optional<double>> CursorValues() const;
    // The box beside the cursor with the time and every shown channel's value; a window that
    // shows the values itself turns it off.
    void SetCursorReadout(bool on);
    bool CursorReadout() const { return look_.readout; }

    // ---- geometry of the widget's own picture
    QRectF PlotRect() const { return PlotRectFor(size()); }
    double XToPixel(double x) const;
    double YToPixel(double y) const;
    double PixelToX(double px) const;
    double PixelToY(double py) const;

    // ---- output
    // Draws the chart as the widget shows it, scaled into `target`.
    void Render(QPainter &p, const QRectF &target) const;
    QImage ToImage() const;
    QImage ToImage(const QSize &size) const;
    QByteArray ToSvg() const;
    void CopyToClipboard() const;
    // Prints on the printer's page within half-inch margins; false when it cannot paint.
    bool Print(QPrinter &printer) const;

    int PaintCount() const { return paintCount_; }

    QSize sizeHint() const override { return {400, 250}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

signals:
    void cursorChanged(int point);
    void clicked();
    void mousePressed(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    using Channel = Appearance::Channel;
    // The view's left end put on whole pixel columns of a fixed width, counted from day 0: views
    // that lie whole columns apart then draw every point on the same pixels, only moved.
    struct Lattice {
        double perColumn = 0; // days
        long long left = 0;   // the column at the view's left end
        double Start(long long column) const { return double(left + column) * perColumn; }
        // The column, counted from the view's left end, that holds x: Start(c) <= x < Start(c + 1).
        long long ColumnOf(double x) const;
        // The first point drawn when the traces are drawn from column `from` on: the first of the
        // column before it that holds a point, which gives the join into the next.
        int FirstDrawn(const std::vector<double> &xs, long long from) const;
    };
    // The layout of one picture.
    struct Frame {
        QRectF plot;
        QRectF legend;
        QRectF title;
        double yLabelWidth = 0;
    };
    // The picture on screen kept from one paint to the next (stripchartscreen.h).
    struct Screen;
    void DataChanged(Change what, int n) override;
    void Changed();
    void SetCursorInternal(int index);
    int NearestPoint(double x) const { return data_->NearestPoint(x); }
    void EnsureAutoScale() const;
    Frame Layout(const QSize &size) const;
    QRectF PlotRectFor(const QSize &size) const;
    // The whole picture, as print, export and the clipboard draw it.
    void PaintChart(QPainter &p, const QSize &size) const;
    void PaintWhole(QPainter &p, const Frame &f, const QSize &size) const;
    // How far a trace's pen reaches beyond a point's column, in columns.
    int TraceReach() const;
    // Without a lattice the traces are drawn on the view's exact ends.
    // With a lattice every column is drawn as in any view on the lattice that shows it; `only`
    // names the plot's pixel columns to draw, the others left as they are.
    void PaintTraces(QPainter &p, const QRectF &plot, const Lattice *lattice = nullptr,
                     std::optional<std::pair<int, int>> only = std::nullopt) const;
    // On screen (stripchartscreen.cpp).
    std::optional<Lattice> LatticeFor(QPainter &p, const QRectF &plot) const;
    void PaintScreen(QPainter &p, const Frame &f, const QSize &size, const Lattice &lattice) const;
    void ForgetTraceLayer();
    void PaintGround(QPainter &p, const Frame &f, const QSize &size) const;
    void PaintGrid(QPainter &p, const QRectF &plot) const;
    void PaintBorder(QPainter &p, const Frame &f, bool zoomBox) const;
    void PaintCursor(QPainter &p, const QRectF &plot) const;
    void PaintLegend(QPainter &p, const QRectF &area) const;

    // Label widths of the last layout: measuring text is most of a layout's cost, and the
    // labels seldom change between two repaints.
    struct LabelWidths {
        QFont font;
        double lo = 0, hi = 0;
        int ticks = -1, precision = -1;
        double y = 0;
        QString xText;
        double x = 0;
    };
    mutable LabelWidths labelWidths_;
    // Laid-out label texts of this picture and of the one before: on screen most labels come
    // back picture after picture, and laying a text out costs more than drawing it.
    struct LaidOutTexts {
        QHash<QString, QStaticText> now, before;
    };
    mutable LaidOutTexts texts_;
    struct TurnedTitle {
        QString text;
        QColor colour;
        qreal dpr = 0;
        QImage image;
    };
    mutable TurnedTitle turnedTitle_; // the Y title, drawn turned on screen
    bool UsesLaidOutTexts(const QPainter &p) const;
    void DrawLabel(QPainter &p, const QRectF &r, int flags, const QString &text) const;

    std::shared_ptr<ChartData> data_;
    Appearance look_;
    std::function<double()> now_;
    // The local clock's offset from UTC and when it was taken: asked for on every point, the zone
    // costs a look at the system's zone file each time.
    LocalClock clock_;
    int updating_ = 0;
    bool pending_ = false;
    int paintCount_ = 0;
    std::unique_ptr<Screen> screen_;

    double xMin_ = 0, xMax_ = 3 * SecondInDays;
    bool tracking_ = true;

    double yMinSet_ = 0, yMaxSet_ = 100;
    mutable double yMin_ = 0, yMax_ = 100;
    mutable bool autoDirty_ = false;

    Tool tool_ = Tool::Plot;
    int cursor_ = -1;

    // Mouse state.
    enum class Drag { None, Cursor, Pan, Zoom };
    Drag drag_ = Drag::None;
    QPointF pressPos_, dragPos_;
    bool pressed_ = false, moved_ = false;
    double pressXMin_ = 0, pressXMax_ = 0, pressYMin_ = 0, pressYMax_ = 0;
    std::optional<double> lastPressX_;
};
