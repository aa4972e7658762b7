/*
 * Runs the quick setup: a command that, when offline, first settles how to proceed and then shows
 * a modal six-step wizard over the parameter records. The constructor builds each step's fields,
 * and each field is looked up by its parameter code. FormShow then binds every field to its record
 * index through the "Tag" property, fills the fields from program memory and checks the radio
 * choices from the stored B000 and B004 values. Binding has to come before filling. Each GO button
 * goes through Finish, which writes the radio and application choices into the records, commits
 * every field and marks the program modified. GO 2 then writes everything to the drive through the
 * line scheduler, and GO 3 saves to disk through the setup hooks.
 */
#include "params/wizard.h"

#include "link/scheduler.h"

#include "link/ctrlsel.h"
#include "link/linkhooks.h"
#include "model/ctltable.h"
#include "model/groupbind.h"
#include "model/vardrive.h"
#include "params/ainterm.h"
#include "params/paramfields.h"
#include "params/qsetupsel.h"
#include "params/setuphooks.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/picture.h"
#include "platform/plaintext.h"
#include "platform/services.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace {
// Asked by Finish for GO 1 and GO 2, but only while OptConfirmProgramChange is set.
const QString kTransferQuestion =
    QStringLiteral("Settings will now be transfered to program memory!, Continue?");
// The confirmation asked for GO 3, which also saves to disk after the transfer.
const QString kSaveQuestion =
    QStringLiteral("Settings will be transfered to program memory and saved to disk!, Continue?");
// Asked after every successful GO; Yes closes the wizard as accepted, No leaves it open on the
// confirmation step.
const QString kExitQuestion = QStringLiteral("Would you like to exit the Quick Setup Screen?");
// Shown under every step except the last, whose BuildStep call passes false.
const QString kNextHint = QStringLiteral("Click on \"Next Step\" to proceed.");

// Parameters whose lists drop the backspace key.
bool DropsBackspace(const QString &code) {
    // The prefix test covers every code from A050 to A059, so the digital input lists A050 to A055
    // all refuse backspace. The B000 run/stop list refuses it too.
    return code == QLatin1String("B000") || code.startsWith(QLatin1String("A05"));
}

// Scans records 1 to ParamCount inclusive and skips empty slots. Only subgroup '0' counts, and the
// first match wins; null when no record matches.
ParamRec *FindRecord(char group, int number) {
    for (int i = 1; i <= ParamCount; ++i)
        if (ParamRec *r = ParamList[static_cast<std::size_t>(i)].get())
            if (r->Group == group && r->SubGroup == '0' && r->Number == number)
                return r;
    return nullptr;
}

// The value of the first item of the record's list, allowed in the control mode, whose text
// (after its value) begins with `keyword`; -1 when there is none.
int OptionValue(const ParamRec *r, const QString &keyword) {
    // Only a present list-type record (EditType 1) has items to match. The low two bits of
    // ControlMode pick the mode column in ChoiceModes and ModeValues.
    if (!r || r->EditType != 1 || !RecordPresent(*r))
        return -1;
    const int mode = ControlMode & 3;
    // Item slots are 1-based and capped by both the record's count and the slot array's size.
    // Items not allowed in this mode are skipped.
    for (int i = 1; i <= r->ChoiceCount && i <= MaxChoiceSlots; ++i) {
        if (!r->ChoiceModes[static_cast<std::size_t>(i)][mode])
            continue;
        const QString &text = r->ChoiceTexts[static_cast<std::size_t>(i)];
        // Item texts begin with their value, which is stripped before the keyword test. For
        // example, "01-Keypad control" has '-' at position 2, so the label is "Keypad control",
        // which matches "Keypad". A text without the dash loses only its first two characters.
        const QString label = text.size() > 2 && text.at(2) == QLatin1Char('-') ? text.mid(3) : text.mid(2);
        if (label.startsWith(keyword, Qt::CaseInsensitive))
            return ChoiceValue(*r, i);
    }
    return -1;
}

// Step titles pass a scale of 1.25; other callers keep the default font size.
QLabel *BoldLabel(const QString &text, QWidget *parent, double scale = 1.0) {
    auto *l = PlainLabel(new QLabel(text, parent));
    QFont f = l->font();
    f.setBold(true);
    if (scale != 1.0)
        f.setPointSizeF(f.pointSizeF() * scale);
    l->setFont(f);
    return l;
}

// Word-wrapped, top-left text for the explanations on the steps.
QLabel *TextLabel(const QString &text, QWidget *parent) {
    auto *l = PlainLabel(new QLabel(text, parent));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// Returns the index of the first checked button, or -1 when none is checked; used on RUNSTOP and
// REFERENCE.
int CheckedOption(const auto &buttons) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

void CheckOption(const auto &buttons, int option) {
    // None chosen is a state of its own: the stored value is one no option stands for.
    for (QRadioButton *b : buttons)
        b->setAutoExclusive(false);
    // With exclusivity off, setChecked(false) can also clear the checked button, so an option of
    // -1 leaves the group empty.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(static_cast<int>(i) == option);
    // Restored so that the user's clicks stay exclusive again.
    for (QRadioButton *b : buttons)
        b->setAutoExclusive(true);
}
} // namespace

// ---- The command

void QuickSetupCommand() {
    // Logged before the busy test, so a refused start is logged too.
    AddToEventLog(QStringLiteral("Quick setup activated"));
    // While a transfer runs, the command stops without a message.
    if (TransferBusy)
        return;
    // Runs the model dialog when it exists and refreshes the status bar. It counts as a selection
    // only when the dialog was not cancelled and exists.
    auto driveSelection = [] {
        if (CTRLMETH)
            Messages().RunDialog(*CTRLMETH, QStringLiteral("CTRLMETH"), CTRLMETH->windowTitle());
        Services().UpdateStatusBar();
        return !DriveSelectionCancelled && CTRLMETH;
    };
    // Offline, the selection dialog sets QuickSetupMode: 0 aborts, 1 asks for a model, and any
    // other value offers to go online.
    if (!CommOnline) {
        TQSetupSelection selection(Services().DialogParent());
        selection.FormShow();
        Messages().RunDialog(selection, QStringLiteral("QSetupSelection"), selection.windowTitle());
        if (QuickSetupMode == 0)
            return;
        // A model is picked offline; OK then the drive selection must both succeed before the
        // wizard opens.
        if (QuickSetupMode == 1) {
            if (MessageDlg(QStringLiteral("Please select a model for the Quick Setup in the next screen."),
                           MsgKind::Information, MsgButtons::OKAbort) != MsgResult::OK)
                return;
            if (!driveSelection())
                return;
        } else if (MessageDlg(QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"),
                              MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
            // The online hook may be missing, so CommOnline is tested afterwards; a failed or
            // missing attempt ends the command.
            if (SetupHooks.GoOnline)
                SetupHooks.GoOnline();
            if (!CommOnline)
                return;
        } else {
            // Declining to go online offers an offline file. That path again needs a drive
            // selection, and it reaches the wizard with CommOnline still false.
            if (MessageDlg(QStringLiteral("Would you like to create a Quick Setup File Offline?"),
                           MsgKind::Confirmation, MsgButtons::YesNo) != MsgResult::Yes)
                return;
            if (!driveSelection())
                return;
        }
    }
    // Only an online start over a nonzero connection type needs the network prelude. Offline
    // starts skip it.
    if (CommOnline && ConnectionType != 0 && !Services().NetworkPrelude(nullptr, QString()))
        return;
    {
        // The block ends the wizard's life before the status bar is refreshed.
        auto wizard = std::make_unique<TQuickSetup>(Services().DialogParent());
        wizard->FormShow();
        Messages().RunDialog(*wizard, QStringLiteral("QuickSetup"), wizard->windowTitle());
    }
    Services().UpdateStatusBar();
}

// ---- The window

const QStringList &TQuickSetup::Applications() {
    // The order is significant: UpdateApplicationClass treats indices 1, 8, 12 and 20 (the
    // centrifugal blower, fan and pump and the fresh water pumps) as variable torque. An insertion
    // would shift that mapping.
    static const QStringList list = {QStringLiteral("Binder/Gatherers"),
                                     QStringLiteral("Blower - Centrifugal"),
                                     QStringLiteral("Broachers"),
                                     QStringLiteral("Calenders"),
                                     QStringLiteral("Conveyor"),
                                     QStringLiteral("Cutt-off Machines"),
                                     QStringLiteral("Extruder - Plastic"),
                                     QStringLiteral("Extruder - Rubber"),
                                     QStringLiteral("Fans - Centrifugal"),
                                     QStringLiteral("Feeders"),
                                     QStringLiteral("Fiber Spinning"),
                                     QStringLiteral("Forming Machines"),
                                     QStringLiteral("Fresh Water Pumps"),
                                     QStringLiteral("Kiln Drives"),
                                     QStringLiteral("Magazine Press"),
                                     QStringLiteral("Mixer"),
                                     QStringLiteral("Oven Drive"),
                                     QStringLiteral("Paper Converting"),
                                     QStringLiteral("Planer"),
                                     QStringLiteral("Press - Punch"),
                                     QStringLiteral("Pump - Centrifugal"),
                                     QStringLiteral("Pump - Positive Displacement"),
                                     QStringLiteral("Slashers"),
                                     QStringLiteral("Slitters"),
                                     QStringLiteral("Stacker Reclaimers"),
                                     QStringLiteral("Stoker Drives")};
    return list;
}

// Index-aligned with the RUNSTOP buttons. Each keyword is matched by OptionValue against the start
// of the B000 item labels.
const QStringList &TQuickSetup::RunStopKeywords() {
    static const QStringList list = {QStringLiteral("Keypad"), QStringLiteral("External"),
                                     QStringLiteral("Communication")};
    return list;
}

// Index-aligned with the REFERENCE buttons and matched against the B004 list. "Analog" covers the
// "Analog Input" caption.
const QStringList &TQuickSetup::ReferenceKeywords() {
    static const QStringList list = {QStringLiteral("Keypad"), QStringLiteral("Potentiometer"),
                                     QStringLiteral("Analog"), QStringLiteral("Communication"),
                                     QStringLiteral("Pulse follower")};
    return list;
}

TQuickSetup::TQuickSetup(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("QuickSetup"));
    setWindowTitle(QStringLiteral("Quick Setup "));
    setModal(true);
    ScaleForm(this, 96);
    // The callback answers true for lists where APPKeyPress refuses backspace: the application
    // list, B000 and the A05x lists.
    paramFields_ =
        new TParamFields(this, [this](QComboBox *list) { return !APPKeyPress(list, Qt::Key_Backspace); });

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    WizardPages = new TPageControl(this);
    WizardPages->setObjectName(QStringLiteral("WizardPages"));
    col->addWidget(WizardPages, 1);
    // The step order fixes both the tab order and the order in which fields_ fills, since each
    // builder calls AddField.
    BuildStep(0, QStringLiteral("Application Selection"), BuildApplicationStep(), true);
    BuildStep(1, QStringLiteral("Control Selection"), BuildControlStep(), true);
    BuildStep(2, QStringLiteral("Frequency Limit, Acceleration and Deceleration Time"), BuildLimitStep(),
              true);
    BuildStep(3, QStringLiteral("Digital Input Configuration"), BuildInputStep(), true);
    BuildStep(4, QStringLiteral("Preset Frequencies"), BuildPresetStep(), true);
    // The confirmation step has no next step, so it gets no hint.
    BuildStep(5, QStringLiteral("Confirmation"), BuildConfirmationStep(), false);

    ButtonBar = new QWidget(this);
    ButtonBar->setObjectName(QStringLiteral("ButtonBar"));
    auto *bar = new QHBoxLayout(ButtonBar);
    bar->setContentsMargins(0, 4, 0, 0);
    auto button = [this, bar](const QString &text, const QString &hint, const QString &name) {
        auto *b = new QPushButton(text, ButtonBar);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoDefault(false); // Enter in a field must not press a button
        bar->addWidget(b);
        return b;
    };
    BackStep =
        button(QStringLiteral("&Back Step"), QStringLiteral("Go one step back"), QStringLiteral("BackStep"));
    NextStep = button(QStringLiteral("&Next Step"), QStringLiteral("Go to the next step"),
                      QStringLiteral("NextStep"));
    bar->addStretch(1);
    PrintPage = button(QStringLiteral("&Print Page"), QStringLiteral("Print page contents"),
                       QStringLiteral("PrintPage"));
    HelpButton = button(QStringLiteral("&Help"), QStringLiteral("Get Help!"), QStringLiteral("HelpButton"));
    CloseButton =
        button(QStringLiteral("&Close"), QStringLiteral("Close window"), QStringLiteral("CloseButton"));
    col->addWidget(ButtonBar);
    connect(NextStep, &QPushButton::clicked, this, &TQuickSetup::NextStepClick);
    connect(BackStep, &QPushButton::clicked, this, &TQuickSetup::BackStepClick);
    connect(PrintPage, &QPushButton::clicked, this, &TQuickSetup::PrintPageClick);
    connect(HelpButton, &QPushButton::clicked, this, &TQuickSetup::HelpClick);
    connect(CloseButton, &QPushButton::clicked, this, &TQuickSetup::CloseClick);
    // Tab clicks change the step too, so the Back and Next states follow every page change, not
    // only the buttons.
    connect(WizardPages, &TPageControl::currentChanged, this, &TQuickSetup::UpdateButtons);
    resize(900, 680);
}

TQuickSetup::~TQuickSetup() = default;

// Reparents the step's content into a new page, titled at 1.25 times the font size. The page is
// named "Step1" to "Step6" and its tab "Step 1" to "Step 6".
QWidget *TQuickSetup::BuildStep(int index, const QString &title, QWidget *content, bool nextHint) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Step%1").arg(index + 1));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(12, 10, 12, 8);
    col->setSpacing(10);
    col->addWidget(BoldLabel(title, page, 1.25));
    content->setParent(page);
    col->addWidget(content, 1);
    if (nextHint)
        col->addWidget(BoldLabel(kNextHint, page));
    WizardPages->addTab(page, QStringLiteral("Step %1").arg(index + 1));
    return page;
}

// The title shows the bare code until BindWizardControls adds the record's name. titleAbove puts
// the control on the next row in column 0. A list without a unit spans columns 1 and 2; otherwise
// the control sits in column 1 with the unit label in column 2.
void TQuickSetup::AddField(QGridLayout *grid, int row, const QString &code, bool list, bool unit,
                           QWidget *parent, bool titleAbove) {
    Field f;
    f.code = code;
    f.title = PlainLabel(new QLabel(code, parent));
    f.title->setObjectName(code + QStringLiteral("Label"));
    if (list) {
        auto *combo = new QComboBox(parent);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(26);
        paramFields_->AddList(combo);
        f.data = combo;
    } else {
        auto *edit = new QLineEdit(parent);
        // Wide enough for ten digits plus a margin.
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
        paramFields_->AddEdit(edit);
        f.data = edit;
    }
    f.data->setObjectName(code);
    // Tag 0 marks the field as not yet bound to a record index.
    f.data->setProperty("Tag", 0);
    f.title->setBuddy(f.data);
    grid->addWidget(f.title, row, 0);
    if (titleAbove)
        grid->addWidget(f.data, row + 1, 0);
    else if (list && !unit)
        grid->addWidget(f.data, row, 1, 1, 2);
    else
        grid->addWidget(f.data, row, 1);
    if (unit) {
        f.unit = PlainLabel(new QLabel(parent));
        f.unit->setObjectName(code + QStringLiteral("Ext"));
        f.unit->setMinimumWidth(f.unit->fontMetrics().horizontalAdvance(QStringLiteral("WWWWW")));
        grid->addWidget(f.unit, row, 2);
    }
    // The lookups by code return the first field with that code.
    fields_.push_back(f);
}

QWidget *TQuickSetup::BuildApplicationStep() {
    auto *w = new QWidget;
    auto *outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    outer->addLayout(row);
    outer->addStretch(1);

    auto *choices = new QGroupBox(QStringLiteral("Application"), w);
    auto *left = new QVBoxLayout(choices);
    const char *captions[] = {"Application Specific", "Constant Torque Application",
                              "Variable Torque Application", "Custom"};
    for (int i = 0; i < 4; ++i) {
        // The four choices map to application classes in UpdateApplicationClass: the list's class,
        // then 0, 1 and 2.
        APPSELECT[static_cast<std::size_t>(i)] = new QRadioButton(QString::fromLatin1(captions[i]), choices);
        APPSELECT[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("APPSELECT%1").arg(i));
        left->addWidget(APPSELECT[static_cast<std::size_t>(i)]);
        if (i == 0) {
            APP = new QComboBox(choices);
            APP->setObjectName(QStringLiteral("APP"));
            APP->addItems(Applications());
            // APP is not in fields_ or DataControls, so Set_Fields never fills or commits it. Its
            // index only feeds UpdateApplicationClass.
            paramFields_->AddList(APP);
            auto *indent = new QHBoxLayout;
            indent->addSpacing(24);
            indent->addWidget(APP, 1);
            left->addLayout(indent);
            left->addSpacing(6);
        }
    }
    left->addStretch(1);
    row->addWidget(choices, 2);

    VFPanel = new QGroupBox(QStringLiteral("Custom V/f Pattern"), w);
    VFPanel->setObjectName(QStringLiteral("VFPanel"));
    auto *grid = new QGridLayout(VFPanel);
    grid->setVerticalSpacing(6);
    // B009 takes row 0, and the custom pattern A129 to A137 takes rows 1 to 9 (n - 128).
    AddField(grid, 0, QStringLiteral("B009"), true, false, VFPanel);
    for (int n = 129; n <= 137; ++n)
        AddField(grid, n - 128, QStringLiteral("A%1").arg(n), false, true, VFPanel);
    grid->setColumnStretch(3, 1);
    // The panel keeps its place while hidden, so that the choices do not spread over the page.
    QSizePolicy keep = VFPanel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    VFPanel->setSizePolicy(keep);
    row->addWidget(VFPanel, 3, Qt::AlignTop);

    // These follow only changes of the check state, which is why FormShow also sets APP's enabled
    // state and the panel's visibility directly.
    connect(APPSELECT[0], &QRadioButton::toggled, APP, &QComboBox::setEnabled);
    connect(APPSELECT[3], &QRadioButton::toggled, VFPanel, &QWidget::setVisible);
    return w;
}

QWidget *TQuickSetup::BuildControlStep() {
    auto *w = new QWidget;
    auto *outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    outer->addLayout(row);
    outer->addStretch(1);

    auto *run = new QGroupBox(QStringLiteral("Run/Stop Command Selection"), w);
    auto *runCol = new QVBoxLayout(run);
    const char *runCaptions[] = {"Keypad Control", "User terminals", "Communication"};
    for (int i = 0; i < 3; ++i) {
        QRadioButton *&b = RUNSTOP[static_cast<std::size_t>(i)];
        b = new QRadioButton(QString::fromLatin1(runCaptions[i]), run);
        // Named RUNSTOP00 to RUNSTOP02 by the two-digit, zero-padded argument.
        b->setObjectName(QStringLiteral("RUNSTOP%1").arg(i, 2, 10, QLatin1Char('0')));
        runCol->addWidget(b);
        // clicked fires only on user clicks, so the programmatic checks in ShowChoices and
        // RunStopListPicked do not call back into the list.
        connect(b, &QRadioButton::clicked, this, [this, i] { RunStopClicked(i); });
        if (i == 1) {
            auto *grid = new QGridLayout;
            grid->setContentsMargins(24, 0, 0, 6);
            // The B000 list sits under "User terminals" with its title above it.
            AddField(grid, 0, QStringLiteral("B000"), true, false, run, true);
            runCol->addLayout(grid);
            // activated fires only on a user pick. Together with the click handler above, this
            // keeps the B000 list and the radios in step without either triggering the other.
            connect(static_cast<QComboBox *>(DataControl(QStringLiteral("B000"))), &QComboBox::activated,
                    this, &TQuickSetup::RunStopListPicked);
        }
    }
    row->addWidget(run, 1);

    auto *ref = new QGroupBox(QStringLiteral("Frequency Command Selection"), w);
    auto *refCol = new QVBoxLayout(ref);
    const char *refCaptions[] = {"Keypad", "Potentiometer", "Analog Input (0-10V/4-20mA)", "Communication",
                                 "Pulse follower"};
    // The frequency command radios have no handler; their state is read only when Finish applies
    // the choices.
    for (int i = 0; i < 5; ++i) {
        QRadioButton *&b = REFERENCE[static_cast<std::size_t>(i)];
        b = new QRadioButton(QString::fromLatin1(refCaptions[i]), ref);
        b->setObjectName(QStringLiteral("REFERENCE%1").arg(i, 2, 10, QLatin1Char('0')));
        // The analog choice shares its line with the AIN button, which opens the terminal view.
        if (i == 2) {
            auto *line = new QHBoxLayout;
            line->addWidget(b);
            AINButton = new QToolButton(ref);
            AINButton->setObjectName(QStringLiteral("AINButton"));
            AINButton->setText(QStringLiteral("AIN..."));
            AINButton->setToolTip(QStringLiteral("Click here to view AIN input terminals"));
            connect(AINButton, &QToolButton::clicked, this, &TQuickSetup::AINButtonClick);
            line->addWidget(AINButton);
            line->addStretch(1);
            refCol->addLayout(line);
        } else {
            refCol->addWidget(b);
        }
    }
    row->addWidget(ref, 1);
    return w;
}

QWidget *TQuickSetup::BuildLimitStep() {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    for (int n = 5; n <= 8; ++n)
        AddField(grid, n - 5, QStringLiteral("B%1").arg(n, 3, 10, QLatin1Char('0')), false, true, w);
    grid->setColumnStretch(3, 1);
    col->addLayout(grid);
    col->addSpacing(8);
    col->addWidget(TextLabel(
        QStringLiteral(
            "The frequency limits keep the output frequency between the lower and the upper limit, "
            "whatever the frequency command asks for: a command above the upper limit runs the "
            "motor at the upper limit, a command below the lower limit at the lower limit.\n\n"
            "The acceleration time is the time the drive takes to ramp its output from 0 Hz up to the "
            "maximum frequency; the deceleration time is the time it takes to ramp back down from "
            "the maximum frequency to 0 Hz. A shorter change of speed takes its share of that "
            "time."),
        w));
    auto *examples = new QGroupBox(QStringLiteral("Examples"), w);
    auto *ex = new QVBoxLayout(examples);
    ex->addWidget(
        TextLabel(QStringLiteral("1. Maximum frequency 60 Hz, acceleration time 10.0 sec.: starting from "
                                 "standstill the motor reaches 30 Hz after 5.0 sec. and 60 Hz after "
                                 "10.0 sec."),
                  examples));
    ex->addWidget(
        TextLabel(QStringLiteral("2. Maximum frequency 50 Hz, deceleration time 20.0 sec.: running at "
                                 "40 Hz, the motor comes to a stop after 16.0 sec."),
                  examples));
    col->addWidget(examples);
    col->addStretch(1);
    return w;
}

QWidget *TQuickSetup::BuildInputStep() {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    for (int n = 50; n <= 55; ++n)
        AddField(grid, n - 50, QStringLiteral("A%1").arg(n, 3, 10, QLatin1Char('0')), true, true, w);
    grid->setColumnStretch(3, 1);
    col->addLayout(grid);
    InputPicture = new TPicture(PictureFile(QStringLiteral("digital_inputs.svg")), w);
    InputPicture->setObjectName(QStringLiteral("InputPicture"));
    col->addWidget(InputPicture, 1);
    col->addWidget(BoldLabel(QStringLiteral("Use switch SW1 to select between NPN and PNP"), w), 0,
                   Qt::AlignHCenter);
    return w;
}

QWidget *TQuickSetup::BuildPresetStep() {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    // A059 takes row 0 and A061 to A068 take rows 1 to 8; A060 has no field.
    AddField(grid, 0, QStringLiteral("A059"), false, true, w);
    for (int n = 61; n <= 68; ++n)
        AddField(grid, n - 60, QStringLiteral("A%1").arg(n, 3, 10, QLatin1Char('0')), false, true, w);
    grid->setColumnStretch(3, 1);
    col->addLayout(grid);
    col->addSpacing(8);
    col->addWidget(TextLabel(QStringLiteral("Preset frequencies that are used depend on the control mode and "
                                            "digital input configuration."),
                             w));
    col->addStretch(1);
    return w;
}

QWidget *TQuickSetup::BuildConfirmationStep() {
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(
        TextLabel(QStringLiteral("The settings of the steps before are taken into program memory by one "
                                 "of the buttons below; closing the window leaves program memory as it "
                                 "is."),
                  w));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    col->addLayout(grid);
    col->addStretch(1);
    auto go = [w, grid](int row, const QString &name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(QStringLiteral("GO"), w);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoDefault(false);
        // Half again the default size in both directions, so the GO buttons stand out.
        b->setMinimumSize(b->sizeHint().width() * 3 / 2, b->sizeHint().height() * 3 / 2);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        grid->addWidget(b, row, 0);
        auto *label = new QLabel(text, w);
        label->setBuddy(b);
        grid->addWidget(label, row, 1);
        return b;
    };
    GO1 = go(0, QStringLiteral("GO1"), QStringLiteral("Transfer  to active parameter list"),
             QStringLiteral("Transfer parameters"));
    GO2 = go(1, QStringLiteral("GO2"), QStringLiteral("Transfer and write parameters to the drive"),
             QStringLiteral("Transfer and write parameters to the drive"));
    GO3 = go(2, QStringLiteral("GO3"), QStringLiteral("Transfer and save parameters"),
             QStringLiteral("Transfer parameters and save parameters to disk"));
    grid->setColumnStretch(1, 1);
    connect(GO1, &QPushButton::clicked, this, &TQuickSetup::TransferClick);
    // The write-all reaches the line through its scheduler.
    connect(GO2, &QPushButton::clicked, this, [this] {
        // Without a line the click does nothing. With one, TransmitParameters waits for a free
        // turn at StationAddress, with the wizard as context.
        if (SetupHooks.Line)
            SetupHooks.Line->RunWhenFree(this, StationAddress,
                                         [this](LineTurn &turn) { TransmitParameters(turn); });
    });
    connect(GO3, &QPushButton::clicked, this, &TQuickSetup::SaveParaClick);
    return w;
}

// Linear lookups by code over fields_; null when no field has the code.
QWidget *TQuickSetup::DataControl(const QString &code) const {
    for (const Field &f : fields_)
        if (f.code == code)
            return f.data;
    return nullptr;
}

QLabel *TQuickSetup::TitleLabel(const QString &code) const {
    for (const Field &f : fields_)
        if (f.code == code)
            return f.title;
    return nullptr;
}

QLabel *TQuickSetup::UnitLabel(const QString &code) const {
    for (const Field &f : fields_)
        if (f.code == code)
            return f.unit;
    return nullptr;
}

// Fixes the order in which fields are filled and committed, whatever the step layout. Every code
// here is created by the constructor.
std::vector<QWidget *> TQuickSetup::DataControls() const {
    static const char *order[] = {"B009", "B000", "A129", "A130", "A131", "A132", "A133", "A134",
                                  "A135", "A136", "A137", "B005", "B006", "B007", "B008", "A050",
                                  "A051", "A052", "A053", "A054", "A055", "A059", "A061", "A062",
                                  "A063", "A064", "A065", "A066", "A067", "A068"};
    std::vector<QWidget *> controls;
    for (const char *code : order)
        controls.push_back(DataControl(QString::fromLatin1(code)));
    return controls;
}

// ---- Binding, filling and committing

void TQuickSetup::BindWizardControls() {
    // Runs at every show, so the titles, units and tags follow the records as they are at that
    // moment.
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = ParamList[static_cast<std::size_t>(i)].get();
        if (!r)
            continue;
        // Only a flash file brings records beyond the built-in numbering; the wizard goes on without them.
        if (!GroupWindowHoldsRecord(*r)) {
            AddToEventLog(QStringLiteral("Parameter %1 %2 has no place in the quick setup, not shown")
                              .arg(FieldCode(*r), r->Name));
            continue;
        }
        // Records of any subgroup other than '0' are never bound to a field.
        if (r->SubGroup != '0')
            continue;
        const QString code = FieldCode(*r);
        for (Field &f : fields_) {
            if (f.code != code)
                continue;
            // The tag takes the record's index in ParamList. A later record with the same code
            // overwrites an earlier one, and a field with no record keeps tag 0 and its bare code
            // as title.
            f.data->setProperty("Tag", i);
            f.title->setText(CutText(code + QLatin1Char(' ') + r->Name, 60));
            if (f.unit)
                f.unit->setText(r->Unit);
        }
    }
}

// Mode 0 fills every field from program memory and then clears the edited marks; any other mode
// commits the fields back.
void TQuickSetup::Set_Fields(int Mode) {
    for (QWidget *c : DataControls()) {
        // qobject_cast of a null control gives null, so a missing field is skipped.
        if (auto *combo = qobject_cast<QComboBox *>(c))
            INITIALIZE_COMBO(combo, Mode);
        else if (auto *edit = qobject_cast<QLineEdit *>(c))
            INITIALIZE_EDIT(edit, Mode);
    }
    if (Mode == 0)
        paramFields_->ClearEdited();
}

void TQuickSetup::INITIALIZE_COMBO(QComboBox *Control, int Mode) {
    if (Mode == 0)
        paramFields_->FillCombo(Control);
    else
        paramFields_->CommitCombo(Control);
}

void TQuickSetup::INITIALIZE_EDIT(QLineEdit *Control, int Mode) {
    if (Mode == 0)
        paramFields_->FillEdit(Control);
    else
        paramFields_->CommitEdit(Control);
}

void TQuickSetup::CheckRange(QLineEdit *Sender) {
    paramFields_->CheckRange(Sender);
}

// The edit is ignored; only the key decides.
bool TQuickSetup::KeyLock(QLineEdit *, const QString &Key) const {
    return TParamFields::KeyLock(Key);
}

// True means the key is accepted. Only backspace is ever refused: always on the application list,
// and on fields whose code DropsBackspace names. Combos not found in fields_ accept it.
bool TQuickSetup::APPKeyPress(QComboBox *Sender, int Key) const {
    if (Key != Qt::Key_Backspace)
        return true;
    if (Sender == APP)
        return false;
    for (const Field &f : fields_)
        if (f.data == Sender)
            return !DropsBackspace(f.code);
    return true;
}

// ---- Choices of steps 1 and 2

void TQuickSetup::ShowChoices() {
    // Reads the stored B000 and B004 values in the current mode. A missing record stores -1, so no
    // option is checked for it.
    const ParamRec *run = FindRecord('B', 0);
    const ParamRec *ref = FindRecord('B', 4);
    const int mode = ControlMode & 3;
    auto show = [mode](const auto &buttons, const QStringList &keywords, const ParamRec *r) {
        int chosen = -1;
        // The values are floats, so a stored 2.0 rounds to 2 before it is compared with the
        // integer item values.
        const long long stored = r ? std::llround(static_cast<double>(r->ModeValues[mode])) : -1;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const int value = OptionValue(r, keywords.at(static_cast<int>(i)));
            // An option is enabled only when its list has an allowed item for its keyword in this
            // mode.
            buttons[i]->setEnabled(value >= 0);
            // When two keywords share one value, the first option wins.
            if (value >= 0 && value == stored && chosen < 0)
                chosen = static_cast<int>(i);
        }
        CheckOption(buttons, chosen);
    };
    show(RUNSTOP, RunStopKeywords(), run);
    show(REFERENCE, ReferenceKeywords(), ref);
}

void TQuickSetup::RunStopListPicked() {
    auto *list = qobject_cast<QComboBox *>(DataControl(QStringLiteral("B000")));
    // An item without data leaves the radios as they are.
    if (!list || !list->currentData().isValid())
        return;
    const ParamRec *run = FindRecord('B', 0);
    int chosen = -1;
    // Checks the option whose keyword maps to the picked value; no match clears all three.
    for (int i = 0; i < static_cast<int>(RUNSTOP.size()) && chosen < 0; ++i)
        if (OptionValue(run, RunStopKeywords().at(i)) == list->currentData().toInt())
            chosen = i;
    CheckOption(RUNSTOP, chosen);
}

void TQuickSetup::RunStopClicked(int option) {
    auto *list = qobject_cast<QComboBox *>(DataControl(QStringLiteral("B000")));
    const int value = OptionValue(FindRecord('B', 0), RunStopKeywords().at(option));
    // Nothing changes when the list is missing or the option has no allowed item.
    if (!list || value < 0)
        return;
    // Every item whose data equals the value is selected in turn, so the last such item ends up
    // current.
    for (int k = 0; k < list->count(); ++k)
        if (list->itemData(k).isValid() && list->itemData(k).toInt() == value)
            list->setCurrentIndex(k);
}

void TQuickSetup::UpdateApplicationClass() {
    // With no choice checked, ApplicationClass keeps its previous value.
    if (APPSELECT[0]->isChecked()) {
        const int app = APP->currentIndex();
        ApplicationClass = app == 1 || app == 8 || app == 12 || app == 20 ? 1 : 0;
    } else if (APPSELECT[1]->isChecked()) {
        ApplicationClass = 0;
    } else if (APPSELECT[2]->isChecked()) {
        ApplicationClass = 1;
    } else if (APPSELECT[3]->isChecked()) {
        ApplicationClass = 2;
    }
}

void TQuickSetup::ApplyWizardChoices() {
    UpdateApplicationClass();
    const int mode = ControlMode & 3;
    // A variable-torque load starts from a higher minimum frequency; an edit of that field wins.
    if (ApplicationClass == 1)
        if (ParamRec *r = FindRecord('A', 136); r && RecordPresent(*r))
            r->ModeValues[mode] = 1;
    // The sources are stored as the values of their own lists' items.
    if (const int option = CheckedOption(RUNSTOP); option >= 0) {
        // OptionValue gives -1 for a null record, so r is valid whenever the value is written.
        ParamRec *r = FindRecord('B', 0);
        if (const int value = OptionValue(r, RunStopKeywords().at(option)); value >= 0)
            r->ModeValues[mode] = static_cast<float>(value);
    }
    if (const int option = CheckedOption(REFERENCE); option >= 0) {
        ParamRec *r = FindRecord('B', 4);
        if (const int value = OptionValue(r, ReferenceKeywords().at(option)); value >= 0)
            r->ModeValues[mode] = static_cast<float>(value);
    }
}

// ---- Finish

bool TQuickSetup::Finish(const QString &question) {
    // A GO clicked while a transfer runs, the wizard's own write-all included, leaves program
    // memory as the transfer found it and asks nothing, as every command meets that transfer.
    if (TransferBusy)
        return false;
    // Without the option set, the transfer goes ahead unasked.
    if (OptConfirmProgramChange &&
        MessageDlg(question, MsgKind::Warning, MsgButtons::YesCancel) != MsgResult::Yes)
        return false;
    // Choices are written before the fields commit. B000 is both a radio and a list, and the two
    // handlers above keep them equal so the commit does not undo the choice.
    ApplyWizardChoices();
    Set_Fields(1);
    // Set only after a transfer; closing the window never sets it.
    ProgramModified = true;
    return true;
}

void TQuickSetup::ExitOnYes(const QString &question) {
    // Only Yes ends the dialog, as accepted; No keeps the wizard open.
    if (MessageDlg(question, MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes)
        done(QDialog::Accepted);
}

void TQuickSetup::TransferClick() {
    // The success notice and the exit question share one dialog, separated by two carriage
    // returns.
    if (Finish(kTransferQuestion))
        ExitOnYes(QStringLiteral("Settings have been transfered to program memory!\r\r") + kExitQuestion);
}

void TQuickSetup::TransmitParameters(LineTurn &turn) {
    // Runs in the turn the scheduler grants. Without the write hook nothing is transferred or
    // written, and Finish's own refusals end it too.
    if (!SetupHooks.WriteAll || !Finish(kTransferQuestion))
        return;
    SetupHooks.WriteAll(turn);
    ExitOnYes(kExitQuestion);
}

void TQuickSetup::SaveParaClick() {
    // Without the save hook, Finish is never reached, so the transfer does not happen either.
    if (!SetupHooks.SaveAs || !Finish(kSaveQuestion))
        return;
    SetupHooks.SaveAs();
    ExitOnYes(kExitQuestion);
}

// ---- Show, navigation, print, help

void TQuickSetup::FormShow() {
    // Each show starts on the first application and the first step, whatever the last visit left.
    APP->setCurrentIndex(0);
    APPSELECT[0]->setChecked(true);
    APP->setEnabled(true);
    // Set directly because the toggled connection fires only when the check state changes.
    VFPanel->setVisible(APPSELECT[3]->isChecked());
    WizardPages->setCurrentIndex(0);
    // Binding comes first: filling reads the tags it sets.
    BindWizardControls();
    // Before startup completes, the values stay unfilled and no radio is checked.
    if (StartupComplete) {
        Set_Fields(0);
        ShowChoices();
    }
    // GO 2 and GO 3 run the main window's commands; without them they cannot work.
    GO2->setEnabled(static_cast<bool>(SetupHooks.WriteAll));
    GO3->setEnabled(static_cast<bool>(SetupHooks.SaveAs));
    HelpButton->setEnabled(HelpAvailable());
    // The AIN button works only when the terminal view exists.
    AINButton->setEnabled(AINVIEW != nullptr);
    UpdateButtons();
}

void TQuickSetup::UpdateButtons() {
    // Back is disabled on the first step and Next on the last.
    const int i = WizardPages->currentIndex();
    BackStep->setEnabled(i > 0);
    NextStep->setEnabled(i < WizardPages->count() - 1);
}

void TQuickSetup::NextStepClick() {
    // The guard keeps Next from leaving the last page, even if it is called while disabled.
    const int i = WizardPages->currentIndex();
    if (i < WizardPages->count() - 1)
        WizardPages->setCurrentIndex(i + 1);
}

void TQuickSetup::BackStepClick() {
    const int i = WizardPages->currentIndex();
    if (i > 0)
        WizardPages->setCurrentIndex(i - 1);
}

void TQuickSetup::PrintPageClick() {
    PrintWindowImage(*this, ButtonBar);
}

void TQuickSetup::HelpClick() {
    GetHelp(QStringLiteral("QuickSetup"));
}

void TQuickSetup::CloseClick() {
    // Closing commits nothing, so program memory stays as it was.
    done(QDialog::Rejected);
}

void TQuickSetup::AINButtonClick() {
    // Shows the terminal view modally when it exists.
    if (AINVIEW)
        Messages().RunDialog(*AINVIEW, QStringLiteral("AINVIEW"), AINVIEW->windowTitle());
}
