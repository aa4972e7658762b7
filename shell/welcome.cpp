/*
 * Builds the welcome dialog. A stacked widget holds two pages: an actions page with six
 * picture-and-text buttons, and a first-run panel. Both pages sit above a shared "Show welcome
 * screen" box and a Close button. Each action records its number in WelcomeChoice and closes the
 * window. done writes the box to the settings however the window closes. RunWelcomeSequence runs
 * these in order: on the first run the auto-update question, then this dialog, then the command
 * hook for WelcomeChoice, and last the caller's update-check callback.
 */
#include "shell/welcome.h"

#include "model/vardrive.h"
#include "platform/icons.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "shell/autoupdatenote.h"
#include "shell/initmode.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

int WelcomeChoice = 0;
// Indexed by choice, 1 to 6; an empty slot disables the matching picture and button.
std::array<std::function<void()>, 7> WelcomeCommandHooks;
std::function<void()> WelcomeProgramSetupHook;
// Set by the first TWelc constructed and cleared when that window is destroyed.
TWelc *Welc = nullptr;

namespace {
const QString SetupKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP");

struct ActionText {
    const char *name;
    const char *title;
    const char *text;
    const char *hint;
};
// Entry i is choice i + 1, so this order must match the handlers array in the constructor and the
// numbers given to Choose.
const std::array<ActionText, TWelc::ActionCount> ActionTexts = {{
    {"Online", "Go Online",
     "Click here to go ONLINE with the drive that is currently connected to this computer.",
     "Setup communication with the drive."},
    {"NewProject", "New Project",
     "Start a new project, specify user, project name and configure drive parameters online as well as "
     "offline.",
     "Start a new project"},
    {"OPENFILE", "Open Project", "Open a previously saved project and download, modify or view parameters.",
     "Open a project"},
    {"QUICKSTART", "Quick Setup",
     "Quick setup allows for setting up  the most important drive parameters in a matter of minutes.",
     "Quick setup wizard"},
    {"VISUAL", "Visual Setup", "Visual representation of the user terminal connections.", "Visual setup"},
    {"Recover", "Recover Drive",
     "Open a drive parameter backup file and transmit parameter settings to the drive.", "Recover drive"},
}};

// The program's own small drawings for the six actions.
QPixmap ActionPicture(int choice) {
    // A 48-pixel square; the rounded background is inset by 2 on each side, giving 44 by 44 with
    // corner radius 9.
    const int s = 48;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Indexed by choice; entry 0 is only a placeholder, since the constructor passes choices 1 to
    // 6.
    static const std::array<QColor, 7> colors = {QColor(),
                                                 QColor(0x2e, 0x7d, 0x32),
                                                 QColor(0x15, 0x65, 0xc0),
                                                 QColor(0xef, 0x8f, 0x00),
                                                 QColor(0x6a, 0x1b, 0x9a),
                                                 QColor(0x00, 0x83, 0x8f),
                                                 QColor(0xc6, 0x28, 0x28)};
    p.setPen(Qt::NoPen);
    // choice must be in 0 to 6 to index the seven colors.
    p.setBrush(colors[choice]);
    p.drawRoundedRect(QRectF(2, 2, s - 4, s - 4), 9, 9);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Outside 1 to 6 only the colored background is drawn.
    switch (choice) {
    case 1: // a plug on its cable
        p.drawRect(QRectF(16, 14, 16, 12));
        p.drawLine(QPointF(20, 14), QPointF(20, 8));
        p.drawLine(QPointF(28, 14), QPointF(28, 8));
        p.drawLine(QPointF(24, 26), QPointF(24, 40));
        break;
    case 2: // a new sheet
        // The corner from (30, 10) to (34, 14) is drawn folded, then the plus below is centered at
        // (24, 25).
        p.drawPolyline(QPolygonF({QPointF(30, 10), QPointF(14, 10), QPointF(14, 38), QPointF(34, 38),
                                  QPointF(34, 14), QPointF(30, 10), QPointF(30, 14), QPointF(34, 14)}));
        p.drawLine(QPointF(24, 20), QPointF(24, 30));
        p.drawLine(QPointF(19, 25), QPointF(29, 25));
        break;
    case 3: // an opened folder
        p.drawPolyline(QPolygonF({QPointF(10, 36), QPointF(10, 14), QPointF(20, 14), QPointF(23, 18),
                                  QPointF(36, 18), QPointF(36, 22)}));
        p.drawPolygon(QPolygonF({QPointF(10, 36), QPointF(16, 22), QPointF(40, 22), QPointF(34, 36)}));
        break;
    case 4: // a lightning bolt
        // The bolt alone is filled white; the other drawings are outlines in the white pen.
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(27, 8), QPointF(15, 27), QPointF(23, 27), QPointF(20, 40),
                                 QPointF(33, 20), QPointF(25, 20)}));
        break;
    case 5: // a terminal strip
        p.drawRect(QRectF(9, 16, 30, 16));
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(14.5 + i * 6.5, 24), 1.5, 1.5);
        break;
    case 6: { // a turning arrow
        QPainterPath arc;
        arc.arcMoveTo(QRectF(12, 12, 24, 24), 60);
        // Starting at 60 degrees, the arc sweeps 280 degrees counter-clockwise and leaves an
        // 80-degree gap. The start point lies near (30, 13.6) on the circle of radius 12 about
        // (24, 24), which is where the arrowhead is drawn.
        arc.arcTo(QRectF(12, 12, 24, 24), 60, 280);
        p.drawPath(arc);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(27, 7), QPointF(33, 14), QPointF(24, 16)}));
        break;
    }
    default:
        break;
    }
    return pm;
}

// A button showing a bold title over a wrapped text.
QPushButton *TextButton(QWidget *parent, const QString &title, const QString &text) {
    auto *b = new QPushButton(parent);
    auto *t = new QLabel(QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b>"), b);
    auto *x = new QLabel(text, b);
    x->setWordWrap(true);
    // The labels let mouse events pass, so a click anywhere on the text still presses the button.
    for (QLabel *l : {t, x})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(b);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    layout->addWidget(t);
    layout->addWidget(x);
    layout->addStretch(1);
    b->setMinimumSize(250, 64);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // The button has no text of its own, so the title serves as its accessible name.
    b->setAccessibleName(title);
    return b;
}

QLabel *WrappedLabel(QWidget *parent, const QString &text) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}
} // namespace

TWelc::TWelc(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Welc"));
    setWindowTitle(QStringLiteral("Welcome"));

    // The pages go into the stack before they have contents: the first page added is shown at once,
    // which would lay out and measure its wrapped texts in a window that is not on the screen.
    Pages = new QStackedWidget(this);
    Actions = new QWidget(this);
    Actions->setObjectName(QStringLiteral("Actions"));
    Pages->addWidget(Actions);
    auto *grid = new QGridLayout(Actions);
    grid->setHorizontalSpacing(12);
    for (int i = 0; i < ActionCount; ++i) {
        const ActionText &a = ActionTexts[i];
        auto *pic = new QToolButton(Actions);
        pic->setObjectName(QLatin1String(a.name) + QStringLiteral("Image"));
        pic->setIcon(DeferredIcon([i] { return QIcon(ActionPicture(i + 1)); })); // drawn when shown
        pic->setIconSize(QSize(48, 48));
        pic->setAutoRaise(true);
        pic->setToolTip(QStringLiteral("Click here to activate"));
        pic->setAccessibleName(QLatin1String(a.title));
        auto *button = TextButton(Actions, QLatin1String(a.title), QLatin1String(a.text));
        button->setObjectName(QLatin1String(a.name));
        button->setToolTip(QLatin1String(a.hint));
        Pictures[i] = pic;
        Buttons[i] = button;
        // Fills a 3-by-4 grid of picture and button pairs. For example, i = 4 gives row 1 and
        // column 2, so Visual Setup's picture is at (1, 2) and its button at (1, 3).
        const int row = i % 3;
        const int col = (i / 3) * 2;
        grid->addWidget(pic, row, col, Qt::AlignTop);
        grid->addWidget(button, row, col + 1);
    }
    // Same order as ActionTexts. Each picture and its button both trigger the same handler.
    const std::array<void (TWelc::*)(), ActionCount> handlers = {
        &TWelc::Online,          &TWelc::NewProjectClick, &TWelc::OPENFILEClick,
        &TWelc::QUICKSTARTClick, &TWelc::VISUALClick,     &TWelc::RecoverClick};
    for (int i = 0; i < ActionCount; ++i) {
        connect(Pictures[i], &QToolButton::clicked, this, handlers[i]);
        connect(Buttons[i], &QPushButton::clicked, this, handlers[i]);
    }

    FirstStartupPanel = new QWidget(this);
    FirstStartupPanel->setObjectName(QStringLiteral("FirstStartupPanel"));
    Pages->addWidget(FirstStartupPanel);
    auto *first = new QVBoxLayout(FirstStartupPanel);
    auto *title = new QLabel(QStringLiteral("Welcome to the K7 Link Software"), FirstStartupPanel);
    QFont big = title->font();
    // The heading is 1.5 times the label's normal size, in bold.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    first->addWidget(title);
    first->addWidget(WrappedLabel(FirstStartupPanel, QStringLiteral("Please make your selection:")));
    BitBtn28 = new QPushButton(QStringLiteral("Program Setup"), FirstStartupPanel);
    BitBtn28->setObjectName(QStringLiteral("BitBtn28"));
    BitBtn28->setToolTip(QStringLiteral("Change/View program configuration"));
    StartUsing = new QPushButton(QStringLiteral("Start using program"), FirstStartupPanel);
    StartUsing->setObjectName(QStringLiteral("StartUsing"));
    StartUsing->setToolTip(QStringLiteral("Click here to start using this program"));
    auto *choice = new QHBoxLayout;
    choice->addWidget(BitBtn28);
    choice->addWidget(StartUsing);
    choice->addStretch(1);
    first->addLayout(choice);
    first->addWidget(
        WrappedLabel(FirstStartupPanel,
                     QStringLiteral("Setup preferences include: Startup questions, automatic drive scan, "
                                    "quick setup, etc...")));
    first->addWidget(WrappedLabel(
        FirstStartupPanel, QStringLiteral("Note: Setup preferences can always be changed in the \"Program "
                                          "Setup\" located under the file menu.")));
    first->addSpacing(8);
    first->addWidget(WrappedLabel(
        FirstStartupPanel, QStringLiteral("This program prefers the following programs to be installed in "
                                          "order to view drive documentation:")));
    first->addWidget(
        WrappedLabel(FirstStartupPanel, QStringLiteral("- Adobe Acrobat Reader (version 5 or higher)")));
    first->addSpacing(8);
    first->addWidget(WrappedLabel(
        FirstStartupPanel, QStringLiteral("This program is optimized for a screen resolution or 1024x768 or "
                                          "higher, and a minimum of 16 bit colors is preferred.")));
    first->addStretch(1);

    // The box and Close lie outside the stack, so both pages share them.
    ShowWelcome = new QCheckBox(QStringLiteral("Show welcome screen"), this);
    ShowWelcome->setObjectName(QStringLiteral("ShowWelcome"));
    ShowWelcome->setToolTip(QStringLiteral("Uncheck to bypass welcome screen during startup"));
    BitBtn1 = new QPushButton(QStringLiteral("&Close"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("Close welcome screen"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ShowWelcome);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(bottom);
    // The window takes the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, &TWelc::BitBtn1Click);
    connect(BitBtn28, &QPushButton::clicked, this, &TWelc::BitBtn28Click);
    connect(StartUsing, &QPushButton::clicked, this, &TWelc::CloseWindow);
    // Hooks may be installed after construction, so FormShow refreshes the enabled states again on
    // each show.
    RefreshActions();
    if (!Welc)
        Welc = this;
}

TWelc::~TWelc() {
    if (Welc == this)
        Welc = nullptr;
}

void TWelc::RefreshActions() {
    for (int i = 0; i < ActionCount; ++i) {
        // Action i looks up hook i + 1. For example, an empty slot 4 disables both Quick Setup's
        // picture and its button.
        const bool there = static_cast<bool>(WelcomeCommandHooks[i + 1]);
        Pictures[i]->setEnabled(there);
        Buttons[i]->setEnabled(there);
    }
    BitBtn28->setEnabled(static_cast<bool>(WelcomeProgramSetupHook));
}

bool TWelc::FirstStartupPanelShown() const {
    return Pages->currentWidget() == FirstStartupPanel;
}

void TWelc::FormShow() {
    // Each show starts with no choice and a checked box. Unless the user unchecks it, closing
    // therefore stores L4 as true.
    WelcomeChoice = 0;
    ShowWelcome->setChecked(true);
    // The first-run panel covers the actions only when FirstRun is set.
    Pages->setCurrentWidget(FirstRun ? FirstStartupPanel : Actions);
    RefreshActions();
}

// Every way out goes through done(), so the box is stored however the window closes.
void TWelc::Choose(int choice) {
    // Every action closes with reject, so the dialog's result does not tell which action was
    // taken; WelcomeChoice does.
    reject();
    WelcomeChoice = choice;
}

void TWelc::Online() {
    Choose(1);
}
void TWelc::NewProjectClick() {
    Choose(2);
}
void TWelc::OPENFILEClick() {
    Choose(3);
}
void TWelc::QUICKSTARTClick() {
    Choose(4);
}
void TWelc::VISUALClick() {
    Choose(5);
}
void TWelc::RecoverClick() {
    Choose(6);
}

void TWelc::BitBtn1Click() {
    // Clears any choice so that RunWelcomeSequence runs no command afterwards.
    WelcomeChoice = 0;
    reject();
}

void TWelc::BitBtn28Click() {
    // Returns to the actions page and runs Program setup while the welcome window stays open.
    Pages->setCurrentWidget(Actions);
    if (WelcomeProgramSetupHook)
        WelcomeProgramSetupHook();
}

void TWelc::CloseWindow() {
    // Leaves the first-run panel for the actions page without closing the window. It writes
    // PRG\K71PZRQ as "0", then opens the init-mode window with InitModeDefaultClass set.
    Pages->setCurrentWidget(Actions);
    SettingsStore store(SetupKey);
    store.WriteString(QStringLiteral("PRG"), QStringLiteral("K71PZRQ"), QStringLiteral("0"));
    FlushSettings(store, QStringLiteral("program setup"));
    InitModeDefaultClass = true;
    ShowInitMode();
}

void TWelc::FormClose() {
    SettingsStore store(SetupKey);
    // Stores the box under PRG\L4, the value that decides whether the welcome screen shows at
    // start-up.
    store.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), ShowWelcome->isChecked());
    FlushSettings(store, QStringLiteral("program setup"));
}

void TWelc::done(int result) {
    // Stores the box before the base class closes the window, so Close, Esc, the title bar and all
    // six actions store it alike.
    FormClose();
    QDialog::done(result);
}

void RunWelcomeSequence(const std::function<void()> &startUpdateCheck) {
    if (FirstRun) {
        SettingsStore store(SetupKey);
        // Writes the same PRG\K71PZRQ value that the first-run panel's Start button writes.
        store.WriteString(QStringLiteral("PRG"), QStringLiteral("K71PZRQ"), QStringLiteral("0"));
        FlushSettings(store, QStringLiteral("program setup"));
        bool stored = false; // closed by its button, the window stored the choice itself
        {
            // The update question gets the welcome window's parent, or none when no welcome window
            // exists. The block destroys the question before the welcome window shows.
            TAutoUpdateSelection selection(Welc ? Welc->parentWidget() : nullptr);
            selection.FormShow();
            Messages().RunDialog(selection, QStringLiteral("AutoUpdateSelection"), selection.windowTitle());
            stored = selection.result() == QDialog::Accepted;
        }
        // When not accepted, the current OptCheckUpdates is written to PRG\L50 here instead.
        if (!stored) {
            SettingsStore after(SetupKey);
            after.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L50"), OptCheckUpdates);
            FlushSettings(after, QStringLiteral("program setup"));
        }
    }
    // Without a welcome window, the choice read next is whatever WelcomeChoice last held.
    if (Welc) {
        Welc->FormShow();
        Messages().RunDialog(*Welc, QStringLiteral("Welc"), Welc->windowTitle());
    }
    const int choice = WelcomeChoice;
    // A choice of 0, for example from Close, runs no command. Choice 3 runs the open-project hook,
    // but only if one is installed.
    if (choice >= 1 && choice <= TWelc::ActionCount && WelcomeCommandHooks[choice])
        WelcomeCommandHooks[choice]();
    // Runs last, after any chosen command, whatever the user picked.
    if (startUpdateCheck)
        startUpdateCheck();
}
