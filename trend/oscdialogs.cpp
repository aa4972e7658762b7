/*
 * Three small dialogs of the trend recorder, each made once at start-up and reached through a
 * global pointer. The colour dialog applies a chosen colour at once to the chart, to its own
 * circle and to the settings, and passes its circles to the trend window on Accept. The
 * sample-rate and trigger dialogs each have one edit that is guarded twice. Their event filter
 * swallows refused keys and commits the value on Enter or focus loss, while a TypedText helper
 * cuts back pasted or typed text. Only the sample rate's value is static, so it outlives the
 * dialog.
 */
#include "trend/oscdialogs.h"

#include "model/vardrive.h"
#include "platform/instruments.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "platform/stripchart.h"
#include "trend/oscil.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

// Each destructor below sets its pointer back to null, but only while the pointer still names that
// instance.
TSIGCOLOR *SIGCOLOR = nullptr;
TSMP *SMP = nullptr;
TTRG *TRG = nullptr;
// The divisor before any dialog has shown; FormShow puts it into the edit.
Word TSMP::SampleDialogValue = 10;

namespace {
// The settings key under which BitBtnClick writes each trace colour.
const QString SettingsKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\OSC\\SETTINGS");
// The characters a key may type: digits and minus for the divisor, plus the point for the level.
const QString SampleKeys = QStringLiteral("0123456789-");
const QString LevelKeys = QStringLiteral("0123456789-.");
// How many characters typing or pasting may make up; text the program sets may be longer.
constexpr int SampleTypedLength = 4;
constexpr int LevelTypedLength = 8;

constexpr Qt::WindowFlags DialogFlags =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

bool IsEnter(const QKeyEvent &key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// A key that types a character other than `allowed`. Backspace, Escape, Tab and the editing
// shortcuts carry control characters or modifiers and go on as usual.
bool RefusedKey(const QKeyEvent &key, const QString &allowed) {
    // A key with no text, a non-printing character, or Ctrl or Meta held is never refused here, so
    // Ctrl+V goes on and its pasted text is cut back by TypedText instead.
    const QString text = key.text();
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    return !allowed.contains(text.at(0));
}

// What is typed or pasted into an edit keeps only the characters a key may type, and no more of
// them than fit in `limit`. A text the program puts there itself may be longer (65535 in a
// four-character edit), so the edit itself has no maximum length.
class TypedText final : public QObject {
public:
    // Parented to the edit, so it is deleted with it; last_ follows every text change, the
    // program's own setText included, and Filter takes it as the text an edit replaced.
    TypedText(QLineEdit *edit, const QString &allowed, int limit)
        : QObject(edit), edit_(edit), allowed_(allowed), limit_(limit), last_(edit->text()) {
        connect(edit, &QLineEdit::textChanged, this, [this] { last_ = edit_->text(); });
        connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) { Filter(text); });
    }

private:
    // Example: last_ "12", the user pastes "a345" at the end, so the text is "12a345" and kept is
    // "12345". That gives head 2 and tail 0, inserted "345" cut to 4-2-0 = 2 characters, "34", and
    // the result "1234".
    void Filter(const QString &text) {
        const QString before = last_;
        QString kept;
        for (const QChar c : text)
            if (allowed_.contains(c))
                kept += c;
        // The edit put something in place of a piece of the old text: the old and new texts share
        // a head and a tail, and only what lies between them is new.
        qsizetype head = 0;
        while (head < before.size() && head < kept.size() && before.at(head) == kept.at(head))
            ++head;
        qsizetype tail = 0;
        while (tail < before.size() - head && tail < kept.size() - head &&
               before.at(before.size() - 1 - tail) == kept.at(kept.size() - 1 - tail))
            ++tail;
        QString inserted = kept.mid(head, kept.size() - head - tail);
        // Only the new piece is cut, so when the old text already exceeds the limit nothing can be
        // added, yet deleting still goes through unchanged.
        inserted.truncate(std::max<qsizetype>(0, limit_ - head - tail));
        const QString result = before.left(head) + inserted + before.right(tail);
        // The text is rewritten only when something was dropped; setText raises no textEdited, so
        // Filter does not run again, and the cursor goes just after the kept piece.
        if (result != text) {
            edit_->setText(result);
            edit_->setCursorPosition(int(head + inserted.size()));
        }
    }

    QLineEdit *edit_;
    QString allowed_;
    int limit_;
    QString last_;
};

// Runs the chooser through Messages().RunDialog; nullopt when it is not accepted or gives no valid
// colour, and selectedColor is preferred over currentColor.
std::optional<QColor> ChooseColour(QWidget *parent, const QColor &initial) {
    QColorDialog dialog(initial, parent);
    if (Messages().RunDialog(dialog, QStringLiteral("ColorDialog"), QString()) != QDialog::Accepted)
        return std::nullopt;
    const QColor c = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

// Every button made here starts with autoDefault off; TSIGCOLOR turns it back on for its own.
QPushButton *Button(QWidget *parent, const char *name, const QString &text, const QString &hint) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    // Enter in an edit or a list has its own meaning; it never presses a button that has no focus.
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons) {
    auto *row = new QHBoxLayout;
    // The stretch pushes the buttons to the right end of the row.
    row->addStretch(1);
    for (QPushButton *b : buttons)
        row->addWidget(b);
    return row;
}
} // namespace

// ---------------------------------------------------------------- signal colours

TSIGCOLOR::TSIGCOLOR(QWidget *parent) : QDialog(parent), key_(SettingsKey) {
    // The circle and button arrays are indexed 1..TrendChannels, so slot 0 stays null.
    setObjectName(QStringLiteral("SIGCOLOR"));
    setWindowTitle(QStringLiteral("Signal Colors"));
    setWindowFlags(DialogFlags);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    for (int n = 1; n <= TrendChannels; ++n) {
        auto *label = new QLabel(QStringLiteral("Signal %1:").arg(n), this);
        auto *circle = new TColorCircle(this);
        circle->setObjectName(QStringLiteral("SIGCOLOR%1").arg(n));
        circle->setToolTip(QStringLiteral("Click here to change trace color"));
        circle->setMinimumSize(22, 22);
        circle->unsetCursor();
        SIGCOLOR[size_t(n)] = circle;
        auto *change = Button(this, "", QStringLiteral("Change"), QString());
        change->setObjectName(QStringLiteral("BitBtn%1").arg(n));
        BitBtn[size_t(n)] = change;
        // Each Change button captures its own channel number.
        connect(change, &QPushButton::clicked, this, [this, n] { BitBtnClick(n); });
        grid->addWidget(label, n - 1, 0);
        grid->addWidget(circle, n - 1, 1);
        grid->addWidget(change, n - 1, 2);
    }
    OKBTN = Button(this, "OKBTN", QStringLiteral("&Accept"), QStringLiteral("Accept changes"));
    CANCEL = Button(this, "CANCEL", QStringLiteral("&Cancel"), QStringLiteral("Discard changes"));
    // Nothing here but buttons: Enter presses the one that has the focus.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(true);
    connect(OKBTN, &QPushButton::clicked, this, &TSIGCOLOR::OKBTNClick);
    connect(CANCEL, &QPushButton::clicked, this, &TSIGCOLOR::CANCELClick);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(ButtonRow({OKBTN, CANCEL}));
    // Tab runs down the Change buttons, then Accept, then Cancel.
    for (int n = 1; n < TrendChannels; ++n)
        setTabOrder(BitBtn[size_t(n)], BitBtn[size_t(n + 1)]);
    setTabOrder(BitBtn[size_t(TrendChannels)], OKBTN);
    setTabOrder(OKBTN, CANCEL);
    // At least 220 pixels wide, and fixed at that size.
    setFixedSize(sizeHint().expandedTo(QSize(220, 0)));
}

TSIGCOLOR::~TSIGCOLOR() {
    if (::SIGCOLOR == this)
        ::SIGCOLOR = nullptr;
}

// The window named by Scope while it exists; QPointer turns null when that window is destroyed,
// and then the start-up window is used.
TOscilloscope *TSIGCOLOR::TrendWindow() const {
    return Scope ? Scope.data() : Oscilloscope;
}

// Loads the dialog's circles from the window's; with no window they keep what they had.
void TSIGCOLOR::FormShow() {
    if (TOscilloscope *w = TrendWindow())
        for (int n = 1; n <= TrendChannels; ++n)
            SIGCOLOR[size_t(n)]->SetColour(w->SIGCOLOR[size_t(n)]->Colour());
}

// Out-of-range channels and a cancelled chooser change nothing. Otherwise the chart's channel,
// counted from 0 (hence n - 1), the dialog's circle and the COLORS/COLORSIG<n> setting all take
// the colour at once.
void TSIGCOLOR::BitBtnClick(int n) {
    if (n < 1 || n > TrendChannels)
        return;
    const auto c = ChooseColour(this, SIGCOLOR[size_t(n)]->Colour());
    if (!c)
        return;
    if (TOscilloscope *w = TrendWindow())
        w->OSC1->SetChannelColour(n - 1, *c);
    SIGCOLOR[size_t(n)]->SetColour(*c);
    SettingsStore store(key_);
    store.WriteString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG%1").arg(n),
                      QString::number(ToWinColor(*c)));
    FlushSettings(store, QStringLiteral("trend setup"));
}

// Only the window's circles wait for Accept; the chart and the settings already have the colours.
void TSIGCOLOR::OKBTNClick() {
    if (TOscilloscope *w = TrendWindow())
        for (int n = 1; n <= TrendChannels; ++n)
            w->SIGCOLOR[size_t(n)]->SetColour(SIGCOLOR[size_t(n)]->Colour());
    accept();
}

void TSIGCOLOR::CANCELClick() {
    // What was changed is already on the chart and in the settings; the trend window's circles
    // take it at its next show.
    reject();
}

// ---------------------------------------------------------------- sample rate

TSMP::TSMP(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SMP"));
    setWindowTitle(QStringLiteral("Sample Rate"));
    setWindowFlags(DialogFlags);

    auto *label = new QLabel(QStringLiteral("1/n Samples"), this);
    SAMPLER = new QLineEdit(this);
    SAMPLER->setObjectName(QStringLiteral("SAMPLER"));
    SAMPLER->setToolTip(QStringLiteral("1 out of n Samples is stored"));
    SAMPLER->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for six digits plus a margin.
    SAMPLER->setFixedWidth(SAMPLER->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    // The filter sees key presses and focus loss; TypedText sees the edits that get through.
    SAMPLER->installEventFilter(this);
    new TypedText(SAMPLER, SampleKeys, SampleTypedLength);
    label->setBuddy(SAMPLER);
    OKBTN = Button(this, "OKBTN", QStringLiteral("&Accept"), QStringLiteral("Accept sample rate"));
    connect(OKBTN, &QPushButton::clicked, this, &TSMP::OKBTNClick);

    auto *edit = new QHBoxLayout;
    edit->addWidget(label);
    edit->addWidget(SAMPLER);
    edit->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(edit);
    layout->addSpacing(6);
    layout->addLayout(ButtonRow({OKBTN}));
    setTabOrder(SAMPLER, OKBTN);
    setFixedSize(sizeHint().expandedTo(QSize(200, 0)));

    // A start value only; FormShow replaces it with SampleDialogValue.
    SAMPLER->setText(QStringLiteral("10"));
}

TSMP::~TSMP() {
    if (SMP == this)
        SMP = nullptr;
}

void TSMP::FormShow() {
    // Selected so the first key typed replaces the whole value.
    SAMPLER->setText(QString::number(SampleDialogValue));
    SAMPLER->setFocus();
    SAMPLER->selectAll();
}

// A blank or non-numeric text stores 0; other values are cut to 16 bits.
void TSMP::TakeEditNumber() {
    bool ok = false;
    const int v = SAMPLER->text().trimmed().toInt(&ok);
    // Kept as the 16-bit value it is, so "-1" stands for 65535.
    SampleDialogValue = ok ? Word(v) : 0;
}

// Leaving the edit raises 0 to 1, so a blank or "0" shows "1" afterwards.
void TSMP::SAMPLERExit() {
    TakeEditNumber();
    if (SampleDialogValue == 0)
        SampleDialogValue = 1;
    SAMPLER->setText(QString::number(SampleDialogValue));
}

void TSMP::OKBTNClick() {
    // The access key accepts without leaving the edit.
    SAMPLERExit();
    accept();
}

void TSMP::done(int result) {
    // However the dialog closes, the caller never reads a divisor of 0 (Enter may have left one).
    if (SampleDialogValue == 0)
        SampleDialogValue = 1;
    QDialog::done(result);
}

// Enter commits and shows the value without raising 0 to 1, and is swallowed so it closes nothing.
// Focus loss commits and then goes on to the edit, and refused keys are swallowed.
bool TSMP::eventFilter(QObject *watched, QEvent *event) {
    if (watched == SAMPLER) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (IsEnter(*key)) {
                TakeEditNumber();
                SAMPLER->setText(QString::number(SampleDialogValue));
                return true;
            }
            if (RefusedKey(*key, SampleKeys))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            SAMPLERExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- trigger

TTRG::TTRG(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TRG"));
    setWindowTitle(QStringLiteral("Trigger function"));
    setWindowFlags(DialogFlags);

    auto *channelLabel = new QLabel(QStringLiteral("Trigger #"), this);
    Triggerchannel = new QComboBox(this);
    Triggerchannel->setObjectName(QStringLiteral("Triggerchannel"));
    // Item 0 is Auto and items 1..TrendChannels are the signals, so the index equals the channel
    // number, with 0 for Auto.
    Triggerchannel->addItem(QStringLiteral("Auto"));
    for (int n = 1; n <= TrendChannels; ++n)
        Triggerchannel->addItem(QStringLiteral("Sig %1").arg(n));
    channelLabel->setBuddy(Triggerchannel);
    Edge = new QComboBox(this);
    Edge->setObjectName(QStringLiteral("Edge"));
    Edge->addItems({QStringLiteral("Rise"), QStringLiteral("Fall")});
    auto *levelLabel = new QLabel(QStringLiteral("Level"), this);
    TRIGGERLEV = new QLineEdit(this);
    TRIGGERLEV->setObjectName(QStringLiteral("TRIGGERLEV"));
    TRIGGERLEV->setToolTip(QStringLiteral("Trigger level (real value)"));
    TRIGGERLEV->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "-0000000.00" plus a margin.
    TRIGGERLEV->setFixedWidth(TRIGGERLEV->fontMetrics().horizontalAdvance(QStringLiteral("-0000000.00")) +
                              16);
    TRIGGERLEV->installEventFilter(this);
    new TypedText(TRIGGERLEV, LevelKeys, LevelTypedLength);
    levelLabel->setBuddy(TRIGGERLEV);
    Singleshot = new QCheckBox(QStringLiteral("Single"), this);
    Singleshot->setObjectName(QStringLiteral("Singleshot"));
    Singleshot->setToolTip(QStringLiteral("Check for single trigger"));
    OKBTN = Button(this, "OKBTN", QStringLiteral("&Accept"), QString());
    connect(OKBTN, &QPushButton::clicked, this, &TTRG::OKBTNClick);
    connect(Triggerchannel, &QComboBox::currentIndexChanged, this,
            [this](int item) { TriggerChannel = std::max(0, item); });
    // Item 1 is Fall; any other index means a rising edge.
    connect(Edge, &QComboBox::currentIndexChanged, this, [this](int item) { TriggerFalling = item == 1; });

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->addWidget(channelLabel, 0, 0);
    grid->addWidget(Triggerchannel, 0, 1);
    grid->addWidget(Edge, 0, 2);
    grid->addWidget(levelLabel, 1, 0);
    grid->addWidget(TRIGGERLEV, 1, 1);
    grid->addWidget(Singleshot, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(ButtonRow({OKBTN}));
    setTabOrder(Triggerchannel, Edge);
    setTabOrder(Edge, TRIGGERLEV);
    setTabOrder(TRIGGERLEV, Singleshot);
    setTabOrder(Singleshot, OKBTN);
    setFixedSize(sizeHint());

    Triggerchannel->setCurrentIndex(0);
    Edge->setCurrentIndex(0);
    // The same text TRIGGERLEVExit would show for the starting level of 0.
    TRIGGERLEV->setText(QStringLiteral("0.00"));
}

TTRG::~TTRG() {
    if (TRG == this)
        TRG = nullptr;
}

void TTRG::TRIGGERLEVExit() {
    bool ok = false;
    // C locale, so the decimal separator is always the point that LevelKeys allows, whatever the
    // system language.
    const double v = QLocale::c().toDouble(TRIGGERLEV->text().trimmed(), &ok);
    // A text that is no number leaves the level as it was.
    if (ok && std::isfinite(v))
        TriggerLevel = v;
    // The edit always shows the level with two decimals: "12.5" becomes "12.50", while "-" leaves
    // the old level and shows it.
    TRIGGERLEV->setText(QString::number(TriggerLevel, 'f', 2));
}

void TTRG::OKBTNClick() {
    // Committed first, so the event log records the formatted level.
    TRIGGERLEVExit();
    AddToEventLog(QStringLiteral("Oscilloscope Triggering: set to ") + Triggerchannel->currentText() +
                  QStringLiteral(", ") + Edge->currentText() + QStringLiteral(", Level=") +
                  TRIGGERLEV->text());
    accept();
}

// Enter commits and is swallowed; focus loss commits and goes on; refused keys are swallowed.
bool TTRG::eventFilter(QObject *watched, QEvent *event) {
    if (watched == TRIGGERLEV) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (IsEnter(*key)) {
                TRIGGERLEVExit();
                return true;
            }
            if (RefusedKey(*key, LevelKeys))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            TRIGGERLEVExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}
