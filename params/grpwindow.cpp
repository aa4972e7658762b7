/*
 * TGroupWindow is the modal base of the group windows. At construction it makes one TGroupPage and
 * one side panel per GroupPageDef. The rows themselves (title, list or edit, unit label, transmit
 * button) are made once, by MakeControls, the first time a page is measured, the window is shown,
 * or Params or ControlsOf is asked. Values move between the controls and the parameter records
 * through TParamFields: set_fields(0) fills the controls and set_fields(1) commits them. Transmits
 * wait on the LinkScheduler through WhenLineFree, then run with a LineTurn. Single transmits
 * disable OK, Cancel and the clicked button until they end.
 */
#include "params/grpwindow.h"

#include "link/linkhooks.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/statuswin.h"
#include "link/transfer.h"
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "params/paramfields.h"
#include "platform/icons.h"
#include "platform/messages.h"
#include "platform/pagecontrol.h"
#include "platform/plaintext.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <set>

namespace {
// Locked means AdvancedLevel is above zero while the advanced-parameters option is off.
// MayTransmit refuses such a record with a message.
bool AdvancedLocked(const ParamRec &r) {
    return r.AdvancedLevel > 0 && !OptAdvancedParameters;
}

void PaintTitle(QLabel *label, const QColor &color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// The side panel's auto-raised tool buttons, with text beside the icon.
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

// A list as wide as 36 characters and an icon. Asking a combo box for that size builds its popup
// at once, which the windows' 65 lists would pay at start-up for popups nobody has opened. The size
// is all that the request changes, so the list makes it when it is first measured.
class TSizedList final : public QComboBox {
public:
    // Only the contents length is set here. The size-adjust policy that uses it waits for Settle.
    explicit TSizedList(QWidget *parent) : QComboBox(parent) { setMinimumContentsLength(36); }
    QSize sizeHint() const override {
        Settle();
        return QComboBox::sizeHint();
    }
    QSize minimumSizeHint() const override {
        Settle();
        return QComboBox::minimumSizeHint();
    }

private:
    // Only the first size query changes the policy; later ones find it already set. The const_cast
    // is needed because Qt's size hints are const.
    void Settle() const {
        if (sizeAdjustPolicy() != AdjustToMinimumContentsLengthWithIcon)
            const_cast<TSizedList *>(this)->setSizeAdjustPolicy(AdjustToMinimumContentsLengthWithIcon);
    }
};

// A page whose rows are made when a layout first measures it.
class TGroupPage final : public QWidget {
public:
    // need is MakeControls, which returns at once after its first call, so repeated queries cost
    // one flag test.
    explicit TGroupPage(std::function<void()> need) : need_(std::move(need)) {}
    QSize sizeHint() const override {
        need_();
        return QWidget::sizeHint();
    }
    QSize minimumSizeHint() const override {
        need_();
        return QWidget::minimumSizeHint();
    }
    // Each query a layout may use to measure the page makes the rows first, so even the first
    // answer counts them.
    bool hasHeightForWidth() const override {
        need_();
        return QWidget::hasHeightForWidth();
    }
    int heightForWidth(int w) const override {
        need_();
        return QWidget::heightForWidth(w);
    }

private:
    std::function<void()> need_;
};

QPushButton *BottomButton(const QString &text, const QString &hint, const QString &name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false); // Enter in a field must not press a button
    return b;
}
} // namespace

// highlight_ binds to the caller's global marked number, so clearing or setting it here is seen by
// the group commands and the overview.
TGroupWindow::TGroupWindow(char group, int &highlight, const std::vector<GroupPageDef> &pages,
                           QWidget *parent)
    : QDialog(parent), group_(group), highlight_(highlight), pages_(pages) {
    // FormCreate
    setWindowTitle(QStringLiteral("K7 Parameters"));
    setModal(true);
    ScaleForm(this, 96);
    InstallAppExceptionHandler(QStringLiteral(" Program Aborted!"));
    highlight_ = -1;
    // TParamFields asks, for a list, whether it drops backspace. The row holding that list is
    // found and its number passed to the subclass. A list found in no row gives false.
    fields_ = new TParamFields(this, [this](QComboBox *list) {
        for (const GroupParamControls &p : params_)
            if (p.data == list)
                return ListDropsBackspace(p.number);
        return false;
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    ParameterTabs = new TPageControl(this);
    ParameterTabs->setObjectName(QStringLiteral("ParameterTabs"));
    layout->addWidget(ParameterTabs, 1);
    // Only the empty pages and their panels are made here; the rows wait for MakeControls.
    for (std::size_t i = 0; i < pages_.size(); ++i)
        BuildPage(static_cast<int>(i), pages_[i]);
    BuildBottomPanel();
    // A page brought up with the keyboard in the page it leaves starts at its own first control,
    // not at the control it had when it was last shown.
    connect(ParameterTabs, &TPageControl::currentChanged, this, [this](int page) {
        QWidget *f = focusWidget();
        // No focus widget counts as inside the pages. Focus in the bottom panel, outside every
        // page, is left where it is on a page change.
        bool inPages = f == nullptr;
        for (int i = 0; f && !inPages && i < ParameterTabs->count(); ++i)
            inPages = ParameterTabs->widget(i)->isAncestorOf(f);
        if (isVisible() && inPages)
            if (QWidget *first = FirstControlOfPage(page))
                first->setFocus(Qt::TabFocusReason);
    });
    // The starting size; showEvent centres the window on its screen.
    resize(1000, 644);
}

TGroupWindow::~TGroupWindow() {
    rowsMade_ = true; // nothing that the pages' removal asks makes rows any more
}

void TGroupWindow::BuildPage(int index, const GroupPageDef &def) {
    // Measuring any page makes the rows of all pages at once.
    auto *page = new TGroupPage([this] { MakeControls(); });
    page->setObjectName(QStringLiteral("Page%1").arg(index + 1));
    // In the page control before it has contents: the first page added is shown at once, which
    // would lay out and measure a full page of a window that is not on the screen.
    ParameterTabs->addTab(page, def.caption);
    auto *outer = new QHBoxLayout(page);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // Title and field columns share the spare width equally. The unit and button columns keep
    // their minimum widths.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 3);
    outer->addLayout(grid, 1);
    outer->addSpacing(8);
    QWidget *panel = BuildPagePanel(page);
    outer->addWidget(panel, 0, Qt::AlignTop);
    // parts_ is indexed by page, the same index BuildRows and RestoreFocusOrder use.
    parts_.push_back({page, grid, panel});
}

void TGroupWindow::MakeControls() {
    // The flag is set before building, so any size query raised while the rows are added returns
    // at once instead of building twice.
    if (rowsMade_)
        return;
    rowsMade_ = true;
    for (std::size_t i = 0; i < pages_.size(); ++i)
        BuildRows(static_cast<int>(i));
    for (const PageParts &p : parts_)
        p.panel->raise(); // over the rows, as the last child of its page
    // The new rows join the focus chain after the panels and bottom buttons made earlier;
    // RestoreFocusOrder moves them back before each page's panel.
    RestoreFocusOrder();
    // A window polished already has polished the children it had then.
    if (testAttribute(Qt::WA_WState_Polished))
        for (const GroupParamControls &c : params_)
            for (QWidget *w : {static_cast<QWidget *>(c.title), c.data, static_cast<QWidget *>(c.unit),
                               static_cast<QWidget *>(c.transmit)})
                w->ensurePolished();
}

// The row index counts on across runs, so gaps in the numbering leave no empty grid rows. On "A092
// - A104", numbers 92 to 99 take rows 0 to 7, 103 takes row 8 and 104 takes row 9.
void TGroupWindow::BuildRows(int index) {
    const GroupPageDef &def = pages_[static_cast<std::size_t>(index)];
    QWidget *page = parts_[static_cast<std::size_t>(index)].page;
    QGridLayout *grid = parts_[static_cast<std::size_t>(index)].grid;
    int row = 0, unitWidth = -1;
    for (const GroupPageDef::Run &run : def.runs) {
        for (int n = run.first; n <= run.last; ++n, ++row) {
            // Group letter plus the number padded to three digits: group 'A' with n 7 gives
            // "A007".
            const QString code =
                QString(QLatin1Char(group_)) + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
            GroupParamControls c;
            c.number = n;
            c.page = index;
            c.list = run.list;
            c.title = PlainLabel(new QLabel(code, page));
            // From A059 on the title labels spell their suffix in lower case.
            c.title->setObjectName(
                code + (group_ == 'A' && n >= 59 ? QStringLiteral("label") : QStringLiteral("Label")));
            // Wide enough for about 50 average characters of the label's font.
            c.title->setMinimumWidth(c.title->fontMetrics().averageCharWidth() * 50);
            if (run.list) {
                auto *combo = new TSizedList(page);
                fields_->AddList(combo);
                c.data = combo;
            } else {
                auto *edit = new QLineEdit(page);
                fields_->AddEdit(edit);
                c.data = edit;
            }
            c.data->setObjectName(code);
            // A Tag below 1 makes ButtonRecord find no record, so a row whose Tag stays 0
            // transmits nothing.
            c.data->setProperty("Tag", 0);
            c.data->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            c.title->setBuddy(c.data);
            c.unit = PlainLabel(new QLabel(page));
            c.unit->setObjectName(code + QStringLiteral("Ext"));
            if (unitWidth < 0) // the same font for every unit; measuring a text is not cheap
                unitWidth = c.unit->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWW"));
            c.unit->setMinimumWidth(unitWidth);
            c.transmit = new QToolButton(page);
            c.transmit->setObjectName(code + QStringLiteral("TR"));
            c.transmit->setProperty("Tag", 0);
            c.transmit->setToolTip(QStringLiteral("Transmit single parameter"));
            c.transmit->setIcon(StandardIcon(QStyle::SP_ArrowRight));
            // Tab reaches the button, but clicking it does not take focus from the field being
            // edited.
            c.transmit->setFocusPolicy(Qt::TabFocus);
            QToolButton *button = c.transmit;
            // The button itself is passed on so the subclass can tell rows apart by object name.
            connect(button, &QToolButton::clicked, this, [this, button] { TransmitButtonClicked(button); });
            grid->addWidget(c.title, row, 0);
            grid->addWidget(c.data, row, 1);
            grid->addWidget(c.unit, row, 2);
            grid->addWidget(c.transmit, row, 3);
            params_.push_back(c);
        }
    }
    // A stretching row after the last one keeps the rows packed at the top of the page.
    grid->setRowStretch(row, 1);
}

void TGroupWindow::RestoreFocusOrder() {
    // The chain as it is, with each page's rows taken out and put back before its panel's first
    // control; then that order, one pair after the other.
    std::set<const QWidget *> rows;
    for (const GroupParamControls &c : params_)
        rows.insert({c.title, c.data, c.unit, c.transmit});
    std::vector<QWidget *> order;
    std::vector<bool> placed(parts_.size(), false);
    // One pass round the window's focus chain, ending when it comes back to the window.
    for (QWidget *w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (w->focusPolicy() == Qt::NoFocus || rows.count(w))
            continue;
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (!placed[i] && parts_[i].panel->isAncestorOf(w)) {
                placed[i] = true;
                for (const GroupParamControls &c : params_)
                    if (c.page == static_cast<int>(i))
                        for (QWidget *r : {c.data, static_cast<QWidget *>(c.transmit)})
                            if (r->focusPolicy() != Qt::NoFocus)
                                order.push_back(r);
            }
        order.push_back(w);
    }
    // setTabOrder(a, b) puts b right after a, so chaining the pairs in turn rebuilds the whole
    // order.
    for (std::size_t k = 0; k + 1 < order.size(); ++k)
        QWidget::setTabOrder(order[k], order[k + 1]);
}

// One panel per page. Its buttons carry the same object names on every page, which lets FormShow
// find all the "PageHelp" buttons by name.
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
    // Kept so that AddBottomButton can reach the panel's layout.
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
    // layout() is the vertical layout made in the constructor, so the panel sits below the page
    // control. This needs that layout to exist before this call.
    layout()->addWidget(panel);
    connect(Print_Button, &QPushButton::clicked, this, &TGroupWindow::Print_ButtonClick);
    connect(Help_Button, &QPushButton::clicked, this, &TGroupWindow::Help_ButtonClick);
    connect(F3OK, &QPushButton::clicked, this, &TGroupWindow::F3OKClick);
    connect(ESCCANCEL, &QPushButton::clicked, this, &TGroupWindow::ESCCANCELClick);
    connect(Transmit, &QPushButton::clicked, this, [this] { TRANSMITClick(); });
}

// Needs BuildBottomPanel to have run, which the base constructor does. Each new button goes
// directly after Transmit Group.
QPushButton *TGroupWindow::AddBottomButton(const QString &text, const QString &hint, const QString &name) {
    auto *layout = static_cast<QHBoxLayout *>(bottomPanel_->layout());
    QPushButton *b = BottomButton(text, hint, name, bottomPanel_);
    layout->insertWidget(layout->indexOf(Transmit) + 1, b);
    // Tab order follows the panel from left to right.
    QWidget::setTabOrder(Transmit, b);
    return b;
}

const std::vector<GroupParamControls> &TGroupWindow::Params() const {
    // Makes the rows from a const accessor; the const_cast only unlocks the one-time build.
    const_cast<TGroupWindow *>(this)->MakeControls();
    return params_;
}

const GroupParamControls *TGroupWindow::ControlsOf(int number) const {
    const_cast<TGroupWindow *>(this)->MakeControls();
    // A linear search. A number in no run, including the cleared mark -1, gives null.
    for (const GroupParamControls &c : params_)
        if (c.number == number)
            return &c;
    return nullptr;
}

// For the page "A081 - A091", lo is 81 and hi is 91. An index out of range, or a page with no
// runs, returns false and leaves lo and hi unchanged.
bool TGroupWindow::PageRange(int page, int &lo, int &hi) const {
    if (page < 0 || page >= static_cast<int>(pages_.size()) || pages_[page].runs.empty())
        return false;
    lo = pages_[page].runs.front().first;
    hi = pages_[page].runs.back().last;
    return true;
}

// ---- Filling and committing

void TGroupWindow::set_fields(int Mode) {
    // Filling or committing needs the rows to exist.
    MakeControls();
    for (const GroupParamControls &c : params_)
        INITIALIZE_PRM(c.data, Mode);
    // Mode 0 fills the controls from the records and clears the edited marks. Any other mode
    // commits the controls.
    if (Mode == 0)
        fields_->ClearEdited();
}

void TGroupWindow::INITIALIZE_PRM(QWidget *Control, int Mode) {
    // Controls that are neither an edit nor a combo box are ignored.
    if (auto *edit = qobject_cast<QLineEdit *>(Control))
        INITIALIZE_EDIT(edit, Mode);
    else if (auto *combo = qobject_cast<QComboBox *>(Control))
        INITIALIZE_COMBO(combo, Mode);
}

void TGroupWindow::INITIALIZE_EDIT(QLineEdit *Control, int Mode) {
    if (Mode == 0) {
        fields_->FillEdit(Control);
    } else if (fields_->CommitEdit(Control)) {
        GroupWindowChanged = true;
        ProgramModified = true;
    }
}

void TGroupWindow::INITIALIZE_COMBO(QComboBox *Control, int Mode) {
    if (Mode == 0) {
        fields_->FillCombo(Control);
    } else if (fields_->CommitCombo(Control)) {
        GroupWindowChanged = true;
        ProgramModified = true;
    }
}

void TGroupWindow::CheckRange(QLineEdit *Sender) {
    fields_->CheckRange(Sender);
}

bool TGroupWindow::KEYLOCK(QLineEdit *, const QString &Key) const {
    return TParamFields::KeyLock(Key);
}

// ---- Showing and closing

void TGroupWindow::setVisible(bool visible) {
    // The rows exist before QDialog shows the window, so showEvent and FormShow find them.
    if (visible)
        MakeControls();
    QDialog::setVisible(visible);
}

void TGroupWindow::showEvent(QShowEvent *event) {
    // A spontaneous show, such as a restore by the window system, skips centring and FormShow.
    // That refill would overwrite uncommitted edits.
    if (!event->spontaneous()) {
        if (QScreen *s = screen())
            move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        FormShow();
    }
    QDialog::showEvent(event);
}

void TGroupWindow::hideEvent(QHideEvent *event) {
    // Only a hide the program itself causes clears the highlight.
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
    // Before start-up is complete, the controls keep whatever they hold.
    if (StartupComplete)
        set_fields(0);
    // The keyboard goes to the marked parameter, else to the first control of the page shown,
    // never to the control that had it when the window was last shown.
    QWidget *focus = nullptr;
    // A mark of -1, or a number with no row, finds nothing and paints nothing.
    if (const GroupParamControls *c = ControlsOf(highlight_)) {
        PaintTitle(c->title, Qt::red);
        highlighted_ = c->title;
        // The marked field takes focus only when it is on the page shown and enabled; otherwise
        // the page's first control does.
        if (c->page == ParameterTabs->currentIndex() && c->data->isEnabled())
            focus = c->data;
    }
    if (!focus)
        focus = FirstControlOfPage(ParameterTabs->currentIndex());
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}

QWidget *TGroupWindow::FirstControlOfPage(int page) const {
    // The first pass looks at fields and the second at transmit buttons. So a page whose fields
    // are all disabled starts at its first enabled transmit button.
    for (bool fields : {true, false})
        for (const GroupParamControls &c : Params()) {
            QWidget *w = fields ? c.data : c.transmit;
            if (c.page == page && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
                return w;
        }
    return nullptr;
}

void TGroupWindow::FormClose() {
    ResetLabelHighlight();
}

void TGroupWindow::ResetLabelHighlight() {
    // highlighted_ remembers the red title so it is painted back to black when the window closes.
    if (highlighted_)
        PaintTitle(highlighted_, Qt::black);
    highlighted_ = nullptr;
}

void TGroupWindow::F3OKClick() {
    // With confirmation on, any answer but Yes keeps the window open with nothing committed.
    if (OptConfirmProgramChange &&
        MessageDlg(QStringLiteral("Settings will now be changed in program memory!, Continue?"),
                   MsgKind::Warning, MsgButtons::YesCancel) != MsgResult::Yes)
        return;
    // The commit runs before done, while the controls still hold the edits.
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
    // Stops at the last page; there is no wrap-around.
    if (i < ParameterTabs->count() - 1)
        ParameterTabs->setCurrentIndex(i + 1);
}

void TGroupWindow::Prev_PageClick() {
    const int i = ParameterTabs->currentIndex();
    if (i > 0)
        ParameterTabs->setCurrentIndex(i - 1);
}

void TGroupWindow::Print_ButtonClick() {
    PrintWindowImage(*this);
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

// Tag is the record's index into ParamList, valid from 1 to ParamCount. A null button or an
// out-of-range Tag gives null.
ParamRec *ButtonRecord(const QAbstractButton *button) {
    const int tag = button ? button->property("Tag").toInt() : 0;
    if (tag < 1 || tag > ParamCount)
        return nullptr;
    return ParamList[static_cast<std::size_t>(tag)].get();
}

// A linear search over ParamList for the group's sub-group '0' record with this number. It returns
// 0 when there is none, and callers take 0 as no record.
int ListNumberOf(char group, int number) {
    for (int i = 1; i <= ParamCount; ++i)
        if (const ParamRec *r = ParamList[static_cast<std::size_t>(i)].get())
            if (r->Group == group && r->SubGroup == '0' && r->Number == number)
                return i;
    return 0;
}

// The monitor and permission checks before a single transmit; false after their message.
bool MayTransmit(const ParamRec &r) {
    // The monitor check comes before the permission check, so a hidden record gets only the
    // monitor message.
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

// Offline, a No answer returns false with nothing changed. After Yes, the serial setup dialog runs
// with the turn lent to it, and the transmit goes on either way. Success leaves OK, Cancel and the
// button disabled, and the turn held. Each success must be followed by EndSingleTransmit.
bool TGroupWindow::BeginSingleTransmit(LineTurn &turn, QAbstractButton *Button) {
    if (!CommOnline) {
        if (MessageDlg(QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"),
                       MsgKind::Confirmation, MsgButtons::YesNo) != MsgResult::Yes)
            return false;
        // Whether or not the link comes online: a send on a closed port says so itself.
        if (Serialsetup) {
            // The lend is scoped to this block, so it ends when the setup dialog returns.
            const LentTurn::Lend lend(Serialsetup->Lent, turn);
            Messages().RunDialog(*Serialsetup, QStringLiteral("Serialsetup"), Serialsetup->windowTitle());
        }
        if (GroupNetworkBarsHook)
            GroupNetworkBarsHook();
    }
    // Held until EndSingleTransmit resets it.
    transmitting_.emplace(turn);
    // Paired with ValuesToActiveMode in EndSingleTransmit.
    ValuesFromActiveMode();
    set_fields(1);
    TransferAborted = false;
    // With Cancel disabled, reject ignores Escape and the close box too.
    ESCCANCEL->setEnabled(false);
    F3OK->setEnabled(false);
    if (Button)
        Button->setEnabled(false);
    return true;
}

// Undoes BeginSingleTransmit's disabling and releases the held turn.
void TGroupWindow::EndSingleTransmit(QAbstractButton *Button) {
    HideTransferStatus();
    ESCCANCEL->setEnabled(true);
    F3OK->setEnabled(true);
    ValuesToActiveMode();
    transmitting_.reset();
    if (Button)
        Button->setEnabled(true);
}

void TGroupWindow::WhenLineFree(std::function<void(LineTurn &)> transmit) {
    // Clicked while a live window's request waits for its reply, the transmit follows it; clicked
    // during another transmit, it meets that transfer's answer at once.
    if (scheduler_)
        scheduler_->RunWhenFree(this, StationAddress, std::move(transmit), AnswerClickDuringTransfer);
}

void TGroupWindow::SingleTransmit(QAbstractButton *Sender) {
    // The QPointer skips the transmit when the button is destroyed before the line frees.
    WhenLineFree([this, button = QPointer<QAbstractButton>(Sender)](LineTurn &turn) {
        if (button)
            SingleTransmitNow(turn, button);
    });
}

void TGroupWindow::SingleTransmitNow(LineTurn &turn, QAbstractButton *Sender) {
    // A second transmit while one runs (its waits let clicks through) would spoil the first's snapshot.
    if (TransferBusy) {
        AnswerClickDuringTransfer();
        return;
    }
    ParamRec *r = ButtonRecord(Sender);
    if (!r || !MayTransmit(*r))
        return;
    // Tag read again as the list number; ButtonRecord has already shown it is in range.
    const int listNo = Sender->property("Tag").toInt();
    if (!BeginSingleTransmit(turn, Sender))
        return;
    // The parameter is sent only when the drive check passes. EndSingleTransmit runs either way
    // once Begin has succeeded.
    if (CheckDriveAgainstProgram(turn, 1))
        SendSingleParameter(turn, ParamList, listNo, ControlMode);
    EndSingleTransmit(Sender);
}

void TGroupWindow::RatedCurrentTransmit(QAbstractButton *Sender) {
    WhenLineFree([this, button = QPointer<QAbstractButton>(Sender)](LineTurn &turn) {
        if (button)
            RatedCurrentTransmitNow(turn, button);
    });
}

// The drive's no-load current is read before the permission checks and before Begin. A failed read
// returns with nothing disabled.
void TGroupWindow::RatedCurrentTransmitNow(LineTurn &turn, QAbstractButton *Sender) {
    if (TransferBusy) {
        AnswerClickDuringTransfer();
        return;
    }
    ParamRec *r = ButtonRecord(Sender);
    if (!r)
        return;
    Word raw = 0;
    if (!turn.ReadNoLoadCurrent(raw))
        return;
    // The drive reports tenths: a raw 52 gives 5.2.
    const float driveNoLoad = static_cast<float>(raw) / 10.0f;
    if (!MayTransmit(*r))
        return;
    const int listNo = Sender->property("Tag").toInt();
    if (!BeginSingleTransmit(turn, Sender))
        return;
    // ControlMode & 3 picks one of the record's four mode values.
    NoLoadCurrentMax = r->ModeValues[ControlMode & 3];
    if (!CheckDriveAgainstProgram(turn, 1)) {
        EndSingleTransmit(Sender);
        return;
    }
    // The drive refuses a rated current at or below its no-load current: lower that one first.
    if (NoLoadCurrentMax < driveNoLoad) {
        // Example: rated current 5.0 and drive no-load 5.2. A130 is set to 4.9 and sent first,
        // then the rated current. Without an A130 record, only the rated current is sent.
        if (const int noLoad = ListNumberOf('A', 130)) {
            ParamList[static_cast<std::size_t>(noLoad)]->ModeValues[ControlMode & 3] =
                NoLoadCurrentMax - 0.1f;
            SendSingleParameter(turn, ParamList, noLoad, ControlMode);
        }
    }
    SendSingleParameter(turn, ParamList, listNo, ControlMode);
    EndSingleTransmit(Sender);
}

void TGroupWindow::TransmitNumbers(int lo, int hi, bool send) {
    // lo, hi and send are copied into the waiting transmit, so a later page change does not alter
    // it.
    WhenLineFree([this, lo, hi, send](LineTurn &turn) { TransmitNumbersNow(turn, lo, hi, send); });
}

void TGroupWindow::TransmitNumbersNow(LineTurn &turn, int lo, int hi, bool send) {
    if (TransferBusy) {
        AnswerClickDuringTransfer();
        return;
    }
    // Held for the whole function and released on return.
    const LineTurn::Transfer busy(turn);
    ValuesFromActiveMode();
    // The fields are committed even when send is false.
    set_fields(1);
    TransferAborted = false;
    F3OK->setEnabled(false);
    // The group letter becomes a one-character set: for 'A', numbers lo to hi of group A are sent.
    if (send && CheckDriveAgainstProgram(turn, 1))
        SendParameterPage(turn, ParamList, CharSet::Of(std::string_view(&group_, 1)), static_cast<Word>(lo),
                          static_cast<Word>(hi), ControlMode, KvaIndependentOnly, KvaFamilyMatch);
    // The cleanup runs whether or not anything was sent.
    HideTransferStatus();
    ESCCANCEL->setEnabled(true);
    F3OK->setEnabled(true);
    ValuesToActiveMode();
}
