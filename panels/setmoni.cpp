/*
 * Reads and writes the monitor panel's meter settings and provides the Meter Selection dialog over
 * them. ReadMonitorMeterSettings loads the values of monitors 1 to 4 and the fifth time span,
 * repairing out-of-range values in the store; WriteMonitorMeterSlot writes one monitor's four
 * values back. The dialog holds a reference to the caller's MonitorMeterSettings. FormShow runs
 * each time the program shows the dialog and loads monitor MeterDialogSlot into the radio buttons
 * and combo boxes. Accept copies the controls back into that object; Cancel leaves it as it was,
 * except that the meter type is reset to the value read at show time. The sample meters only
 * preview; clicking one checks its radio button.
 */
#include "panels/setmoni.h"

#include "model/vardrive.h"
#include "panels/monitormeters.h"
#include "platform/digital.h"
#include "platform/gauges.h"
#include "platform/instruments.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "platform/system.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString kSection = QStringLiteral("MENU");

// `overToDefault`: a value above the range takes the default instead of the top.
int Clamped(SettingsStore &store, const QString &name, int def, int lo, int hi, bool overToDefault = false) {
    const int raw = store.ReadInteger(kSection, name, def);
    // A value below the range always gives the default; one above gives the top unless
    // overToDefault is set. With a range of 0 to 4 and a default of 0: 7 becomes 4, or 0 with
    // overToDefault, and -1 becomes 0.
    const int v = raw < lo ? def : raw > hi ? (overToDefault ? def : hi) : raw;
    // Only a corrected value is written back, so valid entries leave the store unchanged.
    if (v != raw)
        store.WriteInteger(kSection, name, v);
    return v;
}

const QString kMeterHint = QStringLiteral("Click to select this meter");
} // namespace

// ---- Settings

MonitorMeterSettings ReadMonitorMeterSettings(const QString &key) {
    SettingsStore store(key);
    MonitorMeterSettings s;
    for (int n = 1; n <= 4; ++n) {
        const QString k = QString::number(n);
        // A meter type above 4 falls back to type 0 rather than to the top type.
        s.MeterType[size_t(n)] = Clamped(store, QStringLiteral("MONITORMTR") + k, 0, 0, 4, true);
        // A colour the list does not hold shows lime, its first entry; it is stored as that.
        s.LedColour[size_t(n)] = Clamped(store, QStringLiteral("MONITORLEDC") + k, 0, 0, 3, true);
        // Without overToDefault a chart colour of 9 becomes 4.
        s.ChartColour[size_t(n)] = Clamped(store, QStringLiteral("MONITORSIGC") + k, 0, 0, 4);
        s.TimeSpanIndex[size_t(n)] = Clamped(store, QStringLiteral("MONITORTB") + k, 2, 0, TimeSpanCount - 1);
    }
    // The fifth span has its own default of 4; WriteMonitorMeterSlot never writes it.
    s.TimeSpanIndex[5] = Clamped(store, QStringLiteral("MONITORTB5"), 4, 0, TimeSpanCount - 1);
    // Flushed once after all reads, which saves any corrections Clamped wrote.
    FlushSettings(store, QStringLiteral("monitor settings"));
    return s;
}

// No range checks: the values are written as held. `n` is both the key suffix and the array index,
// so it must lie within 0 to 4.
void WriteMonitorMeterSlot(const QString &key, const MonitorMeterSettings &s, int n) {
    SettingsStore store(key);
    const QString k = QString::number(n);
    store.WriteInteger(kSection, QStringLiteral("MONITORMTR") + k, s.MeterType[size_t(n)]);
    store.WriteInteger(kSection, QStringLiteral("MONITORLEDC") + k, s.LedColour[size_t(n)]);
    store.WriteInteger(kSection, QStringLiteral("MONITORSIGC") + k, s.ChartColour[size_t(n)]);
    store.WriteInteger(kSection, QStringLiteral("MONITORTB") + k, s.TimeSpanIndex[size_t(n)]);
    FlushSettings(store, QStringLiteral("monitor settings"));
}

QColor MonitorLedColour(int index) {
    // Index 0 and every index outside 1 to 3 take the default case, so an unknown index shows the
    // same colour as index 0.
    switch (index) {
    case 1:
        return WinColor(0x0000FF);
    case 2:
        return WinColor(0xFF0000);
    case 3:
        return WinColor(0x00FFFF);
    default:
        return WinColor(0x00FF00);
    }
}

QColor MonitorChartColour(int index) {
    // Here index 0 and any index outside 1 to 4 share the default colour.
    switch (index) {
    case 1:
        return WinColor(0x0000FF);
    case 2:
        return WinColor(0xFF0000);
    case 3:
        return WinColor(0x00FFFF);
    case 4:
        return WinColor(0x00FF00);
    default:
        return WinColor(0);
    }
}

// ---- The colour patch

ColourShape::ColourShape(QWidget *parent) : QWidget(parent) {
    setFixedSize(22, 22);
}

void ColourShape::SetColour(const QColor &c) {
    colour_ = c;
    update();
}

void ColourShape::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour_, 1));
    p.setBrush(colour_);
    // Inset by 1.5 so the one-pixel antialiased outline stays inside the fixed 22 by 22 widget.
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

void ColourShape::mousePressEvent(QMouseEvent *event) {
    // Only the left button signals; other buttons are ignored.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

// ---- The dialog

TSETMONI::TSETMONI(MonitorMeterSettings &settings, QWidget *parent) : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("SETMONI"));
    setWindowTitle(QStringLiteral("Meter Selection"));
    ScaleForm(this, 96);
    auto *outer = new QVBoxLayout(this);

    // One column per meter type: its sample above its radio button.
    auto *meters = new QGroupBox(this);
    auto *grid = new QGridLayout(meters);
    // Shared by the angular and linear samples, so both show the same section table over their 0
    // to 100 range.
    const ScaleSections sections{
        {80, WinColor(0x008000)}, {90, WinColor(0x00FFFF)}, {100, WinColor(0x0000FF)}};
    // Each radio button goes into row 1, under its sample in row 0 of the same column.
    auto radio = [&](QRadioButton *&b, const char *name, const char *text, int column) {
        b = new QRadioButton(QString::fromLatin1(text), meters);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QStringLiteral("Click to select"));
        grid->addWidget(b, 1, column, Qt::AlignHCenter);
    };
    // Only a widget that is an Instrument or a StripChart gets the click connection; any other
    // type gets the hint and the cursor only.
    auto sample = [&](QWidget *w, const char *name, QRadioButton *button) {
        w->setObjectName(QString::fromLatin1(name));
        w->setToolTip(kMeterHint);
        w->setCursor(Qt::PointingHandCursor);
        // A click on the sample picks its meter.
        if (auto *i = qobject_cast<Instrument *>(w))
            connect(i, &Instrument::clicked, button, [button] { button->setChecked(true); });
        else if (auto *c = qobject_cast<StripChart *>(w))
            connect(c, &StripChart::clicked, button, [button] { button->setChecked(true); });
    };

    radio(L1S, "L1S", "Angular Gauge", 0);
    radio(LN1S, "LN1S", "Linear Gauge", 1);
    radio(LS1S, "LS1S", "Sliding Scale", 2);
    radio(DIG, "DIG", "LED Display", 3);
    radio(Trend, "Trend", "Trending", 4);

    L1 = new AngularGauge(meters);
    L1->SetArc(225, 270);
    L1->SetTicks(11, 4);
    L1->SetRange(0, 100);
    L1->SetSections(sections);
    L1->SetPosition(45);
    L1->SetPointerColour(Qt::black);
    L1->setMinimumSize(150, 150);
    sample(L1, "L1", L1S);
    grid->addWidget(L1, 0, 0);

    LN1 = new LinearGauge(meters);
    LN1->SetTicks(6, 4);
    LN1->SetRange(0, 100);
    LN1->SetSections(sections);
    LN1->SetPosition(45);
    LN1->setMinimumSize(80, 150);
    sample(LN1, "LN1", LN1S);
    grid->addWidget(LN1, 0, 1);

    LS1 = new SlidingScale(meters);
    LS1->SetSpan(200);
    LS1->SetPosition(45);
    LS1->setMinimumSize(80, 150);
    sample(LS1, "LS1", LS1S);
    grid->addWidget(LS1, 0, 2);

    auto *led = new QWidget(meters);
    auto *ledColumn = new QVBoxLayout(led);
    ledColumn->setContentsMargins(0, 0, 0, 0);
    DIG1 = new SevenSegmentDisplay(led);
    DIG1->SetDigits(5);
    DIG1->SetPrecision(1);
    DIG1->SetValue(100.0);
    DIG1->SetSegmentColour(MonitorLedColour(0));
    DIG1->setMinimumSize(130, 44);
    sample(DIG1, "DIG1", DIG);
    DIG1B = new LedBar(led);
    DIG1B->SetRange(0, 100);
    DIG1B->SetPosition(100);
    DIG1B->setMinimumHeight(18);
    sample(DIG1B, "DIG1B", DIG);
    ledColumn->addStretch();
    ledColumn->addWidget(DIG1);
    ledColumn->addWidget(DIG1B);
    ledColumn->addStretch();
    grid->addWidget(led, 0, 3);

    CHART01 = new StripChart(meters);
    CHART01->SetChannelCount(1);
    CHART01->SetLegendVisible(false);
    CHART01->SetXLabelsVisible(false);
    CHART01->SetYMajorTicks(5);
    CHART01->SetYRange(0, 100);
    CHART01->SetXRange(0, 40);
    CHART01->SetXTracking(false);
    // A fixed preview trace of 41 points at 50 plus 35 times sin(i/4), staying between 15 and 85
    // inside the 0 to 100 Y range; at i = 0 it is 50, and at i = 6 it is about 84.9.
    for (int i = 0; i <= 40; ++i) {
        const int p = CHART01->AddTimePoint(i);
        CHART01->SetValue(0, p, 50 + 35 * std::sin(i / 4.0));
    }
    CHART01->setMinimumSize(170, 150);
    sample(CHART01, "CHART01", Trend);
    grid->addWidget(CHART01, 0, 4);

    outer->addWidget(meters);

    // The colours and the span.
    auto *options = new QHBoxLayout;
    auto *ledLabel = new QLabel(QStringLiteral("LED Color:"), this);
    COLORBOX = new QComboBox(this);
    COLORBOX->setObjectName(QStringLiteral("COLORBOX"));
    // The entry positions are the LedColour values kept in the settings; FormShow and Accept pass
    // indices between this list and the settings unchanged.
    COLORBOX->addItems(
        {QStringLiteral("Lime"), QStringLiteral("Red"), QStringLiteral("Blue"), QStringLiteral("Yellow")});
    ledLabel->setBuddy(COLORBOX);
    auto *sigLabel = new QLabel(QStringLiteral("Color:"), this);
    SIGCOLORBOX = new QComboBox(this);
    SIGCOLORBOX->setObjectName(QStringLiteral("SIGCOLORBOX"));
    // The entry positions are the ChartColour values kept in the settings.
    SIGCOLORBOX->addItems({QStringLiteral("Black"), QStringLiteral("Red"), QStringLiteral("Blue"),
                           QStringLiteral("Yellow"), QStringLiteral("Lime")});
    sigLabel->setBuddy(SIGCOLORBOX);
    Sig1Color = new ColourShape(this);
    Sig1Color->setObjectName(QStringLiteral("Sig1Color"));
    auto *spanLabel = new QLabel(QStringLiteral("Time Span:"), this);
    TIMEBASE = new QComboBox(this);
    TIMEBASE->setObjectName(QStringLiteral("TIMEBASE"));
    TIMEBASE->addItems(TimeBaseItems());
    TIMEBASE->setMaxVisibleItems(14);
    spanLabel->setBuddy(TIMEBASE);
    options->addWidget(ledLabel);
    options->addWidget(COLORBOX);
    options->addSpacing(24);
    options->addWidget(sigLabel);
    options->addWidget(SIGCOLORBOX);
    options->addWidget(Sig1Color);
    options->addSpacing(24);
    options->addWidget(spanLabel);
    options->addWidget(TIMEBASE);
    options->addStretch();
    outer->addLayout(options);
    // activated fires only for a user's choice, so FormShow setting the indices does not check a
    // radio button.
    connect(COLORBOX, &QComboBox::activated, this, [this] { COLORBOXChange(); });
    connect(SIGCOLORBOX, &QComboBox::activated, this, [this] { SIGCOLORBOXChange(); });

    auto *bottom = new QHBoxLayout;
    auto *notes = new QVBoxLayout;
    notes->addWidget(
        new QLabel(QStringLiteral("Note: All meters use automatic scaling during operation."), this));
    notes->addWidget(new QLabel(QStringLiteral("Select meter then press accept."), this));
    bottom->addLayout(notes, 1);
    SpeedButton1 = new QPushButton(QStringLiteral("&Accept"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    // Accept is the default button, so Enter accepts; Cancel never becomes default when it takes
    // focus.
    SpeedButton1->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("&Cancel"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    bottom->addWidget(SpeedButton1);
    bottom->addWidget(BitBtn1);
    outer->addLayout(bottom);

    setTabOrder(L1S, LN1S);
    setTabOrder(LN1S, LS1S);
    setTabOrder(LS1S, DIG);
    setTabOrder(DIG, Trend);
    setTabOrder(Trend, COLORBOX);
    setTabOrder(COLORBOX, SIGCOLORBOX);
    setTabOrder(SIGCOLORBOX, TIMEBASE);
    setTabOrder(TIMEBASE, SpeedButton1);
    setTabOrder(SpeedButton1, BitBtn1);
}

// MeterAngular and any type not listed fall to the default, the angular gauge's button.
QRadioButton *TSETMONI::TypeButton(int type) const {
    switch (type) {
    case MeterLinear:
        return LN1S;
    case MeterSliding:
        return LS1S;
    case MeterLed:
        return DIG;
    case MeterTrending:
        return Trend;
    default:
        return L1S;
    }
}

int TSETMONI::CheckedType() const {
    // Each type from MeterAngular to MeterTrending is tried in turn; if no button is checked, the
    // angular type is returned.
    for (int t = MeterAngular; t <= MeterTrending; ++t)
        if (TypeButton(t)->isChecked())
            return t;
    return MeterAngular;
}

void TSETMONI::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only a show caused by the program reloads the controls; a spontaneous show from the window
    // system, such as restoring the window, keeps the user's edits.
    if (!event->spontaneous())
        FormShow();
}

void TSETMONI::FormShow() {
    // Cleared so that a reject after this show runs Cancel again.
    closing_ = false;
    // A slot outside the range is treated as the nearest of 1 to 4; the type read here is what
    // Cancel restores.
    const size_t n = size_t(std::clamp(MeterDialogSlot, 1, 4));
    MeterDialogType = settings_.MeterType[n];
    TypeButton(MeterDialogType)->setChecked(true);
    // Stored indices are clamped into each list, so a value the list does not hold selects its
    // first or last entry without changing the settings.
    COLORBOX->setCurrentIndex(std::clamp(settings_.LedColour[n], 0, COLORBOX->count() - 1));
    TIMEBASE->setCurrentIndex(std::clamp(settings_.TimeSpanIndex[n], 0, TimeSpanCount - 1));
    SIGCOLORBOX->setCurrentIndex(std::clamp(settings_.ChartColour[n], 0, SIGCOLORBOX->count() - 1));
    // The samples take the selected colours here, because the combo signals fire only on user
    // choices.
    DIG1->SetSegmentColour(MonitorLedColour(COLORBOX->currentIndex()));
    Sig1Color->SetColour(MonitorChartColour(SIGCOLORBOX->currentIndex()));
    CHART01->SetChannelColour(0, Sig1Color->Colour());
    TypeButton(MeterDialogType)->setFocus();
}

void TSETMONI::COLORBOXChange() {
    // Choosing an LED colour also selects the LED Display type it belongs to.
    DIG->setChecked(true);
    DIG1->SetSegmentColour(MonitorLedColour(COLORBOX->currentIndex()));
}

void TSETMONI::SIGCOLORBOXChange() {
    // Likewise a trace colour selects Trending, then recolours the patch and the sample trace to
    // match.
    Trend->setChecked(true);
    Sig1Color->SetColour(MonitorChartColour(SIGCOLORBOX->currentIndex()));
    CHART01->SetChannelColour(0, Sig1Color->Colour());
}

void TSETMONI::SpeedButton1Click() {
    // All four values of the slot go into the caller's settings object; nothing is written to the
    // settings store here.
    const size_t n = size_t(std::clamp(MeterDialogSlot, 1, 4));
    MeterDialogType = CheckedType();
    settings_.MeterType[n] = MeterDialogType;
    settings_.LedColour[n] = COLORBOX->currentIndex();
    settings_.TimeSpanIndex[n] = TIMEBASE->currentIndex();
    settings_.ChartColour[n] = SIGCOLORBOX->currentIndex();
    // Set before closing, so the reject override does nothing until the next FormShow.
    closing_ = true;
    accept();
}

void TSETMONI::BitBtn1Click() {
    // Only the meter type is restored; the other fields are written only by Accept.
    settings_.MeterType[size_t(std::clamp(MeterDialogSlot, 1, 4))] = MeterDialogType;
    closing_ = true;
    // The base reject is called directly, so the override is not entered again.
    QDialog::reject();
}

void TSETMONI::reject() {
    // Escape and the close box run Cancel, unless Accept or Cancel already ran since the last
    // FormShow; then the call does nothing and the dialog stays open.
    if (!closing_)
        BitBtn1Click();
}
