/*
 * Holds the fixed table of user terminals that the visual setup looks up by button name, and
 * formats what a terminal's parameter is set to in program memory. It also builds the modal
 * terminal dialog, which only shows the three texts given to SetTerminal. How the dialog was left
 * is reported through the global TerminalChangeRequested: true after Change setting, false after
 * Close, Escape or the close box. Dlg1 points at the live dialog. Texts keep carriage returns as
 * line breaks and are turned into newlines only when shown.
 */
#include "params/dlg.h"

#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/plaintext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

bool TerminalChangeRequested = false;
TDlg1 *Dlg1 = nullptr;

namespace {
// Shared by S1..S5, whose descriptions are identical.
const QString kDigitalInput = QStringLiteral("Multi-functional input\r"
                                             "Use SW1 to switch select NPN/PNP\r"
                                             "NPN - use COM. and for PNP use +24V Terminal");
const QString kRelayRating = QStringLiteral("Contact rated capacity: 250VAC/1A or 30VDC/1A");

// A label shows lines broken where the program's texts carry a carriage return.
QString Shown(const QString &text) {
    // Trailing breaks are chopped, so a text ending in a carriage return, as those of
    // ParamProgrammedForText do, adds no empty line.
    QString s = text;
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    return s;
}

QString Code(char group, int number) {
    // The number is zero-padded to three digits: group 'A' and number 50 give "A050".
    return QString(QLatin1Char(group)) + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}
} // namespace

const std::vector<TerminalDef> &Terminals() {
    // Built once, on the first call, by an immediately invoked lambda. The static local keeps the
    // returned reference and pointers into it valid for the rest of the program.
    static const std::vector<TerminalDef> table = [] {
        std::vector<TerminalDef> t;
        auto add = [&t](const char *button, const char *caption, const char *text, char group, int number,
                        const QString &description, const char *keyword) {
            t.push_back({QString::fromLatin1(button), QString::fromLatin1(caption), QString::fromLatin1(text),
                         group, number, description, QString::fromLatin1(keyword)});
        };
        add("S1", "S1", "Digital Input S1", 'A', 50, kDigitalInput, "S1");
        add("S2", "S2", "Digital Input S2", 'A', 51, kDigitalInput, "S2");
        add("S3", "S3", "Digital Input S3", 'A', 52, kDigitalInput, "S3");
        add("S4", "S4", "Digital Input S4", 'A', 53, kDigitalInput, "S4");
        add("S5", "S5", "Digital Input S5", 'A', 54, kDigitalInput, "S5");
        add("S6", "S6", "Input S6/AIN2", 'A', 55,
            QStringLiteral("Multi-functional input\r - Digital Input\r - Secondary Analog Input AIN2 (PID)\r"
                           " - Use SW3 to select V/I for analog input"),
            "S6");
        // R1A, R1B and R1C share parameter A105, and R2A and R2B share A106, so only the button
        // name tells these terminals apart.
        add("R1A", "R1A", "Terminal R1A Relay Output 1 (NO)", 'A', 105,
            QStringLiteral("Multi-functional terminal - Normally Open\r") + kRelayRating, "A105");
        add("R1B", "R1B", "Terminal R1B Relay Output 1 (NC)", 'A', 105,
            QStringLiteral("Multi-functional terminal - Normally Closed\r") + kRelayRating, "A105");
        add("R1C", "R1C", "Terminal R1C Relay Output 1", 'A', 105,
            QStringLiteral("Multi-functional terminal - Common Contact\r") + kRelayRating, "A105");
        add("R2A", "R2A", "Terminal R2A Relay Output 2", 'A', 106,
            QStringLiteral("Multi-functional terminal - Normally Open\r") + kRelayRating, "A106");
        add("R2B", "R2B", "Terminal R2B Relay Output 2", 'A', 106,
            QStringLiteral("Multi-functional terminal - Normally Open\r") + kRelayRating, "A106");
        add("AIN", "AIN", "Multi-function Analog Input 1", 'A', 56,
            QStringLiteral("Analog input that can be used for frequency reference and other\rfunctions.\r"
                           "Use SW2 to switch select Voltage/Current Input"),
            "AIN(1)");
        add("FMP", "FM+", "Multi-function Analog Ouput FM+", 'A', 103,
            QStringLiteral("Analog output that can be programmed for several drive signals\r"
                           "Range 0-10VDC, Maximum 2mA"),
            "Analog Output");
        // Power terminals have group 0, so HasParameter is false and their keyword is empty.
        add("P10V", "+10V", "Terminal +10VDC", 0, 0,
            QStringLiteral("Power supply for external potentiometer.\rMaximum output current 20mA"), "");
        add("P24V", "+24V", "Terminal +24VDC", 0, 0,
            QStringLiteral("Power supply for common contact S1-S5 in PNP mode.\r"
                           "Use SW1 for NPN/PNP Mode.Maximum output current 20mA"),
            "");
        add("COM", "COM", "Terminal COM", 0, 0,
            QStringLiteral("Used as Common for Terminal S1-S6 in NPN mode.\rUse SW1 for NPN/PNP Mode."), "");
        return t;
    }();
    return table;
}

const TerminalDef *FindTerminal(const QString &button) {
    // A linear search in table order in which the first match wins. The returned pointer points
    // into the static table.
    for (const TerminalDef &t : Terminals())
        if (t.Button == button)
            return &t;
    return nullptr;
}

QString FormatTerminalValue(float Value, float Scale) {
    int decimals = 0;
    // Equality is exact: only these four scales give decimals, and any other scale, including 1,
    // gives none. The value itself is not divided by the scale.
    if (Scale == 10000.0f)
        decimals = 4;
    else if (Scale == 1000.0f)
        decimals = 3;
    else if (Scale == 100.0f)
        decimals = 2;
    else if (Scale == 10.0f)
        decimals = 1;
    // Value == 0 also holds for -0.0, so replacing it with +0.0 keeps the minus sign off a zero.
    const double v = Value == 0.0f ? 0.0 : static_cast<double>(Value); // no "-0.0"
    // Example: 12.5 with scale 10 gives "12.5", and 12.5 with scale 100 gives "12.50".
    return QString::number(v, 'f', decimals).left(10);
}

QString ParamProgrammedForText(char Group, char SubGroup, int Number) {
    const QString code = Code(Group, Number);
    // Only the low two bits of ControlMode select the per-mode entries.
    const int mode = ControlMode & 3;
    QString text = code + QStringLiteral(" N/A ");
    // The loop never breaks, so when several records match, the text of the last one stands. With
    // no match, the code followed by " N/A " is returned.
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = ParamList[static_cast<std::size_t>(i)].get();
        if (!r || r->Group != Group || r->SubGroup != SubGroup || r->Number != Number ||
            !r->ModePresent[mode])
            continue;
        const float value = r->ModeValues[mode];
        if (r->EditType == 0) {
            text = code + QStringLiteral("= ") + FormatTerminalValue(value, r->Scale) + QLatin1Char(' ') +
                   r->Unit + QLatin1Char('\r');
        } else if (r->EditType == 1) {
            // Choice values are whole numbers, so the stored float is rounded to the nearest
            // before comparing. A choice counts only if it is allowed in the current mode, and the
            // loop stops at MaxChoiceSlots even if ChoiceCount is larger.
            const long long wanted = std::llround(static_cast<double>(value));
            for (int k = 1; k <= r->ChoiceCount && k <= MaxChoiceSlots; ++k)
                if (ChoiceValue(*r, k) == wanted && r->ChoiceModes[static_cast<std::size_t>(k)][mode])
                    text = code + QStringLiteral("= ") + r->ChoiceTexts[static_cast<std::size_t>(k)] +
                           QLatin1Char('\r');
        } else {
            // Any other edit type gives an empty text, unless a later matching record sets it
            // again.
            text.clear();
        }
    }
    return text;
}

TDlg1::TDlg1(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Dlg1"));
    setWindowTitle(QStringLiteral("Visual Setup"));
    setModal(true);
    FormCreate();

    auto *col = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // Bold, top-aligned captions go in the left column, and values go in the stretching right
    // column.
    auto caption = [this](const QString &text) {
        auto *l = PlainLabel(new QLabel(text, this));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    // Value labels start as "-" and can be selected with the mouse so that their text can be
    // copied.
    auto value = [this](const QString &name) {
        auto *l = PlainLabel(new QLabel(QStringLiteral("-"), this));
        l->setObjectName(name);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    TERMINALTEXT = value(QStringLiteral("TERMINALTEXT"));
    TERMINALDESCRIPTION = value(QStringLiteral("TERMINALDESCRIPTION"));
    TERMINALPROGRAMMEDFOR = value(QStringLiteral("TERMINALPROGRAMMEDFOR"));
    grid->addWidget(caption(QStringLiteral("Terminal: ")), 0, 0);
    grid->addWidget(TERMINALTEXT, 0, 1);
    grid->addWidget(caption(QStringLiteral("Description:")), 1, 0);
    grid->addWidget(TERMINALDESCRIPTION, 1, 1);
    grid->addWidget(caption(QStringLiteral("Programmed for: ")), 2, 0);
    grid->addWidget(TERMINALPROGRAMMEDFOR, 2, 1);
    grid->setColumnStretch(1, 1);
    col->addLayout(grid);
    col->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    PRGBUTTON = new QPushButton(QStringLiteral("&Change setting "), this);
    PRGBUTTON->setObjectName(QStringLiteral("PRGBUTTON"));
    PRGBUTTON->setToolTip(QStringLiteral("Go to parameter table"));
    F3OK = new QPushButton(QStringLiteral("&Close"), this);
    F3OK->setObjectName(QStringLiteral("F3OK"));
    F3OK->setToolTip(QStringLiteral("Close dialog window and return to visual setup screen"));
    // Close is the default button, so Enter leaves without asking for a change.
    F3OK->setDefault(true);
    buttons->addWidget(PRGBUTTON);
    buttons->addWidget(F3OK);
    col->addLayout(buttons);
    connect(F3OK, &QPushButton::clicked, this, &TDlg1::OKCLOSE);
    connect(PRGBUTTON, &QPushButton::clicked, this, &TDlg1::PRGBUTTONClick);
    setTabOrder(PRGBUTTON, F3OK);
    resize(500, 230);
    // Other code reaches the dialog through this global until the destructor clears it.
    Dlg1 = this;
}

TDlg1::~TDlg1() {
    // Clears the global only if a newer dialog has not replaced it.
    if (Dlg1 == this)
        Dlg1 = nullptr;
}

void TDlg1::FormCreate() {
    ScaleForm(this, 96);
}

void TDlg1::SetTerminal(const QString &text, const QString &description, const QString &programmedFor) {
    TERMINALTEXT->setText(Shown(text));
    TERMINALDESCRIPTION->setText(Shown(description));
    TERMINALPROGRAMMEDFOR->setText(Shown(programmedFor));
}

void TDlg1::showEvent(QShowEvent *event) {
    // Spontaneous shows come from the window system. Only a show started by the program resets the
    // flag.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TDlg1::FormShow() {
    // Closing by the close box counts as Close.
    TerminalChangeRequested = false;
}

void TDlg1::OKCLOSE() {
    TerminalChangeRequested = false;
    // Rejected here and Accepted in PRGBUTTONClick give exec() a result that agrees with the flag.
    done(QDialog::Rejected);
}

void TDlg1::PRGBUTTONClick() {
    TerminalChangeRequested = true;
    done(QDialog::Accepted);
}

// Escape and the close box both reach reject, so routing them to OKCLOSE keeps the flag false.
void TDlg1::reject() {
    OKCLOSE();
}
