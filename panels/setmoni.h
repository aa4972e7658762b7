#pragma once
// The meter settings of the monitor panel and the Meter Selection dialog that edits them: the
// meter type of a monitor, its LED display's colour, its strip chart's trace colour and time span.
#include <QColor>
#include <QDialog>

#include <array>

class AngularGauge;
class LedBar;
class LinearGauge;
class QComboBox;
class QPushButton;
class QRadioButton;
class SevenSegmentDisplay;
class SlidingScale;
class StripChart;

// The meter settings of the four monitors and the PID chart's time span, as the registry keeps
// them (index 0 unused).
struct MonitorMeterSettings {
    std::array<int, 5> MeterType{};                     // 0..4
    std::array<int, 5> LedColour{};                     // 0 lime, 1 red, 2 blue, 3 yellow
    std::array<int, 5> ChartColour{};                   // 0 black, 1 red, 2 blue, 3 yellow, 4 lime
    std::array<int, 6> TimeSpanIndex{0, 2, 2, 2, 2, 4}; // 0..26; [5] the PID chart
};
// Reads the settings under `key`, section "MENU"; a value outside its range is corrected and the
// correction written back.
MonitorMeterSettings ReadMonitorMeterSettings(const QString &key);
// Writes the four values of monitor `n`.
void WriteMonitorMeterSlot(const QString &key, const MonitorMeterSettings &s, int n);
QColor MonitorLedColour(int index);
QColor MonitorChartColour(int index);

// A round patch of colour, filled and outlined in it; clicking it says so.
class ColourShape : public QWidget {
    Q_OBJECT
public:
    explicit ColourShape(QWidget *parent = nullptr);
    void SetColour(const QColor &c);
    QColor Colour() const { return colour_; }
    QSize sizeHint() const override { return {22, 22}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QColor colour_ = Qt::black;
};

class TSETMONI : public QDialog {
    Q_OBJECT
public:
    // Works on `settings`, the panel's own.
    explicit TSETMONI(MonitorMeterSettings &settings, QWidget *parent = nullptr);

    int MeterDialogSlot = 1; // the monitor the dialog works on
    int MeterDialogType = 0; // its type when the dialog was shown

    QRadioButton *L1S = nullptr, *LN1S = nullptr, *LS1S = nullptr, *DIG = nullptr, *Trend = nullptr;
    AngularGauge *L1 = nullptr;
    LinearGauge *LN1 = nullptr;
    SlidingScale *LS1 = nullptr;
    SevenSegmentDisplay *DIG1 = nullptr;
    LedBar *DIG1B = nullptr;
    StripChart *CHART01 = nullptr;
    QComboBox *COLORBOX = nullptr, *SIGCOLORBOX = nullptr, *TIMEBASE = nullptr;
    ColourShape *Sig1Color = nullptr;
    QPushButton *SpeedButton1 = nullptr; // "&Accept"
    QPushButton *BitBtn1 = nullptr;      // "&Cancel"

    void FormShow();
    void COLORBOXChange();
    void SIGCOLORBOXChange();
    void SpeedButton1Click();
    void BitBtn1Click();
    // The radio button of a meter type (outside 0..4: the angular gauge's).
    QRadioButton *TypeButton(int type) const;
    int CheckedType() const;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Escape and the close box are Cancel

private:
    MonitorMeterSettings &settings_;
    bool closing_ = false;
};
