/*
 * Keeps one custom full-scale level and one Active flag for each monitor slot 1 to 6 in shared
 * arrays, and provides the dialog that edits one slot at a time. ReadMonitorScaleLevels loads the
 * levels from the settings store; Accept writes the edited level back there, but sets the slot's
 * Active flag only in memory. ShowSignalScaling sets ScaleDialogSlot, calls FormShow to load that
 * slot into the controls and then runs the dialog. FormShow and Accept both read the slot through
 * Slot(), so the slot must be set before FormShow. A level is rounded to two decimals and limited
 * when the edit loses focus or is accepted.
 */
#include "panels/scl.h"

#include "model/vardrive.h"
#include "platform/instruments.h"
#include "platform/messages.h"
#include "platform/plaintext.h"
#include "platform/settings.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

std::array<double, 7> MonitorScaleLevel{0, 100, 100, 100, 100, 100, 100};
std::array<bool, 7> MonitorScaleActive{};
int ScaleDialogSlot = 1;
SmallInt ScaleDialogMode = 0;
// The constructor registers each dialog here and the destructor clears it, so ShowSignalScaling
// can reuse a live instance.
TSCALE *SCALE = nullptr;

namespace {
const QString ScaleKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\SCL\\SETTINGS");
const QString SettingsSection = QStringLiteral("SCALE");
constexpr int MaxLLength = 8;

// Surrounding spaces are ignored; text that does not parse, infinity and NaN give no value, so
// each caller chooses its own fallback.
std::optional<double> TextNumber(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The level as the edit shows it: two decimals, within 1..2000.
double ClampLevel(double v) {
    // Rounds to two decimals first: 12.345 becomes 1234.5, rounds to 1235 and gives 12.35. Only a
    // result of 0 or less goes to the minimum, so 0.001 rounds to 0 and becomes 1, while 0.25 is
    // kept as it is.
    v = std::round(v * 100) / 100;
    if (v > ScaleLevelMax)
        return ScaleLevelMax;
    if (v <= 0)
        return ScaleLevelMin;
    return v;
}

// Keeps the shared slot inside 1 to 6, so the seven-element arrays are indexed within bounds
// whatever ScaleDialogSlot holds.
int Slot() {
    return std::clamp(ScaleDialogSlot, 1, 6);
}
} // namespace

void InitSignalScaling() {
    MonitorScaleLevel.fill(100);
    MonitorScaleLevel[0] = 0;
    MonitorScaleActive.fill(false);
    ScaleDialogSlot = 1;
    ScaleDialogMode = 0;
}

void ReadMonitorScaleLevels() {
    SettingsStore reg(ScaleKey);
    for (int i = 1; i <= 6; ++i) {
        const QString text =
            reg.ReadString(SettingsSection, QStringLiteral("MSCALE%1").arg(i), QStringLiteral("100.0"));
        if (const auto v = TextNumber(text.left(20)))
            MonitorScaleLevel[i] = ClampLevel(*v);
    }
}

TSCALE::TSCALE(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SCALE"));
    setWindowTitle(QStringLiteral("Signal Scaling"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto *note = new QLabel(QStringLiteral("Signal will be scaled according to maximum"), this);
    auto *maxLabel = new QLabel(QStringLiteral("Maximum"), this);
    MaxL = new QLineEdit(this);
    MaxL->setObjectName(QStringLiteral("MaxL"));
    MaxL->setToolTip(QStringLiteral("Enter maximum level"));
    MaxL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    MaxL->setMaximumWidth(MaxL->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 16);
    MaxL->installEventFilter(this);
    maxLabel->setBuddy(MaxL);
    CB1 = new QCheckBox(QStringLiteral("Active"), this);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->setToolTip(QStringLiteral("Activate custom scaling"));
    Comment = PlainLabel(new QLabel(this));
    Comment->setObjectName(QStringLiteral("Comment"));
    OKBTN = new QPushButton(QStringLiteral("&Accept"), this);
    OKBTN->setObjectName(QStringLiteral("OKBTN"));
    OKBTN->setToolTip(QStringLiteral("Accept setup, return to main menu"));
    CANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    CANCEL->setObjectName(QStringLiteral("CANCEL"));
    CANCEL->setToolTip(QStringLiteral("Discard changes, return to main menu"));
    // Enter in the level only reformats it; no button is the default.
    OKBTN->setAutoDefault(false);
    CANCEL->setAutoDefault(false);
    connect(OKBTN, &QPushButton::clicked, this, &TSCALE::BitBtn1Click);
    connect(CANCEL, &QPushButton::clicked, this, &TSCALE::BitBtn2Click);

    auto *level = new QHBoxLayout;
    level->addWidget(maxLabel);
    level->addWidget(MaxL);
    level->addSpacing(16);
    level->addWidget(CB1);
    level->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBTN);
    buttons->addWidget(CANCEL);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(level);
    layout->addWidget(Comment);
    layout->addStretch();
    layout->addLayout(buttons);
    setTabOrder(MaxL, CB1);
    setTabOrder(CB1, OKBTN);
    setTabOrder(OKBTN, CANCEL);
    // The dialog cannot be resized: it takes 299 by 145, or the layout's size hint where that is
    // larger.
    setFixedSize(QSize(299, 145).expandedTo(sizeHint()));

    ScaleForm(this, 96);
    // This placeholder shows only until FormShow loads the slot's level; the stored levels are
    // read here, so they are present before the first show.
    MaxL->setText(QStringLiteral("100.00"));
    ReadMonitorScaleLevels();
    SCALE = this;
}

TSCALE::~TSCALE() {
    if (SCALE == this)
        SCALE = nullptr;
}

void TSCALE::FormShow() {
    const int slot = Slot();
    setWindowTitle(QStringLiteral("Monitor Signal %1 Scaling").arg(slot));
    Comment->clear();
    // Two decimals, cut to ten characters; focus and a full selection follow so the first
    // keystroke replaces the level.
    MaxL->setText(FormatFixed(MonitorScaleLevel[slot], 2).left(10));
    CB1->setChecked(MonitorScaleActive[slot]);
    MaxL->setFocus();
    MaxL->selectAll();
}

void TSCALE::MaxLExit() {
    // Text that is no number becomes 0, which ClampLevel turns into 1: "abc" shows 1.00, and 2500
    // shows 2000.00.
    const double v = TextNumber(MaxL->text()).value_or(0);
    MaxL->setText(FormatFixed(ClampLevel(v), 2));
}

void TSCALE::BitBtn1Click() {
    // The level is checked here too: Enter and the access key accept without leaving the edit.
    MaxLExit();
    const int slot = Slot();
    // After MaxLExit the text parses, so the stored level is the limited value the edit shows, and
    // the settings store receives that same text.
    MonitorScaleLevel[slot] = TextNumber(MaxL->text()).value_or(ScaleLevelMin);
    MonitorScaleActive[slot] = CB1->isChecked();
    SettingsStore reg(ScaleKey);
    reg.WriteString(SettingsSection, QStringLiteral("MSCALE%1").arg(slot), MaxL->text());
    FlushSettings(reg, QStringLiteral("scale setup"));
    accept();
}

void TSCALE::BitBtn2Click() {
    // The base reject is called directly; the reject override routes Escape and the close box
    // here, and this call does not loop back into it.
    QDialog::reject();
}

void TSCALE::reject() {
    BitBtn2Click();
}

bool TSCALE::eventFilter(QObject *watched, QEvent *event) {
    if (watched == MaxL && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter only reformats a parseable level to two decimals, without the 1 to 2000 limit, and
        // is consumed so the dialog never sees it; the limit is applied on focus loss and on
        // Accept.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (const auto v = TextNumber(MaxL->text()))
                MaxL->setText(FormatFixed(*v, 2));
            return true;
        }
        if (key->key() == Qt::Key_Backspace)
            return false;
        // Keys that type a character: only digits and the point, and no more than fits. Escape, Tab
        // and the editing shortcuts carry control characters as their text and go on as usual.
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            const QChar c = text.at(0);
            if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.'))
                return true;
            // A typed character replaces the selection, so the test uses the length minus the
            // selection: with 8 characters and 2 of them selected, the key is let through.
            if (MaxL->text().size() - MaxL->selectedText().size() >= MaxLLength)
                return true;
        }
    } else if (watched == MaxL && event->type() == QEvent::FocusOut) {
        MaxLExit();
    }
    return QDialog::eventFilter(watched, event);
}

int ShowSignalScaling(int slot) {
    // Without a live dialog a temporary one is made; its constructor registers it in SCALE and its
    // destructor clears SCALE when the function returns.
    std::unique_ptr<TSCALE> own;
    TSCALE *form = SCALE;
    if (!form) {
        own = std::make_unique<TSCALE>();
        form = own.get();
    }
    // Set before FormShow, which reads it; a slot outside the range is clamped, so 9 edits slot 6.
    ScaleDialogSlot = std::clamp(slot, 1, 6);
    form->FormShow();
    return Messages().RunDialog(*form, QStringLiteral("TSCALE"), form->windowTitle());
}
