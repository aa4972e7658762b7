#include "params/grpwindow.h"

#include "link/linkhooks.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/statuswin.h"
#include "link/transfer.h"
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "platform/fatal.h"
#include "platform/icons.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cfloat>
#include <cmath>
#include <optional>

namespace {
constexpr int kTypedCharacters = 6; // what an edit field takes from the keyboard
constexpr int kListRows = 8;        // rows of a dropped-down list

QString Code(const ParamRec &r) {
    return QString(QLatin1Char(r.Group)) + QStringLiteral("%1").arg(r.Number, 3, 10, QLatin1Char('0'));
}

// Decimals a field is filled with: 4, 3, 2, 1, 0 for scales 10000, 1000, 100, 10, 1.
int FillDecimals(float scale) {
    if (scale > 1000)
        return 4;
    if (scale == 1000)
        return 3;
    if (scale > 10 && scale < 1000)
        return 2;
    if (scale > 1 && scale <= 10)
        return 1;
    return 0;
}

// Decimals of the range check: the same for every scale in use.
int RangeDecimals(float scale) {
    if (scale == 10000)
        return 4;
    if (scale == 1000)
        return 3;
    if (scale >= 100 && scale < 1000)
        return 2;
    if (scale == 10)
        return 1;
    return 0;
}

QString FormatValue(float value, int decimals) {
    const double v = value == 0 ? 0.0 : static_cast<double>(value); // no "-0.0"
    return QString::number(v, 'f', decimals).left(10);
}

// A typed text as a number: empty reads as 0; anything but an optional leading minus, digits and
// at most one point is malformed and gives nothing.
std::optional<float> ReadTyped(const QString &typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return 0.0f;
    int digits = 0, points = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else if (!(c == QLatin1Char('-') && i == 0))
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return static_cast<float>(std::clamp(d, -double(FLT_MAX), double(FLT_MAX)));
}

// The value a field's text stands for, kept within the record's range; a malformed text is the
// minimum.
float FieldValue(const ParamRec &r, const QString &text) {
    float v = ReadTyped(text).value_or(r.Min);
    if (v > r.Max)
        v = r.Max;
    else if (v < r.Min)
        v = r.Min;
    return v;
}

bool AdvancedLocked(const ParamRec &r) {
    return r.AdvancedLevel > 0 && !OptAdvancedParameters;
}

void PaintTitle(QLabel *label, const QColor &color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QToolButton *PanelButton(const QString &text, const QString &hint, QStyle::StandardPixmap icon,
                         QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    b->setIcon(StandardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

QPushButton *BottomButton(const QString &text, const QString &hint, const QString &name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false); // Enter in a field must not press a button
    return b;
}
} // namespace

TGroupWindow::TGroupWindow(char group, int &highlight, const std::vector<GroupPageDef> &pages,
                           QWidget *parent)
    : QDialog(parent), group_(group), highlight_(highlight), pages_(pages) {
    // FormCreate
    setWindowTitle(QStringLiteral("K7 Parameters"));
    setModal(true);
    ScaleForm(this, 96);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted!"));
    highlight_ = -1;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    ParameterTabs = new TPageControl(this);
    ParameterTabs->setObjectName(QStringLiteral("ParameterTabs"));
    layout->addWidget(ParameterTabs, 1);
    for (std::size_t i = 0; i < pages_.size(); ++i)
        BuildPage(static_cast<int>(i), pages_[i]);
    BuildBottomPanel();
    resize(1000, 644);
}

TGroupWindow::~TGroupWindow() = default;

void TGroupWindow::BuildPage(int index, const GroupPageDef &def) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Page%1").arg(index + 1));
    auto *outer = new QHBoxLayout(page);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 3);
    int row = 0;
    for (const GroupPageDef::Run &run : def.runs) {
        for (int n = run.first; n <= run.last; ++n, ++row) {
            const QString code =
                QString(QLatin1Char(group_)) + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
            GroupParamControls c;
            c.number = n;
            c.page = index;
            c.list = run.list;
            c.title = new QLabel(code, page);
            // From A059 on the title labels spell their suffix in lower case.
            c.title->setObjectName(
                code + (group_ == 'A' && n >= 59 ? QStringLiteral("label") : QStringLiteral("Label")));
            c.title->setMinimumWidth(c.title->fontMetrics().averageCharWidth() * 50);
            if (run.list) {
                auto *combo = new QComboBox(page);
                combo->setMaxVisibleItems(kListRows);
                combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                combo->setMinimumContentsLength(36);
                combo->installEventFilter(this);
                connect(combo, &QComboBox::activated, this, [this, combo] { edited_.insert(combo); });
                c.data = combo;
            } else {
                auto *edit = new QLineEdit(page);
                edit->installEventFilter(this);
                connect(edit, &QLineEdit::textEdited, this, [this, edit] { edited_.insert(edit); });
                c.data = edit;
            }
            c.data->setObjectName(code);
            c.data->setProperty("Tag", 0);
            c.data->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            c.title->setBuddy(c.data);
            c.unit = new QLabel(page);
            c.unit->setObjectName(code + QStringLiteral("Ext"));
            c.unit->setMinimumWidth(c.unit->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWW")));
            c.transmit = new QToolButton(page);
            c.transmit->setObjectName(code + QStringLiteral("TR"));
            c.transmit->setProperty("Tag", 0);
            c.transmit->setToolTip(QStringLiteral("Transmit single parameter"));
            c.transmit->setIcon(StandardIcon(QStyle::SP_ArrowRight));
            c.transmit->setFocusPolicy(Qt::TabFocus);
            QToolButton *button = c.transmit;
            connect(button, &QToolButton::clicked, this, [this, button] { TransmitButtonClicked(button); });
            grid->addWidget(c.title, row, 0);
            grid->addWidget(c.data, row, 1);
            grid->addWidget(c.unit, row, 2);
            grid->addWidget(c.transmit, row, 3);
            params_.push_back(c);
        }
    }
    grid->setRowStretch(row, 1);
    outer->addLayout(grid, 1);
    outer->addSpacing(8);
    outer->addWidget(BuildPagePanel(page), 0, Qt::AlignTop);
    ParameterTabs->addTab(page, def.caption);
}

QWidget *TGroupWindow::BuildPagePanel(QWidget *page) {
    auto *panel = new QWidget(page);
    panel->setObjectName(page->objectName() + QStringLiteral("Panel"));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    auto *print = PanelButton(QStringLiteral("Print"), QStringLiteral("Print page contents"),
                              QStyle::SP_FileDialogDetailedView, panel);
    auto *help = PanelButton(QStringLiteral("Help"), QStringLiteral("View program help"),
                             QStyle::SP_DialogHelpButton, panel);
    auto *prev =
        PanelButton(QStringLiteral("Previous"), QStringLiteral("Previous page"), QStyle::SP_ArrowBack, panel);
    auto *next =
        PanelButton(QStringLiteral("Next"), QStringLiteral("Next page"), QStyle::SP_ArrowForward, panel);
    print->setObjectName(QStringLiteral("PagePrint"));
    help->setObjectName(QStringLiteral("PageHelp"));
    prev->setObjectName(QStringLiteral("Prev_Page"));
    next->setObjectName(QStringLiteral("Next_Page"));
    for (QToolButton *b : {print, help, prev, next}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        v->addWidget(b);
    }
    connect(print, &QToolButton::clicked, this, &TGroupWindow::Print_ButtonClick);
    connect(help, &QToolButton::clicked, this, &TGroupWindow::Help_ButtonClick);
    connect(prev, &QToolButton::clicked, this, &TGroupWindow::Prev_PageClick);
    connect(next, &QToolButton::clicked, this, &TGroupWindow::Next_PageClick);
    return panel;
}

void TGroupWindow::BuildBottomPanel() {
    auto *panel = new QWidget(this);
    bottomPanel_ = panel;
    panel->setObjectName(QStringLiteral("BottomPanel"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 4, 0, 0);
    Print_Button = BottomButton(QStringLiteral("Print"), QStringLiteral("Print page contents"),
                                QStringLiteral("Print_Button"), panel);
    Help_Button = BottomButton(QStringLiteral("Help"), QStringLiteral("Get Help !"),
                               QStringLiteral("Help_Button"), panel);
    F3OK = BottomButton(QStringLiteral("&Ok"), QStringLiteral("Accept"), QStringLiteral("F3OK"), panel);
    ESCCANCEL = BottomButton(QStringLiteral("&Cancel"), QStringLiteral("Discard changes"),
                             QStringLiteral("ESCCANCEL"), panel);
    Transmit = BottomButton(QStringLiteral("&Transmit Group"),
                            QStringLiteral("Transmit parameter group to the drive"),
                            QStringLiteral("Transmit"), panel);
    Print_Button->setIcon(StandardIcon(QStyle::SP_FileDialogDetailedView));
    Help_Button->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    F3OK->setIcon(StandardIcon(QStyle::SP_DialogOkButton));
    ESCCANCEL->setIcon(StandardIcon(QStyle::SP_DialogCancelButton));
    h->addWidget(Print_Button);
    h->addWidget(Help_Button);
    h->addStretch(1);
    h->addWidget(Transmit);
    h->addSpacing(16);
    h->addWidget(F3OK);
    h->addWidget(ESCCANCEL);
    layout()->addWidget(panel);
    connect(Print_Button, &QPushButton::clicked, this, &TGroupWindow::Print_ButtonClick);
    connect(Help_Button, &QPushButton::clicked, this, &TGroupWindow::Help_ButtonClick);
    connect(F3OK, &QPushButton::clicked, this, &TGroupWindow::F3OKClick);
    connect(ESCCANCEL, &QPushButton::clicked, this, &TGroupWindow::ESCCANCELClick);
    connect(Transmit, &QPushButton::clicked, this, [this] { TRANSMITClick(); });
}

QPushButton *TGroupWindow::AddBottomButton(const QString &text, const QString &hint, const QString &name) {
    auto *layout = static_cast<QHBoxLayout *>(bottomPanel_->layout());
    QPushButton *b = BottomButton(text, hint, name, bottomPanel_);
    layout->insertWidget(layout->indexOf(Transmit) + 1, b);
    // Tab order follows the panel from left to right.
    QWidget::setTabOrder(Transmit, b);
    return b;
}

const GroupParamControls *TGroupWindow::ControlsOf(int number) const {
    for (const GroupParamControls &c : params_)
        if (c.number == number)
            return &c;
    return nullptr;
}

bool TGroupWindow::PageRange(int page, int &lo, int &hi) const {
    if (page < 0 || page >= static_cast<int>(pages_.size()) || pages_[page].runs.empty())
        return false;
    lo = pages_[page].runs.front().first;
    hi = pages_[page].runs.back().last;
    return true;
}

int TGroupWindow::TagOf(const QObject *control) {
    return control ? control->property("Tag").toInt() : 0;
}

ParamRec &TGroupWindow::BoundRecord(QWidget *control, const QString &unboundMessage) const {
    const int tag = TagOf(control);
    if (tag < 1 || tag > ParamCount || !ParamList[static_cast<std::size_t>(tag)])
        FatalError(unboundMessage, MsgKind::Warning, MsgButtons::Yes);
    return *ParamList[static_cast<std::size_t>(tag)];
}

// ---- Filling and committing

void TGroupWindow::set_fields(int Mode) {
    for (const GroupParamControls &c : params_)
        INITIALIZE_PRM(c.data, Mode);
    if (Mode == 0)
        edited_.clear();
}

void TGroupWindow::INITIALIZE_PRM(QWidget *Control, int Mode) {
    if (auto *edit = qobject_cast<QLineEdit *>(Control))
        INITIALIZE_EDIT(edit, Mode);
    else if (auto *combo = qobject_cast<QComboBox *>(Control))
        INITIALIZE_COMBO(combo, Mode);
}

void TGroupWindow::INITIALIZE_EDIT(QLineEdit *Control, int Mode) {
    ParamRec &r = BoundRecord(Control, QStringLiteral("LIST TAG NUMBER = 0"));
    const int mode = ControlMode & 3;
    const bool available = RecordPresent(r) && !r.Hidden;
    if (Mode == 0) {
        if (!available) {
            Control->setEnabled(false);
            Control->setText(QStringLiteral("-"));
            return;
        }
        Control->setEnabled(true);
        Control->setText(FormatValue(r.ModeValues[mode], FillDecimals(r.Scale)));
        Control->update();
        if (AdvancedLocked(r))
            Control->setEnabled(false);
        return;
    }
    // A field that shows "-" stays disabled: there is nothing in it to edit.
    if (available)
        Control->setEnabled(!AdvancedLocked(r));
    // Only what the user changed is committed; a field not left yet gets its range check here.
    if (!RecordPresent(r) || !edited_.count(Control))
        return;
    CheckRange(Control);
    const float v = FieldValue(r, Control->text());
    if (v != r.ModeValues[mode]) {
        r.ModeValues[mode] = v;
        GroupWindowChanged = true;
        ProgramModified = true;
    }
}

void TGroupWindow::INITIALIZE_COMBO(QComboBox *Control, int Mode) {
    ParamRec &r = BoundRecord(Control, QStringLiteral("TAG NUMBER = 0"));
    const int tag = TagOf(Control);
    const int mode = ControlMode & 3;
    if (r.EditType != 1)
        FatalError(QStringLiteral("Parameter not of List Type! = NO : %1 TAG NO : %1").arg(tag),
                   MsgKind::Warning, MsgButtons::Yes);
    if (Mode == 0) {
        Control->clear();
        if (!RecordPresent(r)) {
            Control->setEnabled(false);
            Control->addItem(QStringLiteral("-"));
            Control->setCurrentIndex(0);
            return;
        }
        Control->setEnabled(true);
        for (int i = 1; i <= r.ChoiceCount && i <= MaxChoiceSlots; ++i)
            if (r.ChoiceModes[static_cast<std::size_t>(i)][mode])
                Control->addItem(r.ChoiceTexts[static_cast<std::size_t>(i)], ChoiceValue(r, i));
        if (Control->count() == 0) {
            // Only a flash file's list can leave a mode without a text; the window goes on without it.
            Control->setEnabled(false);
            Control->addItem(QStringLiteral("-"));
            Control->setCurrentIndex(0);
            AddToEventLog(QStringLiteral("Parameter %1 %2 has no list item for the control mode, not shown")
                              .arg(Code(r), r.Name));
            return;
        }
        const long long value = std::llround(static_cast<double>(r.ModeValues[mode]));
        bool known = false;
        for (int i = 1; i <= r.ChoiceCount && i <= MaxChoiceSlots; ++i)
            known = known || ChoiceValue(r, i) == value;
        if (!known)
            MessageDlg(QStringLiteral("PARAMETER SETTING DISABLED : %1%2-%3")
                           .arg(QLatin1Char(r.Group))
                           .arg(QLatin1Char(r.SubGroup))
                           .arg(r.Number),
                       MsgKind::Warning, MsgButtons::OK);
        int selected = 0;
        for (int k = 0; k < Control->count(); ++k)
            if (Control->itemData(k).toInt() == value)
                selected = k;
        Control->setCurrentIndex(selected);
        if (AdvancedLocked(r))
            Control->setEnabled(false);
        Control->setMaxVisibleItems(kListRows);
        return;
    }
    if (RecordPresent(r) && Control->itemData(0).isValid())
        Control->setEnabled(!AdvancedLocked(r));
    // A list the user did not pick from keeps its value, even one the mode does not offer.
    if (RecordPresent(r) && edited_.count(Control) && Control->currentIndex() >= 0 &&
        Control->currentData().isValid()) {
        const float v = static_cast<float>(Control->currentData().toInt());
        if (v != r.ModeValues[mode]) {
            r.ModeValues[mode] = v;
            GroupWindowChanged = true;
            ProgramModified = true;
        }
    }
    Control->setMaxVisibleItems(kListRows);
}

void TGroupWindow::CheckRange(QLineEdit *Sender) {
    const int tag = TagOf(Sender);
    if (tag < 1 || tag > ParamCount || !ParamList[static_cast<std::size_t>(tag)])
        return;
    const ParamRec &r = *ParamList[static_cast<std::size_t>(tag)];
    Sender->setText(FormatValue(FieldValue(r, Sender->text()), RangeDecimals(r.Scale)));
    Sender->update();
}

bool TGroupWindow::KEYLOCK(QLineEdit *, const QString &Key) const {
    if (Key.isEmpty())
        return true; // no character: a navigation key
    const QChar c = Key.at(0);
    if (c == QLatin1Char('\b') || c == QLatin1Char('-') || c == QLatin1Char('.'))
        return true;
    if (c.unicode() >= '0' && c.unicode() <= '9')
        return true;
    // Tab, Enter and Escape belong to the window; other control characters are editing shortcuts.
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

bool TGroupWindow::eventFilter(QObject *watched, QEvent *event) {
    if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!KEYLOCK(edit, key->text()))
                return true;
            const QChar c = key->text().isEmpty() ? QChar() : key->text().at(0);
            const bool typed = c.unicode() >= 0x20 && c.unicode() != 0x7f;
            if (typed && edit->text().size() - edit->selectedText().size() >= kTypedCharacters)
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the field for another control of the window, not the window losing the focus.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                edited_.count(edit))
                CheckRange(edit);
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(watched)) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace) {
            const GroupParamControls *c = nullptr;
            for (const GroupParamControls &p : params_)
                if (p.data == combo)
                    c = &p;
            if (c && ListDropsBackspace(c->number))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Showing and closing

void TGroupWindow::showEvent(QShowEvent *event) {
    if (!event->spontaneous()) {
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        FormShow();
    }
    QDialog::showEvent(event);
}

void TGroupWindow::hideEvent(QHideEvent *event) {
    if (!event->spontaneous())
        FormClose();
    QDialog::hideEvent(event);
}

void TGroupWindow::FormShow() {
    setWindowTitle(QStringLiteral("K7 Parameters"));
    raise();
    activateWindow();
    // Help buttons stay disabled while the program has no help to show.
    Help_Button->setEnabled(HelpAvailable());
    for (QToolButton *b : findChildren<QToolButton *>(QStringLiteral("PageHelp")))
        b->setEnabled(HelpAvailable());
    if (StartupComplete)
        set_fields(0);
    if (const GroupParamControls *c = ControlsOf(highlight_)) {
        PaintTitle(c->title, Qt::red);
        highlighted_ = c->title;
    }
}

void TGroupWindow::FormClose() {
    ResetLabelHighlight();
}

void TGroupWindow::ResetLabelHighlight() {
    if (highlighted_)
        PaintTitle(highlighted_, Qt::black);
    highlighted_ = nullptr;
}

void TGroupWindow::F3OKClick() {
    if (OptConfirmProgramChange &&
        MessageDlg(QStringLiteral("Settings will now be changed in program memory!, Continue?"),
                   MsgKind::Warning, MsgButtons::YesCancel) != MsgResult::Yes)
        return;
    set_fields(1);
    done(QDialog::Accepted);
}

void TGroupWindow::ESCCANCELClick() {
    done(QDialog::Rejected);
}

void TGroupWindow::reject() {
    // Escape and the close box are Cancel; while Cancel is disabled (a transmit runs) they do nothing.
    if (ESCCANCEL->isEnabled())
        ESCCANCELClick();
}

void TGroupWindow::Next_PageClick() {
    const int i = ParameterTabs->currentIndex();
    if (i < ParameterTabs->count() - 1)
        ParameterTabs->setCurrentIndex(i + 1);
}

void TGroupWindow::Prev_PageClick() {
    const int i = ParameterTabs->currentIndex();
    if (i > 0)
        ParameterTabs->setCurrentIndex(i - 1);
}

void TGroupWindow::Print_ButtonClick() {
    QPrinter printer(QPrinter::HighResolution);
    if (!Messages().PrintDialog(printer))
        return;
    const QPixmap shot = grab();
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowMessage(QStringLiteral("The selected printer is currently unavailable."));
        return;
    }
    // The window as it looks, as large as the page allows.
    const QRect page = painter.viewport();
    QSize size = shot.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), shot);
    if (!painter.end())
        ShowMessage(QStringLiteral("The selected printer is currently unavailable."));
}

void TGroupWindow::Help_ButtonClick() {
    GetHelp(QStringLiteral("Edit_Parameters"));
}

// ---- Transmits

std::function<void()> GroupNetworkBarsHook;

namespace {
const QString kMonitorParameter =
    QStringLiteral("This is a monitor parameter and can not be changed.\r"
                   "Use the online monitoring function in this program to view this "
                   "parameter.");
const QString kNoPermission = QStringLiteral(
    "You currently do not have permission to edit/transmit parameter in the advanced parameter group.\r"
    "Check the \"Edit/View advanced parameters\" checkbox to enable this feature.");

ParamRec *ButtonRecord(const QAbstractButton *button) {
    const int tag = button ? button->property("Tag").toInt() : 0;
    if (tag < 1 || tag > ParamCount)
        return nullptr;
    return ParamList[static_cast<std::size_t>(tag)].get();
}

int ListNumberOf(char group, int number) {
    for (int i = 1; i <= ParamCount; ++i)
        if (const ParamRec *r = ParamList[static_cast<std::size_t>(i)].get())
            if (r->Group == group && r->SubGroup == '0' && r->Number == number)
                return i;
    return 0;
}

// The monitor and permission checks before a single transmit; false after their message.
bool MayTransmit(const ParamRec &r) {
    if (r.Hidden) {
        MessageDlg(kMonitorParameter, MsgKind::Information, MsgButtons::OK);
        return false;
    }
    if (AdvancedLocked(r)) {
        MessageDlg(kNoPermission, MsgKind::Information, MsgButtons::OK);
        return false;
    }
    return true;
}
} // namespace

bool TGroupWindow::BeginSingleTransmit(QAbstractButton *Button) {
    if (!CommOnline) {
        if (MessageDlg(QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"),
                       MsgKind::Confirmation, MsgButtons::YesNo) != MsgResult::Yes)
            return false;
        // Whether or not the link comes online: a send on a closed port says so itself.
        if (Serialsetup)
            Messages().RunDialog(*Serialsetup, QStringLiteral("Serialsetup"), Serialsetup->windowTitle());
        if (GroupNetworkBarsHook)
            GroupNetworkBarsHook();
    }
    TransferBusy = true;
    ValuesFromActiveMode();
    set_fields(1);
    TransferAborted = false;
    ESCCANCEL->setEnabled(false);
    F3OK->setEnabled(false);
    if (Button)
        Button->setEnabled(false);
    return true;
}

void TGroupWindow::EndSingleTransmit(QAbstractButton *Button) {
    HideTransferStatus();
    ESCCANCEL->setEnabled(true);
    F3OK->setEnabled(true);
    ValuesToActiveMode();
    TransferBusy = false;
    if (Button)
        Button->setEnabled(true);
}

void TGroupWindow::SingleTransmit(QAbstractButton *Sender) {
    // A second transmit while one runs (its waits let clicks through) would spoil the first's snapshot.
    if (TransferBusy)
        return;
    ParamRec *r = ButtonRecord(Sender);
    if (!r || !MayTransmit(*r))
        return;
    const int listNo = Sender->property("Tag").toInt();
    if (!BeginSingleTransmit(Sender))
        return;
    if (CheckDriveAgainstProgram(1))
        SendSingleParameter(ParamList, listNo, ControlMode);
    EndSingleTransmit(Sender);
}

void TGroupWindow::RatedCurrentTransmit(QAbstractButton *Sender) {
    if (TransferBusy)
        return;
    ParamRec *r = ButtonRecord(Sender);
    if (!r)
        return;
    Word raw = 0;
    if (!ReadNoLoadCurrent(raw))
        return;
    const float driveNoLoad = static_cast<float>(raw) / 10.0f;
    if (!MayTransmit(*r))
        return;
    const int listNo = Sender->property("Tag").toInt();
    if (!BeginSingleTransmit(Sender))
        return;
    NoLoadCurrentMax = r->ModeValues[ControlMode & 3];
    if (!CheckDriveAgainstProgram(1)) {
        EndSingleTransmit(Sender);
        return;
    }
    // The drive refuses a rated current at or below its no-load current: lower that one first.
    if (NoLoadCurrentMax < driveNoLoad) {
        if (const int noLoad = ListNumberOf('A', 130)) {
            ParamList[static_cast<std::size_t>(noLoad)]->ModeValues[ControlMode & 3] =
                NoLoadCurrentMax - 0.1f;
            SendSingleParameter(ParamList, noLoad, ControlMode);
        }
    }
    SendSingleParameter(ParamList, listNo, ControlMode);
    EndSingleTransmit(Sender);
}

void TGroupWindow::TransmitNumbers(int lo, int hi, bool send) {
    if (TransferBusy)
        return;
    TransferBusy = true;
    ValuesFromActiveMode();
    set_fields(1);
    TransferAborted = false;
    F3OK->setEnabled(false);
    if (send && CheckDriveAgainstProgram(1))
        SendParameterPage(ParamList, CharSet::Of(std::string_view(&group_, 1)), static_cast<Word>(lo),
                          static_cast<Word>(hi), ControlMode, KvaIndependentOnly, KvaFamilyMatch);
    HideTransferStatus();
    ESCCANCEL->setEnabled(true);
    F3OK->setEnabled(true);
    ValuesToActiveMode();
    TransferBusy = false;
}
