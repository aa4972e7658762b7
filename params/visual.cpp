/*
 * The visual setup dialog draws the user terminals as pictures with clickable overlay buttons,
 * adds keyword-search function buttons and a motor picture, and carries menus and toolbars that
 * repeat the main window's commands. Each command item is bound to a handler name. ConnectCommands
 * looks up the main window's action for each handler through SetupCommandAction,
 * UpdateCommandStates copies those actions' enabled state, and triggering an item fires that
 * action. After commands, terminal tooltips are rebuilt from program memory through
 * ParamValueText. The network toolbar's node combo is filled from NetworkNodes and writes the
 * chosen address to StationAddress. VisualSetupCommand calls FormShow before each modal run.
 */
#include "params/visual.h"

#include "link/linkhooks.h"
#include "link/netscan.h"
#include "link/netwtree.h"
#include "model/ctltable.h"
#include "model/vardrive.h"
#include "params/ainterm.h"
#include "params/dlg.h"
#include "params/overview.h"
#include "params/search.h"
#include "params/setuphooks.h"
#include "platform/glyphs.h"
#include "platform/messages.h"
#include "platform/picture.h"
#include "platform/plaintext.h"
#include "platform/settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// Index of the node combo remembered between showings; SelectStationItem falls back to it when
// StationAddress is not listed, and clamps it to 0 when out of range.
int VisualNodeItem = 0;
// The one dialog: set by the constructor, cleared by the destructor only while it still points at
// that instance.
TVisu *Visu = nullptr;

namespace {
// Settings key under which the QMainWindow::saveState layout of menus and toolbars is kept as
// Base64 text.
const QString kBarKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\VISUAL");
const QString kBarSection = QStringLiteral("MENU");
const QString kBarItem = QStringLiteral("LAYOUT");
// Placeholder entry of the node combo; it does not start with "Node ", so NODE1Change never turns
// it into an address.
const QString kNoNetwork = QStringLiteral("No Network");

// ---- Toolbar symbols
QIcon CommandIcon(const QString &handler) {
    // The main window's symbols, so that both windows show a command alike.
    static const std::map<QString, Glyph> icons = {
        {QStringLiteral("NewClick"), Glyph::NewFile},
        {QStringLiteral("LoadDrivefile1Click"), Glyph::OpenFile},
        {QStringLiteral("SaveFileClick"), Glyph::SaveFile},
        {QStringLiteral("SerialSetup1Click"), Glyph::SerialPort},
        {QStringLiteral("Drive_Selection_Click"), Glyph::DriveBox},
        {QStringLiteral("OLNClick"), Glyph::Offline},
        {QStringLiteral("Memory1Click"), Glyph::Overview},
        {QStringLiteral("Parameters"), Glyph::Parameters},
        {QStringLiteral("Readsettingsfromdrive1Click"), Glyph::ReadDrive},
        {QStringLiteral("Writesettingstodrive1Click"), Glyph::WriteDrive},
        {QStringLiteral("KeypadClick"), Glyph::Keypad},
        {QStringLiteral("MonitorPanelClick"), Glyph::Monitor},
        {QStringLiteral("DiagnosticsClick"), Glyph::Diagnostics},
        {QStringLiteral("TrendRecorderClick"), Glyph::Trending},
        {QStringLiteral("searchClick"), Glyph::Search},
        {QStringLiteral("Help"), Glyph::Help},
    };
    // A handler without an entry gets an empty icon, so its item shows text only.
    const auto it = icons.find(handler);
    return it == icons.end() ? QIcon() : GlyphIcon(it->second);
}

// A button laid over a drawn terminal: the drawing shows through, the button only marks where
// the pointer or the focus is and when it is pressed.
class TTerminalButton : public QAbstractButton {
public:
    TTerminalButton(const QString &name, const QString &caption, QWidget *parent) : QAbstractButton(parent) {
        setObjectName(name);
        setText(caption);
        setAccessibleName(caption);
        // Strong focus lets Tab reach each terminal; BuildPictures chains them into the tab order.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Nothing is drawn while the button is idle, so the terminal picture beneath stays fully
    // visible.
    void paintEvent(QPaintEvent *) override {
        const bool hot = underMouse() || isDown() || hasFocus();
        if (!hot)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor mark = palette().color(QPalette::Highlight);
        QColor fill = mark;
        // A pressed button gets a denser fill (alpha 110) than one that is only hovered or focused
        // (alpha 55).
        fill.setAlpha(isDown() ? 110 : 55);
        p.setBrush(fill);
        QPen pen(mark, 3);
        // A dashed outline marks keyboard focus alone; with the pointer over the button the
        // outline is solid.
        if (hasFocus() && !underMouse())
            pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        // The rectangle is inset by half the 3-pixel pen width so the stroke is not clipped at the
        // widget edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    }
    // paintEvent depends on underMouse, so entering and leaving must repaint.
    void enterEvent(QEnterEvent *e) override {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

// Empty strings from ParamValueText still take a line, so a missing parameter leaves a blank line
// in the tooltip.
QString JoinLines(const QStringList &lines) {
    return lines.join(QLatin1Char('\n'));
}
} // namespace

// Scans ParamList from 1 through ParamCount for the record with this group, subgroup and number
// that is present in the current mode. EditType 0 gives "Name: scaled value unit". EditType 1
// rounds the value and looks for the choice with that value which is also valid in the mode,
// giving "Name: choice text". Any other edit type, or no matching choice, goes on scanning; an
// empty string means nothing matched. Example: a value of 2.0 rounds to 2, and if choice 3 has
// value 2 and is enabled for the mode, ChoiceTexts[3] is returned.
QString ParamValueText(char Group, char SubGroup, int Number) {
    // The low two bits of ControlMode give a mode 0..3, used to index ModePresent, ModeValues and
    // ChoiceModes.
    const int mode = ControlMode & 3;
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = ParamList[static_cast<std::size_t>(i)].get();
        if (!r || r->Group != Group || r->SubGroup != SubGroup || r->Number != Number ||
            !r->ModePresent[mode])
            continue;
        const float value = r->ModeValues[mode];
        if (r->EditType == 0)
            return r->Name + QStringLiteral(": ") + FormatScaledValue(r->Scale, value) + QLatin1Char(' ') +
                   r->Unit;
        if (r->EditType != 1)
            continue;
        const long long wanted = std::llround(static_cast<double>(value));
        // The loop stops at whichever is smaller, ChoiceCount or MaxChoiceSlots, so k never passes
        // the slot arrays.
        for (int k = 1; k <= r->ChoiceCount && k <= MaxChoiceSlots; ++k)
            if (ChoiceValue(*r, k) == wanted && r->ChoiceModes[static_cast<std::size_t>(k)][mode])
                return r->Name + QStringLiteral(": ") + r->ChoiceTexts[static_cast<std::size_t>(k)];
    }
    return QString();
}

// Does nothing before the dialog exists. FormShow runs first so the commands, hints and node combo
// are current, then the dialog runs modally.
void VisualSetupCommand() {
    if (!Visu)
        return;
    Visu->FormShow();
    Messages().RunDialog(*Visu, QStringLiteral("Visu"), Visu->windowTitle());
}

// The dialog embeds a QMainWindow, Bars, because menu bar, toolbars and saveState/restoreState
// belong to a main window. Order matters: BuildBars must create the toolbars before FormCreate
// restores their layout, and UpdateCommandStates needs SearchItem, OLN and ParametersButton to
// exist.
TVisu::TVisu(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Visu"));
    setWindowTitle(QStringLiteral("Visual Programming"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setModal(true);
    Visu = this;

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    Bars = new QMainWindow(this);
    // With the Qt::Widget flag the main window becomes a plain child in the dialog's layout
    // instead of a top-level window.
    Bars->setWindowFlags(Qt::Widget);
    Bars->setObjectName(QStringLiteral("BarManager"));
    col->addWidget(Bars);
    Bars->setCentralWidget(BuildPictures());
    BuildBars();
    FormCreate();
    // targets_ is still empty here, so every command item stays disabled; only Help Contents
    // follows HelpAvailable.
    UpdateCommandStates();
    resize(1000, 660);
}

// Another TVisu may have taken the global since, so it is cleared only when it refers to this one.
TVisu::~TVisu() {
    if (Visu == this)
        Visu = nullptr;
}

void TVisu::FormCreate() {
    ScaleForm(this, 96);
    // An empty string means no layout was stored, and the default toolbar arrangement stays.
    const QString layout = SettingsStore(kBarKey).ReadString(kBarSection, kBarItem, QString());
    if (!layout.isEmpty())
        Bars->restoreState(QByteArray::fromBase64(layout.toLatin1()));
    // Whatever the stored layout says, the network toolbar is there in network mode only.
    ShowNetworkBar(ConnectionType != 0);
}

// Spontaneous shows come from the window system, such as restoring a minimized window; only shows
// the program asks for rebind the commands.
void TVisu::showEvent(QShowEvent *event) {
    // However the window is shown, its items follow the main window's actions of now.
    if (!event->spontaneous())
        ConnectCommands();
    QDialog::showEvent(event);
}

// The layout is saved on every hide the program causes, so minimizing writes no settings;
// FlushSettings is given a label naming what was saved.
void TVisu::hideEvent(QHideEvent *event) {
    if (!event->spontaneous()) {
        SettingsStore store(kBarKey);
        store.WriteString(kBarSection, kBarItem, QString::fromLatin1(Bars->saveState().toBase64()));
        FlushSettings(store, QStringLiteral("window layout"));
    }
    QDialog::hideEvent(event);
}

// ---- The pictures and their buttons

QWidget *TVisu::BuildPictures() {
    // Builds two terminal strips with overlay buttons, a grid of six function buttons, and a
    // column with the motor picture and its two buttons. It also fills terminals_ and sets the tab
    // order.
    auto *central = new QWidget;
    central->setObjectName(QStringLiteral("Pictures"));
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(12, 10, 12, 12);
    row->setSpacing(18);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    auto heading = [central](const QString &text) {
        auto *l = new QLabel(text, central);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    // Each overlay button is named after its terminal and captioned from FindTerminal, or with the
    // bare name when no definition exists. Attach receives the same name to place it on the
    // picture. The click lambda captures the name by value, and terminals_ keeps creation order,
    // which the tab chain and TerminalButton rely on.
    auto strip = [this, central](const QString &file, const QString &name, const QStringList &buttons) {
        auto *picture = new TPicture(PictureFile(file), central);
        picture->setObjectName(name);
        for (const QString &b : buttons) {
            const TerminalDef *t = FindTerminal(b);
            auto *button = new TTerminalButton(b, t ? t->Caption : b, picture);
            picture->Attach(button, b);
            connect(button, &QAbstractButton::clicked, this, [this, b] { TerminalClick(b); });
            terminals_.push_back(button);
        }
        return picture;
    };
    left->addWidget(heading(QStringLiteral("User Terminals (Top Row)")));
    // The names are listed left to right as they appear in the picture, and that order becomes the
    // tab order.
    TopRow = strip(QStringLiteral("terminals_top.svg"), QStringLiteral("TopRow"),
                   {QStringLiteral("R2B"), QStringLiteral("R2A"), QStringLiteral("S6"), QStringLiteral("S5"),
                    QStringLiteral("S4"), QStringLiteral("S3"), QStringLiteral("S2"), QStringLiteral("S1")});
    // Both strips get stretch 1, so extra height is shared equally between the two rows.
    left->addWidget(TopRow, 1);
    left->addWidget(heading(QStringLiteral("User Terminals (Bottom Row)")));
    BottomRow =
        strip(QStringLiteral("terminals_bottom.svg"), QStringLiteral("BottomRow"),
              {QStringLiteral("R1B"), QStringLiteral("R1C"), QStringLiteral("R1A"), QStringLiteral("P10V"),
               QStringLiteral("AIN"), QStringLiteral("COM"), QStringLiteral("P24V"), QStringLiteral("FMP")});
    left->addWidget(BottomRow, 1);
    auto *hint =
        new QLabel(QStringLiteral("Move mouse cursor over terminal buttons for setup information"), central);
    hint->setObjectName(QStringLiteral("HintLine"));
    left->addWidget(hint, 0, Qt::AlignHCenter);
    left->addSpacing(8);

    auto *functions = new QGridLayout;
    functions->setHorizontalSpacing(10);
    functions->setVerticalSpacing(8);
    // autoDefault is off so Enter in the dialog never presses a function button; the height is 4/3
    // of the size hint, for example 24 becomes 32 pixels.
    auto function = [central, functions](const QString &caption, const QString &name, int r, int c) {
        auto *b = new QPushButton(caption, central);
        b->setObjectName(name);
        b->setToolTip(QStringLiteral("View/Configure"));
        b->setAutoDefault(false);
        b->setMinimumHeight(b->sizeHint().height() * 4 / 3);
        functions->addWidget(b, r, c);
        return b;
    };
    Button1 = function(QStringLiteral("&Digital Inputs"), QStringLiteral("Button1"), 0, 0);
    Button2 = function(QStringLiteral("&Analog Inputs"), QStringLiteral("Button2"), 0, 1);
    Button3 = function(QStringLiteral("Preset Speeds"), QStringLiteral("Button3"), 0, 2);
    Button4 = function(QStringLiteral("D&igital Outputs"), QStringLiteral("Button4"), 1, 0);
    Button5 = function(QStringLiteral("A&nalog Output"), QStringLiteral("Button5"), 1, 1);
    Button6 = function(QStringLiteral("Sequence"), QStringLiteral("Button6"), 1, 2);
    left->addLayout(functions);
    // The stretch factors 3 and 1 split extra width 3:1 between the terminal column and the motor
    // column.
    row->addLayout(left, 3);

    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    right->addStretch(1);
    MOTOR1S = new TPicture(PictureFile(QStringLiteral("motor.svg")), central);
    MOTOR1S->setObjectName(QStringLiteral("MOTOR1S"));
    // A click on the motor picture opens the motor data search, as the Motor Data button does
    // (connected below).
    MOTOR1S->SetClickable(true);
    right->addWidget(MOTOR1S, 2);
    MotorData = new QPushButton(QStringLiteral("&Motor Data"), central);
    MotorData->setObjectName(QStringLiteral("MotorData"));
    MotorData->setToolTip(QStringLiteral("View/Edit motor data"));
    VFData = new QPushButton(QStringLiteral("&V/f Pattern"), central);
    VFData->setObjectName(QStringLiteral("VFData"));
    VFData->setToolTip(QStringLiteral("View/Edit V/f pattern"));
    for (QPushButton *b : {MotorData, VFData}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(b->sizeHint().height() * 4 / 3);
        right->addWidget(b);
    }
    right->addStretch(1);
    row->addLayout(right, 1);

    connect(Button1, &QPushButton::clicked, this, &TVisu::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TVisu::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TVisu::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TVisu::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TVisu::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TVisu::Button6Click);
    connect(MotorData, &QPushButton::clicked, this, &TVisu::MotorDataClick);
    connect(VFData, &QPushButton::clicked, this, &TVisu::VFDataClick);
    connect(MOTOR1S, &TPicture::Clicked, this, &TVisu::MotorDataClick);

    // Reading order: the terminals left to right, top row first, then the function buttons.
    QWidget *previous = nullptr;
    // Each widget is put after the one before it in the tab order; the first widget is only
    // recorded.
    auto chain = [&previous](QWidget *w) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    };
    for (QAbstractButton *b : terminals_)
        chain(b);
    for (QWidget *w :
         {static_cast<QWidget *>(Button1), static_cast<QWidget *>(Button2), static_cast<QWidget *>(Button3),
          static_cast<QWidget *>(Button4), static_cast<QWidget *>(Button5), static_cast<QWidget *>(Button6),
          static_cast<QWidget *>(MotorData), static_cast<QWidget *>(VFData)})
        chain(w);
    return central;
}

// Linear search by object name; an unknown terminal gives nullptr.
QAbstractButton *TVisu::TerminalButton(const QString &name) const {
    for (QAbstractButton *b : terminals_)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// strip creates each button with its picture as parent, so the parent is the picture; qobject_cast
// yields nullptr if it is not a TPicture.
TPicture *TVisu::TerminalPicture(const QString &name) const {
    QAbstractButton *b = TerminalButton(name);
    return b ? qobject_cast<TPicture *>(b->parentWidget()) : nullptr;
}

// ---- Menus and toolbars

QAction *TVisu::AddCommand(const QString &caption, const QString &handler, const QString &name) {
    // Every command item starts disabled and does no work itself: triggering passes its handler to
    // RunCommand, which fires the main window's action. The pair goes into commands_, which
    // ConnectCommands and UpdateCommandStates scan. One handler may back several items
    // (Memory1Click backs the Memory1 menu item and the Overview toolbar button), and all of them
    // follow the one action.
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setIcon(CommandIcon(handler));
    a->setEnabled(false);
    connect(a, &QAction::triggered, this, [this, handler] { RunCommand(handler); });
    commands_.push_back({a, handler});
    return a;
}

// Menus come first, then the toolbars. Actions made once are shared between a menu and a toolbar
// (New, Open, Save, Serial setup, Drive selection, Help Contents), so one enabled state drives
// both places.
void TVisu::BuildBars() {
    QMenuBar *bar = Bars->menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    QAction *newItem = AddCommand(QStringLiteral("New"), QStringLiteral("NewClick"), QStringLiteral("New1"));
    QAction *open = AddCommand(QStringLiteral("Open... "), QStringLiteral("LoadDrivefile1Click"),
                               QStringLiteral("Open1"));
    QAction *save =
        AddCommand(QStringLiteral("Save"), QStringLiteral("SaveFileClick"), QStringLiteral("Save1"));
    file->addAction(newItem);
    file->addSeparator();
    file->addAction(open);
    file->addAction(AddCommand(QStringLiteral("Open backup"), QStringLiteral("LoadBackupfile1Click"),
                               QStringLiteral("OpenBackup1")));
    file->addSeparator();
    file->addAction(save);
    file->addAction(AddCommand(QStringLiteral("Save as..."), QStringLiteral("SaveDriveFile1Click"),
                               QStringLiteral("SaveAs1")));
    file->addSeparator();
    file->addAction(AddCommand(QStringLiteral("&Project information"),
                               QStringLiteral("UserInformation1Click"),
                               QStringLiteral("ProjectInformation1")));
    file->addAction(AddCommand(QStringLiteral("Program setup"), QStringLiteral("Programsetup1Click"),
                               QStringLiteral("ProgramSetup1")));
    file->addSeparator();
    // Exit is not tied to the main window; it only closes this dialog as rejected.
    ExitItem = file->addAction(QStringLiteral("Exit"));
    ExitItem->setObjectName(QStringLiteral("dxBarButton3"));
    connect(ExitItem, &QAction::triggered, this, &TVisu::dxBarButton3Click);

    QMenu *drive = bar->addMenu(QStringLiteral("&K7 Drive "));
    drive->setObjectName(QStringLiteral("DriveMenu"));
    QAction *online = AddCommand(QStringLiteral("Go Online/Offline"), QStringLiteral("OLNClick"),
                                 QStringLiteral("GoOnline1"));
    QAction *selection =
        AddCommand(QStringLiteral("Drive selection (voltage and size)"),
                   QStringLiteral("Drive_Selection_Click"), QStringLiteral("DriveSelection1"));
    QAction *serial = AddCommand(QStringLiteral("Serial setup"), QStringLiteral("SerialSetup1Click"),
                                 QStringLiteral("SerialSetup1"));
    QAction *basic = AddCommand(QStringLiteral("Basic Parameters"), QStringLiteral("GroupBasicClick"),
                                QStringLiteral("BasicParameters1"));
    QAction *advanced =
        AddCommand(QStringLiteral("Advanced Parameters"), QStringLiteral("GroupAdvancedClick"),
                   QStringLiteral("AdvancedParameters1"));
    drive->addAction(online);
    drive->addSeparator();
    drive->addAction(selection);
    drive->addAction(serial);
    drive->addSeparator();
    drive->addAction(AddCommand(QStringLiteral("Read all parameters from the K7 drive"),
                                QStringLiteral("Readsettingsfromdrive1Click"), QStringLiteral("ReadAll1")));
    drive->addAction(AddCommand(QStringLiteral("Write all parameters to the K7 drive"),
                                QStringLiteral("Writesettingstodrive1Click"), QStringLiteral("WriteAll1")));
    drive->addSeparator();
    drive->addAction(AddCommand(QStringLiteral("Restore program parameters to factory default"),
                                QStringLiteral("RestoreDefaultClick"), QStringLiteral("RestoreDefault1")));
    drive->addAction(AddCommand(QStringLiteral("Initialize K7 drive"), QStringLiteral("InitializeDriveClick"),
                                QStringLiteral("InitializeDrive1")));
    drive->addSeparator();
    drive->addAction(basic);
    drive->addAction(advanced);
    drive->addSeparator();
    drive->addAction(AddCommand(QStringLiteral("Overview parameter settings program memory"),
                                QStringLiteral("Memory1Click"), QStringLiteral("Memory1")));
    drive->addAction(AddCommand(QStringLiteral("Overview parameters in the K7 drive"),
                                QStringLiteral("DriveSettings1Click"), QStringLiteral("DriveSettings1")));
    drive->addAction(AddCommand(QStringLiteral("Modified parameter list"),
                                QStringLiteral("ModifiedParametersClick"),
                                QStringLiteral("ModifiedParameters1")));
    drive->addSeparator();
    // The Search item is kept out of commands_; ConnectCommands and UpdateCommandStates handle
    // "searchClick" separately, and its trigger goes to SearchClick, which also resets
    // NodeListChanged.
    SearchItem =
        drive->addAction(CommandIcon(QStringLiteral("searchClick")), QStringLiteral("Search for parameters"));
    SearchItem->setObjectName(QStringLiteral("Search1"));
    SearchItem->setEnabled(false);
    connect(SearchItem, &QAction::triggered, this, &TVisu::SearchClick);
    drive->addSeparator();
    drive->addAction(AddCommand(QStringLiteral("Compare K7 drive settings to memory"),
                                QStringLiteral("Programsettingstodrive1Click"),
                                QStringLiteral("CompareMemory1")));
    drive->addAction(AddCommand(QStringLiteral("Compare K7 drive settings to file"),
                                QStringLiteral("CompareFiletodrive1Click"), QStringLiteral("CompareFile1")));
    drive->addSeparator();
    drive->addAction(
        AddCommand(QStringLiteral("Quick setup"), QStringLiteral("QuickClick"), QStringLiteral("Quick1")));

    QMenu *startup = bar->addMenu(QStringLiteral("&Startup"));
    startup->setObjectName(QStringLiteral("StartupMenu"));
    startup->addAction(
        AddCommand(QStringLiteral("Keypad"), QStringLiteral("KeypadClick"), QStringLiteral("Keypad1")));
    startup->addAction(AddCommand(QStringLiteral("Monitor"), QStringLiteral("MonitorPanelClick"),
                                  QStringLiteral("Monitor1")));
    startup->addAction(AddCommand(QStringLiteral("Diagnostics"), QStringLiteral("DiagnosticsClick"),
                                  QStringLiteral("Diagnostics1")));
    startup->addAction(AddCommand(QStringLiteral("Trending"), QStringLiteral("TrendRecorderClick"),
                                  QStringLiteral("Trending1")));
    startup->addSeparator();
    startup->addAction(AddCommand(QStringLiteral("Auto Tuning"), QStringLiteral("AutotuningClick"),
                                  QStringLiteral("AutoTuning1")));

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    // Help Contents is enabled by HelpAvailable rather than by any main window action.
    HelpContents = help->addAction(CommandIcon(QStringLiteral("Help")), QStringLiteral("Help Contents"));
    HelpContents->setObjectName(QStringLiteral("HelpContents1"));
    connect(HelpContents, &QAction::triggered, this, &TVisu::HelpClick);
    // On no menu or toolbar, but there for whoever wants it.
    UserManual =
        AddCommand(QStringLiteral("User manual (PDF)"), QStringLiteral("MANUAL1"), QStringLiteral("Manual1"));

    // "Main"
    MainBar = new QToolBar(QStringLiteral("Main"), Bars);
    MainBar->setObjectName(QStringLiteral("Main"));
    MainBar->addAction(newItem);
    MainBar->addAction(open);
    MainBar->addAction(save);
    MainBar->addSeparator();
    MainBar->addAction(serial);
    MainBar->addAction(selection);
    MainBar->addSeparator();
    MainBar->addAction(HelpContents);
    Bars->addToolBar(Qt::TopToolBarArea, MainBar);
    // The break puts the next toolbar on a new row.
    Bars->addToolBarBreak(Qt::TopToolBarArea);

    // "Parameters": large buttons
    ParametersBar = new QToolBar(QStringLiteral("Parameters"), Bars);
    ParametersBar->setObjectName(QStringLiteral("Parameters"));
    // 32-pixel icons with captions underneath; large widens each button to at least 76 pixels so
    // the row looks even.
    ParametersBar->setIconSize(QSize(32, 32));
    ParametersBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto large = [this](QAction *a) {
        ParametersBar->addAction(a);
        if (auto *b = qobject_cast<QToolButton *>(ParametersBar->widgetForAction(a)))
            b->setMinimumWidth(76);
    };
    // OLN is a tool button, not a command item: UpdateCommandStates copies text, icon, tooltip and
    // checked state from the main window's online action. The values set here show only until an
    // action is found.
    OLN = new QToolButton(ParametersBar);
    OLN->setObjectName(QStringLiteral("OLN"));
    OLN->setText(QStringLiteral("OFFLINE"));
    OLN->setToolTip(QStringLiteral("Press here to go Online!"));
    OLN->setIcon(CommandIcon(QStringLiteral("OLNClick")));
    OLN->setCheckable(true);
    OLN->setEnabled(false);
    OLN->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    OLN->setMinimumWidth(76);
    connect(OLN, &QToolButton::clicked, this, &TVisu::OLNClick);
    ParametersBar->addWidget(OLN);
    ParametersBar->addSeparator();
    large(
        AddCommand(QStringLiteral("Overview"), QStringLiteral("Memory1Click"), QStringLiteral("OverviewB")));
    // The popup shares the Basic and Advanced actions with the K7 Drive menu; ParametersButton is
    // enabled when either of them is.
    ParametersMenu = new QMenu(this);
    ParametersMenu->setObjectName(QStringLiteral("ParametersMenu"));
    ParametersMenu->addAction(basic);
    ParametersMenu->addAction(advanced);
    ParametersButton = new QToolButton(ParametersBar);
    ParametersButton->setObjectName(QStringLiteral("ParametersB"));
    ParametersButton->setText(QStringLiteral("Parameters"));
    ParametersButton->setIcon(CommandIcon(QStringLiteral("Parameters")));
    ParametersButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ParametersButton->setMinimumWidth(76);
    ParametersButton->setEnabled(false);
    connect(ParametersButton, &QToolButton::clicked, this, &TVisu::Popup_Parameters_Click);
    ParametersBar->addWidget(ParametersButton);
    large(AddCommand(QStringLiteral("Read"), QStringLiteral("Readsettingsfromdrive1Click"),
                     QStringLiteral("ReadB")));
    large(AddCommand(QStringLiteral("Write"), QStringLiteral("Writesettingstodrive1Click"),
                     QStringLiteral("WriteB")));
    ParametersBar->addSeparator();
    large(AddCommand(QStringLiteral("Keypad"), QStringLiteral("KeypadClick"), QStringLiteral("KeypadB")));
    large(AddCommand(QStringLiteral("Monitor"), QStringLiteral("MonitorPanelClick"),
                     QStringLiteral("MonitorB")));
    large(AddCommand(QStringLiteral("Diagnostics"), QStringLiteral("DiagnosticsClick"),
                     QStringLiteral("DiagnosticsB")));
    large(AddCommand(QStringLiteral("Trending"), QStringLiteral("TrendRecorderClick"),
                     QStringLiteral("TrendingB")));
    Bars->addToolBar(Qt::TopToolBarArea, ParametersBar);
    Bars->addToolBarBreak(Qt::TopToolBarArea);

    // "Networking Menu"
    NetworkBar = new QToolBar(QStringLiteral("Networking Menu"), Bars);
    NetworkBar->setObjectName(QStringLiteral("NetworkBar"));
    auto *nodeLabel = new QLabel(QStringLiteral("Network Node:"), NetworkBar);
    nodeLabel->setContentsMargins(4, 0, 4, 0);
    NetworkBar->addWidget(nodeLabel);
    Node1 = new QComboBox(NetworkBar);
    Node1->setObjectName(QStringLiteral("Node1"));
    Node1->setMinimumContentsLength(10);
    Node1->addItem(kNoNetwork);
    Node1->setEnabled(false);
    nodeLabel->setBuddy(Node1);
    NetworkBar->addWidget(Node1);
    ScanNetw = NetworkBar->addAction(QStringLiteral("Scan Network"));
    ScanNetw->setObjectName(QStringLiteral("ScanNetw"));
    ShowNW = NetworkBar->addAction(QStringLiteral("View Network"));
    ShowNW->setObjectName(QStringLiteral("ShowNW"));
    // activated fires only for the user's choices, not for setCurrentIndex, so code that selects a
    // node itself calls NODE1Change explicitly.
    connect(Node1, &QComboBox::activated, this, &TVisu::NODE1Change);
    connect(ScanNetw, &QAction::triggered, this, &TVisu::ScanNetwClick);
    connect(ShowNW, &QAction::triggered, this, &TVisu::ShowNwClick);
    Bars->addToolBar(Qt::TopToolBarArea, NetworkBar);

    for (QMenu *m : {file, drive, startup, help})
        m->setToolTipsVisible(true);
    addAction(ExitItem);
}

// Gathers every item bound to the handler, plus SearchItem for "searchClick"; an unknown handler
// gives an empty vector.
std::vector<QAction *> TVisu::CommandItems(const QString &handler) const {
    std::vector<QAction *> items;
    for (const Command &c : commands_)
        if (c.handler == handler)
            items.push_back(c.item);
    if (handler == QLatin1String("searchClick"))
        items.push_back(SearchItem);
    return items;
}

// Maps each handler, "searchClick" included, to the main window's action, or to nullptr when the
// hook is empty or knows no such command. Only when that map differs from the last one are the old
// connections dropped and each found action's changed and destroyed signals tied to
// UpdateCommandStates. destroyed is queued, so the update runs after the QPointer has gone null.
// Calling this on every show costs little when nothing changed.
void TVisu::ConnectCommands() {
    std::map<QString, QPointer<QAction>> targets;
    for (const Command &c : commands_)
        targets[c.handler] = SetupCommandAction(c.handler);
    targets[QStringLiteral("searchClick")] = SetupCommandAction(QStringLiteral("searchClick"));
    // Maps of QPointer compare by the objects pointed to, so a deleted or replaced action counts
    // as a change.
    if (targets != targets_) {
        for (const QMetaObject::Connection &c : targetConnections_)
            disconnect(c);
        targetConnections_.clear();
        targets_ = targets;
        for (const auto &[handler, action] : targets_) {
            if (!action)
                continue;
            targetConnections_.push_back(
                connect(action, &QAction::changed, this, &TVisu::UpdateCommandStates));
            targetConnections_.push_back(connect(action, &QObject::destroyed, this,
                                                 &TVisu::UpdateCommandStates, Qt::QueuedConnection));
        }
    }
    // Runs even when the map is unchanged, because the actions may have changed while the dialog
    // was hidden.
    UpdateCommandStates();
}

// An item is enabled only when its handler maps to a live, enabled main window action; with no
// hook installed every command item ends up disabled.
void TVisu::UpdateCommandStates() {
    auto enabled = [this](const QString &handler) {
        const auto it = targets_.find(handler);
        return it != targets_.end() && it->second && it->second->isEnabled();
    };
    for (const Command &c : commands_)
        c.item->setEnabled(enabled(c.handler));
    SearchItem->setEnabled(enabled(QStringLiteral("searchClick")));
    ParametersButton->setEnabled(enabled(QStringLiteral("GroupBasicClick")) ||
                                 enabled(QStringLiteral("GroupAdvancedClick")));
    HelpContents->setEnabled(HelpAvailable());
    // The OLN button looks like the main window's: caption, hint and whether it stays down.
    const auto it = targets_.find(QStringLiteral("OLNClick"));
    // data() gives nullptr once the action has been destroyed.
    const QAction *online = it != targets_.end() ? it->second.data() : nullptr;
    OLN->setEnabled(online && online->isEnabled());
    // Without an online action OLN keeps its last caption and stays disabled.
    if (online) {
        OLN->setText(online->text());
        OLN->setIcon(online->icon());
        OLN->setToolTip(online->toolTip());
        OLN->setChecked(online->isChecked());
    }
}

// The action fires only if it is still live and enabled, so an item left enabled by an older state
// cannot run a disabled command. self turns null if the trigger destroyed this dialog. Afterwards
// hints and the node combo are refreshed, since the command may have changed parameters or the
// node list.
void TVisu::RunCommand(const QString &handler) {
    const QPointer<TVisu> self(this);
    const auto it = targets_.find(handler);
    if (it != targets_.end() && it->second && it->second->isEnabled())
        it->second->trigger();
    if (!self)
        return; // the command ended the program's windows
    RefreshTerminalHints();
    RefreshNodeCombo();
}

// A click toggles the button's own checked state; UpdateCommandStates sets it back from the main
// window action's checked state.
void TVisu::OLNClick() {
    RunCommand(QStringLiteral("OLNClick"));
    UpdateCommandStates();
}

// The menu opens at the button's lower left corner, mapped to screen coordinates.
void TVisu::Popup_Parameters_Click() {
    ParametersMenu->popup(ParametersButton->mapToGlobal(QPoint(0, ParametersButton->height())));
}

// NodeListChanged is cleared before the search, so the RefreshNodeCombo afterwards refills only if
// something set it again during the search.
void TVisu::SearchClick() {
    NodeListChanged = false;
    const auto it = targets_.find(QStringLiteral("searchClick"));
    if (it != targets_.end() && it->second && it->second->isEnabled())
        it->second->trigger();
    RefreshNodeCombo();
    RefreshTerminalHints();
}

void TVisu::HelpClick() {
    GetHelp(QStringLiteral("VisualSetup"));
    RefreshTerminalHints();
    RefreshNodeCombo();
}

// Closing the dialog hides it, and the hide event stores the layout.
void TVisu::dxBarButton3Click() {
    done(QDialog::Rejected);
}

void TVisu::ShowNetworkBar(bool visible) {
    NetworkBar->setVisible(visible);
}

// ---- Hints

void TVisu::RefreshTerminalHints() {
    // Every value is read from group A, subgroup 0, by number, and is empty when missing or not
    // valid in the current mode. S1 to S6 use parameters 50 to 55 (49 + i); R1A and R1B share
    // parameter 105 and differ only in the contact note, while R2A and R2B share 106.
    auto value = [](int number) { return ParamValueText('A', '0', number); };
    auto hint = [this](const QString &name, const QString &text) {
        // A terminal without a button gets no tooltip.
        if (QAbstractButton *b = TerminalButton(name))
            b->setToolTip(PlainToolTip(text)); // list texts from flash files
    };
    // The motor tooltip has five lines, from parameters 1 to 5.
    MOTOR1S->setToolTip(PlainToolTip(JoinLines({value(1), value(2), value(3), value(4), value(5)})));
    for (int i = 1; i <= 6; ++i)
        hint(QStringLiteral("S%1").arg(i), value(49 + i));
    hint(QStringLiteral("R1A"), value(105) + QStringLiteral(" Normally Open"));
    hint(QStringLiteral("R1B"), value(105) + QStringLiteral(" Normally Closed"));
    hint(QStringLiteral("R1C"), QStringLiteral("Common for R1A and R1B contact"));
    hint(QStringLiteral("R2A"), value(106));
    hint(QStringLiteral("R2B"), value(106));
    hint(QStringLiteral("P10V"), JoinLines({QStringLiteral("Power supply for potentiometer"),
                                            QStringLiteral("10VDC, Maximum 20mA")}));
    hint(QStringLiteral("P24V"), JoinLines({QStringLiteral("Power supply for S1-S5, SW1=PNP"),
                                            QStringLiteral("24VDC, Maximum 20mA")}));
    hint(QStringLiteral("COM"), QStringLiteral("Common for S1-S5, SW1=NPN"));
    hint(QStringLiteral("FMP"), JoinLines({value(103), value(104)}));
    hint(QStringLiteral("AIN"),
         JoinLines({value(56), value(92), value(93), value(94), value(95), value(96)}));
}

// ---- Terminal and function buttons

void TVisu::TerminalClick(const QString &name) {
    // Does nothing for an unknown terminal or while Dlg1 does not exist. Dlg1 gets the terminal's
    // text, description and programmed-for text, or "N/A" when the terminal has no parameter, and
    // the program button shows only for terminals with a parameter. After the modal run, a
    // terminal with a parameter opens the search overview for its keyword, group and number if
    // TerminalChangeRequested is set; the hints are refreshed either way.
    const TerminalDef *t = FindTerminal(name);
    if (!t || !Dlg1)
        return;
    Dlg1->SetTerminal(t->Text, t->Description,
                      t->HasParameter() ? ParamProgrammedForText(t->Group, '0', t->Number)
                                        : QStringLiteral("N/A"));
    Dlg1->PRGBUTTON->setVisible(t->HasParameter());
    Dlg1->FormShow();
    Messages().RunDialog(*Dlg1, QStringLiteral("Dlg1"), t->Text);
    if (t->HasParameter() && TerminalChangeRequested)
        ShowParameterSearchOverview(t->Keyword, t->Group, t->Number);
    RefreshTerminalHints();
}

// The keyword has no "+", so it is a single term: the overview lists each parameter whose overview
// line contains it, ignoring letter case.
void TVisu::FunctionClick(const QString &keyword) {
    ShowParameterSearchOverview(keyword);
    RefreshTerminalHints();
}

// Each function button is a fixed keyword search; only the keyword differs between them.
void TVisu::Button1Click() {
    FunctionClick(QStringLiteral("Multi-Function Input"));
}
void TVisu::Button2Click() {
    FunctionClick(QStringLiteral("Analog Input"));
}
void TVisu::Button3Click() {
    FunctionClick(QStringLiteral("Frequency Command"));
}
void TVisu::Button4Click() {
    FunctionClick(QStringLiteral("Output Relay"));
}
void TVisu::Button5Click() {
    FunctionClick(QStringLiteral("Analog Output"));
}
void TVisu::Button6Click() {
    FunctionClick(QStringLiteral("Run"));
}
// Also reached by clicking the motor picture.
void TVisu::MotorDataClick() {
    FunctionClick(QStringLiteral("Motor"));
}
void TVisu::VFDataClick() {
    FunctionClick(QStringLiteral("V/F"));
}

// ---- Node selection

void TVisu::FillNodeItems() {
    // Lists each present node from 1 to MaxNodes as "Node NN" with two-digit zero padding, so
    // address 7 becomes "Node 07".
    Node1->clear();
    for (int a = 1; a <= MaxNodes; ++a)
        if (NetworkNodes[static_cast<std::size_t>(a)].Present)
            Node1->addItem(QStringLiteral("Node %1").arg(a, 2, 10, QLatin1Char('0')));
    // A scan that found no drive leaves nothing to pick.
    if (Node1->count() == 0)
        Node1->addItem(kNoNetwork);
}

// Selects the entry for StationAddress if it is listed; otherwise VisualNodeItem is kept, and
// reset to 0 when out of range. Example: StationAddress 12 is not listed and VisualNodeItem is 3
// with two entries, so entry 0 is chosen. The text format must match FillNodeItems for findText to
// succeed.
void TVisu::SelectStationItem() {
    const int item = Node1->findText(QStringLiteral("Node %1").arg(StationAddress, 2, 10, QLatin1Char('0')));
    if (item >= 0)
        VisualNodeItem = item;
    if (VisualNodeItem < 0 || VisualNodeItem >= Node1->count())
        VisualNodeItem = 0;
    Node1->setCurrentIndex(VisualNodeItem);
}

// Rebinds the commands, refreshes the hints and resets the combo to the placeholder. Outside
// network mode or offline the combo stays disabled. Otherwise an unscanned network prompts the
// user: Yes scans through the line in SetupHooks (skipped without one), No resets VisualNodeItem.
// Only a scanned network fills the node list; the selection is then applied to StationAddress
// through NODE1Change.
void TVisu::FormShow() {
    ConnectCommands();
    RefreshTerminalHints();
    Node1->clear();
    Node1->addItem(kNoNetwork);
    Node1->setCurrentIndex(0);
    if (ConnectionType == 0 || !CommOnline) {
        Node1->setEnabled(false);
        return;
    }
    Node1->setEnabled(true);
    bool scanned = NetworkScanned;
    if (!scanned) {
        if (MessageDlg(QStringLiteral("Network has not been scanned!, would you like to scan it now?"),
                       MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
            if (SetupHooks.Line)
                ScanNetworkCommand(*SetupHooks.Line, this);
            // The scan updates NetworkScanned, so the flag is read again rather than assumed true.
            scanned = NetworkScanned;
        } else {
            VisualNodeItem = 0;
        }
    }
    if (scanned)
        FillNodeItems();
    SelectStationItem();
    NODE1Change();
}

// Parses the number after "Node ": "Node 07" gives "07", then 7, which is stored when it lies in
// 1..MaxNodes. The placeholder, a failed parse, or being offline or outside network mode leave
// StationAddress unchanged.
void TVisu::NODE1Change() {
    if (Node1->currentIndex() < 0 || ConnectionType == 0 || !CommOnline)
        return;
    const QString text = Node1->currentText();
    if (!text.startsWith(QLatin1String("Node ")))
        return;
    bool ok = false;
    const int address = text.mid(5).trimmed().toInt(&ok);
    if (ok && address >= 1 && address <= MaxNodes)
        StationAddress = static_cast<Word>(address);
}

// Refills only when online in network mode, with a scanned network and NodeListChanged set; the
// flag is not cleared here.
void TVisu::RefreshNodeCombo() {
    if (ConnectionType == 0 || !CommOnline || !NodeListChanged || !NetworkScanned)
        return;
    Node1->setEnabled(true);
    FillNodeItems();
    SelectStationItem();
}

// Without a line nothing happens. The callback passed to ScanNetworkCommand refills, enables and
// selects only when NetworkScanned is set, then applies the choice.
void TVisu::ScanNetwClick() {
    if (!SetupHooks.Line)
        return;
    ScanNetworkCommand(*SetupHooks.Line, this, [this] {
        if (!NetworkScanned)
            return;
        FillNodeItems();
        Node1->setEnabled(true);
        SelectStationItem();
        NODE1Change();
    });
}

// Shows the network tree with NodeSelectMode cleared; the node combo is not refilled here.
void TVisu::ShowNwClick() {
    NodeSelectMode = false;
    ShowNetworkTree();
}
