/*
 * Builds and runs the parameter overview: a single dialog that lists parameter records one per
 * line, as a code, a padded name and a value text, under group headings. The free functions at the
 * top turn one record and value into its line text. BuildList fills the list from program or drive
 * memory, from changed values only, or from a search. Clicks and Edit Parameter parse the code
 * back out of a line, open the group window through OverviewGroupWindowHook, and rebuild the list
 * if the edit changed anything. The window is reached through the global PRMVIEW1, which the
 * create, get and destroy functions at the end keep to at most one instance.
 */
#include "params/overview.h"

#include "model/ctltable.h"
#include "model/drivesize.h"
#include "model/groupbind.h"
#include "params/search.h"
#include "platform/icons.h"
#include "platform/memoview.h"
#include "platform/messages.h"
#include "platform/plaintext.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/system.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

// The kind BuildList last built, one of the Overview* kind constants.
int OverviewKind;
// Kept equal to the list's line count by ClearLines and AddLine.
int OverviewLineCount;
// Set by BuildList when there is nothing to show, so the main window commands skip showing the
// dialog.
bool OverviewEmpty;
// While true, closing, Exit, Esc and Edit Parameter are refused with a message; FormShow resets it
// to false on each showing.
bool OverviewReportOpen;

// Each hook that is not set disables its menu entries and buttons in UpdateHookedEntries; the
// Export hook gets the entry's index into kExports and the print hook gets 0 for preview, 1 for
// full print or 2 for printer setup.
std::function<void(char, int)> OverviewGroupWindowHook;
std::function<void(int)> OverviewPrintHook;
std::function<void(int)> OverviewExportHook;

// Set by the constructor and cleared by the destructor, so it is nullptr whenever no overview
// window exists.
TPRMVIEW1 *PRMVIEW1 = nullptr;

namespace {
const QString kClosePreviewFirst =
    QStringLiteral("Close print preview window first!\r\rIf the preview window is not visible try moving the "
                   "overview window.");
// The registry-style settings key under which the toolbar layout is saved on hide and restored in
// the constructor.
const QString kBarKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\OVERVIEW");
const QString kBarSection = QStringLiteral("MENU");
const QString kBarItem = QStringLiteral("LAYOUT");

// A window made without a parent is kept here, and freed before the application goes.
std::unique_ptr<TPRMVIEW1> g_ownedView;
// Makes sure the post routine that frees g_ownedView is registered only once, however many windows
// are created.
bool g_postRoutine = false;

// Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3; choice values and parameter
// references compare against this whole number.
long long RoundedValue(float v) {
    return static_cast<long long>(std::llround(static_cast<double>(v)));
}

// "A5 NO. 5": the number without leading zeros, as the list warnings name a parameter.
QString WarningName(const ParamRec &r) {
    return QString(QLatin1Char(r.Group)) + QString::number(r.Number) + QStringLiteral(" NO. ") +
           QString::number(r.Number);
}

QFont LabelFont(bool bold) {
    QFont f(QStringLiteral("Arial"), 10);
    f.setStyleHint(QFont::SansSerif);
    f.setBold(bold);
    return f;
}

// Bold caption on the left of the header grid.
QLabel *CaptionLabel(const QString &text, const QString &name, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(LabelFont(true));
    return l;
}

// Blue, mouse-selectable value label for texts that change per list.
QLabel *ValueLabel(const QString &name, QWidget *parent) {
    auto *l = PlainLabel(new QLabel(parent)); // project name and drive texts from files and drives
    l->setObjectName(name);
    l->setFont(LabelFont(false));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    l->setPalette(p);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// Toolbar pictures of our own: a printer, a pencil, two sheets, a sheet with an arrow.
QIcon ToolIcon(int kind) {
    // Each picture is painted once into a transparent 32 by 32 pixmap, the toolbar's icon size.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    switch (kind) {
    case 0: // printer
        p.setBrush(Qt::white);
        p.drawRect(9, 3, 14, 10);
        p.setBrush(QColor(150, 150, 160));
        p.drawRoundedRect(3, 12, 26, 12, 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(9, 20, 14, 9);
        p.drawLine(12, 24, 20, 24);
        break;
    case 1: // pencil on a line
        p.drawLine(4, 28, 28, 28);
        p.setBrush(QColor(240, 190, 60));
        p.drawPolygon(QPolygonF({QPointF(8, 24), QPointF(24, 8), QPointF(28, 12), QPointF(12, 28)}));
        p.setBrush(QColor(40, 40, 40));
        p.drawPolygon(QPolygonF({QPointF(8, 24), QPointF(12, 28), QPointF(6, 30)}));
        break;
    case 2: // two sheets
        p.setBrush(QColor(230, 230, 240));
        p.drawRect(4, 3, 16, 20);
        p.setBrush(Qt::white);
        p.drawRect(12, 9, 16, 20);
        for (int y = 14; y <= 24; y += 5)
            p.drawLine(15, y, 25, y);
        break;
    default: // sheet with an arrow out of it
        p.setBrush(Qt::white);
        p.drawRect(4, 4, 18, 24);
        p.setPen(QPen(QColor(0, 110, 0), 2.5));
        p.drawLine(12, 16, 28, 16);
        p.drawLine(22, 10, 28, 16);
        p.drawLine(22, 22, 28, 16);
        break;
    }
    return QIcon(pm);
}

struct ExportEntry {
    const char *caption;
    const char *name;
};
// The index into this table is what the export hook receives, so the order of the entries is part
// of the hook's contract.
const ExportEntry kExports[11] = {
    {"&Text Document (*.txt)", "TextFormat1"},
    {"&Microsoft Word  (*.rtf)", "RichTextFormatRTF1"},
    {"&HTML Document (*.htm)", "HtmlFormat1"},
    {"&XHTML Document (*.htm)", "XHTMLDocumenthtm1"},
    {"M&icrosoft Excel Worksheet (*.xls)", "Excel1"},
    {"&Adobe Acrobat Document (*.pdf)", "PortableDocumentFilePDF1"},
    {"&Bitmap File (*.bmp)", "BitmapFilebmp1"},
    {"&GIF Image File (*.gif)", "GIFImageFilegif1"},
    {"&JPEG Image File (*.jpg)", "JPEGImageFilejpg1"},
    {"&Windows Metafile (*.wmf)", "WindowsMetaFileWMF1"},
    {"Windows &Enhanced Metafile (*.emf)", "EnhancedMetaFileEMF1"},
};
} // namespace

// ---- Texts of one line

int ScaledValueDecimals(float Scale) {
    // Exact float comparisons: only the five powers of ten map to their decimal counts, and any
    // other scale, such as 5 or 0.1, gets 2 decimals.
    if (Scale == 10000.0f)
        return 4;
    if (Scale == 1000.0f)
        return 3;
    if (Scale == 100.0f)
        return 2;
    if (Scale == 10.0f)
        return 1;
    if (Scale == 1.0f)
        return 0;
    return 2;
}

QString FormatScaledValue(float Scale, float Value) {
    // -0.0f compares equal to 0.0f, so a negative zero is replaced by a plain 0.0 before
    // formatting. The result is cut to 10 characters, so a long value loses its last digits rather
    // than widening the column; with Scale 10, 12.345 gives "12.3".
    const double v = Value == 0.0f ? 0.0 : static_cast<double>(Value); // no "-0.0"
    return QString::number(v, 'f', ScaledValueDecimals(Scale)).left(10);
}

QString OverviewCode(const ParamRec &r) {
    // Group letter, number padded to three digits and a trailing space: group 'A' number 5 gives
    // "A005 ". FocusParameterLine and EditJump depend on this exact prefix.
    return QString(QLatin1Char(r.Group)) + QStringLiteral("%1").arg(r.Number, 3, 10, QLatin1Char('0')) +
           QLatin1Char(' ');
}

QString FormatParameterRef(float Value) {
    // The value holds a record's Tag plus one. All records are scanned and the last present match
    // wins; 12.6 rounds to 13 and finds the record whose Tag is 12. With no match the text stays
    // "None".
    const Word wanted = static_cast<Word>(RoundedValue(Value));
    QString text = QStringLiteral("None");
    for (int i = 1; i <= ParamCount; ++i) {
        const ParamRec *r = ParamList[static_cast<size_t>(i)].get();
        if (r && static_cast<Word>(r->Tag + 1) == wanted && RecordPresent(*r))
            text = OverviewCode(*r);
    }
    return text;
}

QString FirmwareText(int firmwareNo) {
    // The number is in hundredths, so 123 shows as "1.23"; 0 means the standard firmware.
    if (firmwareNo == 0)
        return QStringLiteral("Standard");
    return QString::number(firmwareNo / 100.0, 'f', 2);
}

bool OverviewListsRecord(const ParamRec &r, int Mode) {
    // The range check on FirmwareIndex comes before the bitset test so that test is only reached
    // with an index from 0 to 255. Records of an advanced level above 0 are listed only when
    // advanced parameters are switched on.
    return r.ModePresent[static_cast<size_t>(Mode & 3)] && !r.Hidden && FirmwareIndex >= 0 &&
           FirmwareIndex <= 255 && r.FirmwareSet.test(static_cast<size_t>(FirmwareIndex)) &&
           (r.AdvancedLevel <= 0 || OptAdvancedParameters);
}

std::optional<OverviewValue> OverviewValueText(const ParamRec &r, float v, int Mode, ChoiceLookup lookup) {
    // EditType 0 is a scaled number with its unit, 2 a reference to another parameter, 1 a choice
    // list; any other type gives no value and BuildList leaves the record out.
    switch (r.EditType) {
    case 0:
        return OverviewValue{FormatScaledValue(r.Scale, v) + QLatin1Char(' ') + r.Unit, true};
    case 2:
        return OverviewValue{FormatParameterRef(v), true};
    case 1:
        break;
    default:
        return std::nullopt;
    }
    const long long wanted = RoundedValue(v);
    QString text;
    bool found = false;
    // Each slot up to ChoiceCount, capped at MaxChoiceSlots, is compared with the rounded value;
    // the slot index starts at 1.
    for (int i = 1; i <= r.ChoiceCount && i <= MaxChoiceSlots; ++i) {
        const int choice = ChoiceValue(r, i);
        if (choice < 0 || choice != wanted) // a text without a value prefix stands for no value
            continue;
        text = r.ChoiceTexts[static_cast<size_t>(i)]; // a later match replaces an earlier one
        // With AllowedInMode a match that is not enabled in the mode gives a warning and does not
        // count; found stays true once any match counted, even if a later disabled match replaces
        // the text.
        if (lookup == ChoiceLookup::AnyText ||
            r.ChoiceModes[static_cast<size_t>(i)][static_cast<size_t>(Mode & 3)])
            found = true;
        else
            ShowWarning(QStringLiteral("PARAMETER SETTING DISABLED : ") + WarningName(r));
    }
    // The choice text is cut to 55 characters, the same width as the padded name column.
    if (found)
        return OverviewValue{text.left(55), true};
    // The list goes on past a value that has no text: the line says so instead.
    ShowWarning(QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : ") + WarningName(r));
    // found false makes BuildList style the line with StyleNotFound; the rounded value is shown so
    // the user sees what the drive or file holds.
    return OverviewValue{QStringLiteral("NOT FOUND IN LIST (value %1)").arg(wanted), false};
}

// ---- The window

TPRMVIEW1::TPRMVIEW1(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PRMVIEW1"));
    setWindowTitle(QStringLiteral("Overview"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    resize(1016, 680);
    ScaleForm(this, 96);
    // From here on OverviewWindow() returns this window instead of making a new one.
    PRMVIEW1 = this;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The bar manager: menu bar and a movable toolbar whose layout is kept in the settings.
    Bars = new QMainWindow(this);
    Bars->setWindowFlags(Qt::Widget);
    Bars->setObjectName(QStringLiteral("BarManager"));
    outer->addWidget(Bars);

    auto *central = new QWidget(Bars);
    auto *col = new QVBoxLayout(central);
    col->setContentsMargins(6, 4, 6, 6);
    auto *header = new QWidget(central);
    header->setObjectName(QStringLiteral("HeaderPanel"));
    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(10);
    PROJECTNAMELABEL = ValueLabel(QStringLiteral("PROJECTNAMELABEL"), header);
    DRVT = ValueLabel(QStringLiteral("DRVT"), header);
    DRVSOFT = ValueLabel(QStringLiteral("DRVSOFT"), header);
    DRVT2 = ValueLabel(QStringLiteral("DRVT2"), header);
    DRVSOFT2 = ValueLabel(QStringLiteral("DRVSOFT2"), header);
    Drive2Label = CaptionLabel(QStringLiteral("Drive 2 Type:"), QStringLiteral("Drive2Label"), header);
    Drive2LabelSoft =
        CaptionLabel(QStringLiteral("Firmware version:"), QStringLiteral("Drive2LabelSoft"), header);
    grid->addWidget(CaptionLabel(QStringLiteral("Project:"), QStringLiteral("ProjectLabel"), header), 0, 0);
    // The project name spans four columns so a long name is not squeezed by the Drive 2 columns to
    // its right.
    grid->addWidget(PROJECTNAMELABEL, 0, 1, 1, 4);
    grid->addWidget(CaptionLabel(QStringLiteral("Drive Type:"), QStringLiteral("DriveLabel"), header), 1, 0);
    grid->addWidget(DRVT, 1, 1);
    grid->addWidget(
        CaptionLabel(QStringLiteral("Firmware version:"), QStringLiteral("DriveLabelSoft"), header), 2, 0);
    grid->addWidget(DRVSOFT, 2, 1);
    // A spacer column keeps the Drive 2 captions apart from the first drive's values; column 5
    // takes any spare width.
    grid->addItem(new QSpacerItem(30, 1), 1, 2);
    grid->addWidget(Drive2Label, 1, 3);
    grid->addWidget(DRVT2, 1, 4);
    grid->addWidget(Drive2LabelSoft, 2, 3);
    grid->addWidget(DRVSOFT2, 2, 4);
    grid->setColumnStretch(5, 1);
    col->addWidget(header);

    ViewTable2 = new TMemoView(central);
    ViewTable2->setObjectName(QStringLiteral("ViewTable2"));
    // Lets the copy key through to the window's own Copy action.
    ViewTable2->PassCopyKey = true;
    ViewTable2->PrintWrapIndent = 60; // a value too long for the page goes on under its column
    col->addWidget(ViewTable2, 1);
    Bars->setCentralWidget(central);
    connect(ViewTable2, &TMemoView::Clicked, this, &TPRMVIEW1::ViewTable2Click);
    connect(ViewTable2, &TMemoView::DoubleClicked, this, &TPRMVIEW1::ViewTable2DblClick);

    // Each action is added to the dialog itself with a window-wide shortcut context, so its
    // shortcut works wherever focus is in the window, even when no menu is open.
    auto action = [this](const QString &text, const QString &name, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        return a;
    };
    Print1 = action(QStringLiteral("Full Printout Parameter, Project.."), QStringLiteral("Print1"),
                    QKeySequence(Qt::CTRL | Qt::Key_P));
    QuickPrint1 = action(QStringLiteral("Quick Print (Parameters only)"), QStringLiteral("QuickPrint1"),
                         QKeySequence(Qt::CTRL | Qt::Key_Q));
    PrintPreview = action(QStringLiteral("Print Preview"), QStringLiteral("PrintPreview"), QKeySequence());
    Printersetup1 = action(QStringLiteral("&Setup Printer"), QStringLiteral("Printersetup1"),
                           QKeySequence(Qt::CTRL | Qt::Key_S));
    Exit1 = action(QStringLiteral("Exit"), QStringLiteral("Exit1"), QKeySequence(Qt::ALT | Qt::Key_X));
    EditParameter1 = action(QStringLiteral("Edit Parameter"), QStringLiteral("EditParameter1"),
                            QKeySequence(Qt::CTRL | Qt::Key_E));
    EditParameter1->setStatusTip(QStringLiteral("Edit Highlighted Parameter"));
    EditParameter1->setToolTip(QStringLiteral("Edit Highlighted Parameter"));
    Copy1 = action(QStringLiteral("Copy"), QStringLiteral("Copy1"), QKeySequence(Qt::CTRL | Qt::Key_C));
    Copy1->setStatusTip(QStringLiteral("Copy contents to clipboard"));
    Copy1->setToolTip(QStringLiteral("Copy contents to clipboard"));
    HelpContents1 =
        action(QStringLiteral("Help Contents"), QStringLiteral("HelpContents1"), QKeySequence(Qt::Key_F1));

    QMenuBar *bar = Bars->menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(Print1);
    file->addAction(QuickPrint1);
    file->addAction(PrintPreview);
    file->addSeparator();
    file->addAction(Printersetup1);
    file->addSeparator();
    file->addAction(Exit1);
    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->setToolTipsVisible(true);
    edit->addAction(EditParameter1);
    edit->addAction(Copy1);
    // Alt+X is Exit's shortcut, which holds over the title's access key.
    ExportMenu = bar->addMenu(QStringLiteral("Export"));
    ExportMenu->setObjectName(QStringLiteral("Export1"));
    // Eleven actions, one per kExports entry; each captures its own index for the export hook.
    for (int i = 0; i < 11; ++i) {
        QAction *a = action(QString::fromLatin1(kExports[i].caption), QString::fromLatin1(kExports[i].name),
                            QKeySequence());
        ExportMenu->addAction(a);
        ExportActions[static_cast<size_t>(i)] = a;
        connect(a, &QAction::triggered, this, [i] {
            if (OverviewExportHook)
                OverviewExportHook(i);
        });
    }
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->addAction(HelpContents1);

    OverviewBar = new QToolBar(QStringLiteral("Overview"), Bars);
    OverviewBar->setObjectName(QStringLiteral("Overview"));
    OverviewBar->setIconSize(QSize(32, 32));
    OverviewBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Bars->addToolBar(Qt::TopToolBarArea, OverviewBar);
    auto button = [this](const QString &text, const QString &name, int icon, const QString &hint) {
        auto *b = new QToolButton(OverviewBar);
        b->setObjectName(name);
        b->setText(text);
        // The icon is only painted when the button is first shown, so building a hidden window
        // draws no pictures.
        b->setIcon(DeferredIcon([icon] { return ToolIcon(icon); })); // drawn when shown
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumWidth(84);
        OverviewBar->addWidget(b);
        return b;
    };
    PrintPreviewB = button(QStringLiteral("Print / Preview"), QStringLiteral("PrintPreviewB"), 0,
                           QStringLiteral("Print / Preview"));
    GO = button(QStringLiteral("Edit Parameter"), QStringLiteral("GO"), 1,
                QStringLiteral("Edit Highlighted Parameter"));
    CopyB = button(QStringLiteral("Copy"), QStringLiteral("CopyB"), 2,
                   QStringLiteral("Copy contents to clipboard"));
    ExportB =
        button(QStringLiteral("Export"), QStringLiteral("ExportB"), 3, QStringLiteral("Export overview"));
    // Export opens its menu on any click, as the button has no action of its own.
    ExportB->setMenu(ExportMenu);
    ExportB->setPopupMode(QToolButton::InstantPopup);

    // Printing and preview go through OverviewPrintHook with a code: 0 preview, 1 full printout, 2
    // printer setup. Quick Print is the one print path done here.
    auto report = [](int act) {
        if (OverviewPrintHook)
            OverviewPrintHook(act);
    };
    connect(Print1, &QAction::triggered, this, [report] { report(1); });
    connect(PrintPreview, &QAction::triggered, this, [report] { report(0); });
    connect(PrintPreviewB, &QToolButton::clicked, this, [report] { report(0); });
    connect(Printersetup1, &QAction::triggered, this, [report] { report(2); });
    connect(QuickPrint1, &QAction::triggered, this, &TPRMVIEW1::QuickPrint1Click);
    connect(Exit1, &QAction::triggered, this, &TPRMVIEW1::CloseBClick);
    connect(EditParameter1, &QAction::triggered, this, &TPRMVIEW1::GOClick);
    connect(GO, &QToolButton::clicked, this, &TPRMVIEW1::GOClick);
    connect(Copy1, &QAction::triggered, this, &TPRMVIEW1::Copy1Click);
    connect(CopyB, &QToolButton::clicked, this, &TPRMVIEW1::Copy1Click);
    connect(HelpContents1, &QAction::triggered, this, &TPRMVIEW1::HELPClick);

    // The saved toolbar layout is Base64 text of QMainWindow::saveState; an empty or missing
    // setting leaves the default layout.
    const QString layout = SettingsStore(kBarKey).ReadString(kBarSection, kBarItem, QString());
    if (!layout.isEmpty())
        Bars->restoreState(QByteArray::fromBase64(layout.toLatin1()));
    // The second drive's header stays hidden until a caller asks for it.
    ShowDrive2Header(false);
    UpdateHookedEntries();
    ViewTable2->setFocus();
}

TPRMVIEW1::~TPRMVIEW1() {
    if (PRMVIEW1 == this)
        PRMVIEW1 = nullptr;
}

void TPRMVIEW1::UpdateHookedEntries() {
    // Hooks can be set after the window is made, so this runs both in the constructor and on each
    // showing.
    const bool report = static_cast<bool>(OverviewPrintHook);
    Print1->setEnabled(report);
    PrintPreview->setEnabled(report);
    Printersetup1->setEnabled(report);
    PrintPreviewB->setEnabled(report);
    const bool exportable = static_cast<bool>(OverviewExportHook);
    for (QAction *a : ExportActions)
        a->setEnabled(exportable);
    ExportB->setEnabled(exportable);
    const bool editable = static_cast<bool>(OverviewGroupWindowHook);
    EditParameter1->setEnabled(editable);
    GO->setEnabled(editable);
    // Help is enabled only when the help service reports it can show help.
    HelpContents1->setEnabled(Services().HelpAvailable());
}

void TPRMVIEW1::SaveBarLayout() {
    SettingsStore store(kBarKey);
    // The layout is stored as Base64 so it fits in a string setting; the constructor decodes it
    // the same way.
    store.WriteString(kBarSection, kBarItem, QString::fromLatin1(Bars->saveState().toBase64()));
    FlushSettings(store, QStringLiteral("window layout"));
}

void TPRMVIEW1::showEvent(QShowEvent *e) {
    FormShow();
    QDialog::showEvent(e);
}

void TPRMVIEW1::hideEvent(QHideEvent *e) {
    // The layout is saved on every hide, so moving the toolbar survives closing the window.
    SaveBarLayout();
    QDialog::hideEvent(e);
}

void TPRMVIEW1::FormShow() {
    OverviewReportOpen = false;
    ViewTable2->setFocus(Qt::OtherFocusReason); // the list, not a button from the last showing
    PROJECTNAMELABEL->setText(ProjectName);
    UpdateHookedEntries();
}

// Returns true, after telling the user, when a report preview is open; each way out of the window
// and Edit Parameter call this first.
bool TPRMVIEW1::RefuseWhileReportOpen() {
    if (!OverviewReportOpen)
        return false;
    MessageDlg(kClosePreviewFirst, MsgKind::Information, MsgButtons::OK);
    return true;
}

void TPRMVIEW1::CloseBClick() {
    if (RefuseWhileReportOpen())
        return;
    close();
}

// Covers the title bar's close button; ignoring the event keeps the window open.
void TPRMVIEW1::closeEvent(QCloseEvent *e) {
    if (RefuseWhileReportOpen()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Covers Esc, which QDialog turns into reject rather than closeEvent.
void TPRMVIEW1::reject() {
    if (RefuseWhileReportOpen())
        return;
    QDialog::reject();
}

void TPRMVIEW1::HELPClick() {
    Services().ShowHelp(QStringLiteral("Parameter_Overview"));
}

// ---- Lines and their marks

void TPRMVIEW1::ClearLines() {
    ViewTable2->Clear();
    OverviewLineCount = 0;
}

int TPRMVIEW1::AddLine(const QString &text) {
    const int index = ViewTable2->AddLine(text);
    OverviewLineCount = ViewTable2->LineCount();
    return index;
}

void TPRMVIEW1::MarkGroupLine(int Index) {
    ViewTable2->SetOutline(Index, MemoOutline::Group);
}

void TPRMVIEW1::MarkParameterLine(int Index) {
    ViewTable2->SetOutline(Index, MemoOutline::Item);
}

void TPRMVIEW1::SetLineStyle(int Index, int Style) {
    ViewTable2->SetLineStyle(Index, Style);
}

// Adds a heading only when the letter differs from the previous record's, so a group's records
// must arrive together to get one heading. lastLetter starts at 0 in BuildList, so the first
// record always gets one.
void TPRMVIEW1::AddGroupHeading(char letter, char &lastLetter) {
    if (letter == lastLetter)
        return;
    const int i = AddLine(GroupTitle(letter));
    MarkGroupLine(i);
    SetLineStyle(i, StyleHeading);
    lastLetter = letter;
}

void TPRMVIEW1::ShowDrive2Header(bool visible) {
    for (QLabel *l : {Drive2Label, Drive2LabelSoft, DRVT2, DRVSOFT2})
        l->setVisible(visible);
}

// Codes 1 to 4 and 9 set the title and write a log line; any other code returns and leaves the
// title as it was.
void TPRMVIEW1::Panel2_Comments(int Code) {
    QString caption, log;
    switch (Code) {
    case 1:
        caption = QStringLiteral("Active Parameters: Program Memory");
        log = QStringLiteral("Overview activated: Active Parameters Program Memory");
        break;
    case 2:
        caption = QStringLiteral("Active Parameters: Drive Memory");
        log = QStringLiteral("Overview activated: Active Parameters Drive Memory");
        break;
    case 3:
        caption = QStringLiteral("Differences between Drive Parameters and Program Parameters");
        log =
            QStringLiteral("Overview activated: Differences between Drive Parameters and Program Parameters");
        break;
    case 4:
        caption = QStringLiteral("Modified Parameters: Program Memory");
        log = QStringLiteral("Overview activated: Modified Parameters Program Memory");
        break;
    case 9:
        caption = QStringLiteral("Search results");
        log = QStringLiteral("Overview activated: Search results");
        break;
    default:
        return;
    }
    setWindowTitle(caption);
    AddToEventLog(log);
}

// ---- Builders

void TPRMVIEW1::VIEWPARAMETERTABLE(ParamListType &List, int Mode, int Kind, int DriveType) {
    BuildList(List, Mode, Kind, DriveType, false);
}

void TPRMVIEW1::VIEWPARAMETERTABLE_DEFAULT(ParamListType &List, int Mode, int Kind, int DriveType) {
    BuildList(List, Mode, Kind, DriveType, true);
}

// Shared by both builders: modifiedOnly lists only records whose value in the mode differs from
// ActiveDefault.
void TPRMVIEW1::BuildList(ParamListType &List, int Mode, int Kind, int DriveType, bool modifiedOnly) {
    ShowDrive2Header(false);
    OverviewKind = Kind;
    OverviewEmpty = false;
    ClearLines();
    ViewTable2->SetHint(QStringLiteral("Double Click on parameter to view/change"));
    const QString firmware = FirmwareText(FirmwareNo);
    // With no parameters at all, the header texts are left as they were and the list holds a
    // single notice line.
    if (ParamCount == 0) {
        ShowWarning(QStringLiteral("Parameter List not present!"));
        AddLine(QStringLiteral("No Parameters available!"));
        OverviewEmpty = true;
        return;
    }
    DRVT->setText(DriveTypeToText(DriveType));
    DRVSOFT->setText(firmware);

    // Mode & 3 keeps the index within the four mode slots, as in OverviewListsRecord.
    const size_t mode = static_cast<size_t>(Mode & 3);
    char lastLetter = 0;
    int listed = 0;
    for (int n = 1; n <= ParamCount && n <= MaxParams; ++n) {
        const ParamRec *r = List[static_cast<size_t>(n)].get();
        if (!r || !OverviewListsRecord(*r, Mode))
            continue;
        // An exact float comparison, so a value that differs from the default by any amount counts
        // as changed.
        if (modifiedOnly && r->ActiveDefault == r->ModeValues[mode])
            continue;
        // The drive memory kind shows TransferValue; every other kind shows the program value of
        // the mode.
        const float v = Kind == OverviewDriveMemory ? r->TransferValue : r->ModeValues[mode];
        const std::optional<OverviewValue> value =
            OverviewValueText(*r, v, Mode, ChoiceLookup::AllowedInMode);
        if (!value)
            continue;
        const QString line = OverviewCode(*r) + PadRight(55, r->Name) + value->text;
        // The search is matched against the whole line text, so it finds codes, names and value
        // texts alike.
        if (Kind == OverviewSearch && !MatchSearchTerms(OverviewSearchText, line))
            continue;
        // The heading is added only once a record passes every filter, so a group with no listed
        // records gets no heading.
        AddGroupHeading(r->Group, lastLetter);
        const int i = AddLine(line);
        MarkParameterLine(i);
        if (!value->found)
            SetLineStyle(i, StyleNotFound);
        else if (r->AdvancedLevel >= 1)
            SetLineStyle(i, StyleAdvanced);
        ++listed;
    }
    // For program and drive memory an empty result leaves OverviewEmpty false, so the empty window
    // is still shown; only the modified and search kinds report and set it.
    if (listed > 0)
        return;
    if (modifiedOnly) {
        MessageDlg(QStringLiteral("There are no modified parameters."), MsgKind::Information, MsgButtons::OK);
        OverviewEmpty = true;
    } else if (Kind == OverviewSearch) {
        ShowMessage(QStringLiteral("No parameters were found that match your search criteria!"));
        OverviewEmpty = true;
    }
}

// ---- Clicks on the list

void TPRMVIEW1::HighlightLine(int line) {
    // Only one line is highlighted at a time.
    ViewTable2->ClearHighlight();
    ViewTable2->SetHighlight(line, TMemoView::StyleIndex(QStringLiteral("BreakPoint")));
}

bool TPRMVIEW1::FocusParameterLine(char group, int number) {
    // Builds the same prefix as OverviewCode, for example "B012 ", and moves the caret to the
    // first line that starts with it; false when no line does.
    const QString code =
        QString(QLatin1Char(group)) + QStringLiteral("%1 ").arg(number, 3, 10, QLatin1Char('0'));
    for (int i = 0; i < ViewTable2->LineCount(); ++i)
        if (ViewTable2->Line(i).startsWith(code)) {
            ViewTable2->SetCaretLine(i);
            HighlightLine(i);
            ViewTable2->setFocus(Qt::OtherFocusReason);
            return true;
        }
    return false;
}

void TPRMVIEW1::ViewTable2Click() {
    // Single-click highlighting is only done in the two kinds that EditJump can rebuild.
    if (RequestedOverviewKind != OverviewProgramMemory && RequestedOverviewKind != OverviewSearch)
        return;
    const int line = ViewTable2->CaretLine();
    // Lines starting with 'G' are skipped, so clicking one moves no highlight.
    if (line < 0 || ViewTable2->Line(line).startsWith(QLatin1Char('G')))
        return;
    HighlightLine(line);
}

void TPRMVIEW1::ViewTable2DblClick() {
    EditJump();
}

void TPRMVIEW1::GOClick() {
    if (RefuseWhileReportOpen())
        return;
    EditJump();
}

void TPRMVIEW1::EditJump() {
    // The differences list is read-only: double click and Edit Parameter do nothing there.
    if (RequestedOverviewKind == OverviewDifferences)
        return;
    if (!OverviewGroupWindowHook) // the group windows are not there to edit in
        return;
    const int line = ViewTable2->CaretLine();
    if (line < 0) {
        MessageDlg(QStringLiteral("Select parameter from list first!"), MsgKind::Information, MsgButtons::OK);
        return;
    }
    const QString text = ViewTable2->Line(line);
    const QString head = text.left(5);
    int number = 0;
    // A line of five or more characters must carry three digits after the letter; "A012 Motor..."
    // gives 12. Any other character there ends the jump.
    if (head.size() == 5) {
        for (int i = 1; i <= 3; ++i)
            if (head.at(i).unicode() < '0' || head.at(i).unicode() > '9')
                return;
        number = head.mid(1, 3).toInt();
    } else {
        bool ok = false;
        number = head.toInt(&ok);
        if (!ok)
            return;
    }
    const char letter = text.isEmpty() ? 0 : text.at(0).toLatin1();
    if (letter != 'A' && letter != 'B')
        return;
    int page = -1;
    // The page of the group window comes from the matching record; if several match, the last
    // one's page is used, and with none there is no jump.
    for (int n = 1; n <= ParamCount && n <= MaxParams; ++n) {
        const ParamRec *r = ParamList[static_cast<size_t>(n)].get();
        if (r && r->Group == letter && r->Number == number)
            page = r->Page;
    }
    if (page < 0)
        return;
    // GroupWindowChanged is cleared before and after binding, so after the hook returns it
    // reflects only edits made in the group window.
    GroupWindowChanged = false;
    // The number goes to the group window's marked number, whose title is painted red.
    if (letter == 'A')
        AdvancedHighlightNumber = number;
    else
        BasicHighlightNumber = number;
    BindParameterGroup(letter, '0');
    GroupWindowChanged = false;
    OverviewGroupWindowHook(letter, page);
    RefreshAfterEdit(line);
}

// Program memory is rebuilt under the OverviewRebuilt kind and search results under the search
// kind; other kinds keep their list as it is.
void TPRMVIEW1::RefreshAfterEdit(int line) {
    int rebuildKind = -1;
    if (RequestedOverviewKind == OverviewProgramMemory)
        rebuildKind = OverviewRebuilt;
    else if (RequestedOverviewKind == OverviewSearch)
        rebuildKind = OverviewSearch;
    else
        return;
    if (GroupWindowChanged) {
        // Rebuilds only if the group window changed something, then puts the caret back at the
        // same line index.
        VIEWPARAMETERTABLE(ParamList, ControlMode, rebuildKind, DriveType);
        ViewTable2->SetCaretLine(line);
    }
    // The index is clamped to the last line in case the rebuilt list is shorter.
    HighlightLine(std::min(line, ViewTable2->LineCount() - 1));
}

// ---- Copy and quick print

void TPRMVIEW1::Copy1Click() {
    // Selects everything so the user sees what was copied; the clipboard gets the lines joined
    // with newlines, not the selection.
    ViewTable2->selectAll();
    QApplication::clipboard()->setText(ViewTable2->Lines().join(QLatin1Char('\n')));
    AddToEventLog(QStringLiteral("Overview copied to clipboard"));
}

void TPRMVIEW1::QuickPrint1Click() {
    // Stops without a message when no printer is ready or the user cancels the print target
    // choice.
    if (!PrinterReadyForPrinting())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    PrepareDirectPrinter(printer);
    if (!ChoosePrintTarget(printer, windowTitle()))
        return;
    // Only a failed print is reported; the other results end quietly.
    if (ViewTable2->PrintLines(printer) == TMemoView::PrintResult::Failed)
        ShowError(QStringLiteral("An error occurred during printing!"));
}

// ---- The one instance

TPRMVIEW1 *CreateOverviewWindow(QWidget *parent) {
    // Any existing window goes first, so at most one overview exists at a time.
    DestroyOverviewWindow();
    auto *w = new TPRMVIEW1(parent);
    // A window with a parent is deleted by Qt along with the parent. A parentless one is held by
    // g_ownedView and freed by a post routine before QApplication goes.
    if (!parent) {
        g_ownedView.reset(w);
        if (!g_postRoutine) {
            qAddPostRoutine([] { g_ownedView.reset(); });
            g_postRoutine = true;
        }
    }
    return w;
}

TPRMVIEW1 *OverviewWindow() {
    // Reuses the existing window, and makes one under the services' dialog parent only when there
    // is none.
    return PRMVIEW1 ? PRMVIEW1 : CreateOverviewWindow(Services().DialogParent());
}

void DestroyOverviewWindow() {
    if (!PRMVIEW1)
        return;
    // The destructor clears PRMVIEW1, so both branches leave it nullptr.
    if (g_ownedView.get() == PRMVIEW1)
        g_ownedView.reset();
    else
        delete PRMVIEW1;
}

void ShowOverviewModal() {
    TPRMVIEW1 *w = OverviewWindow();
    // A window shown modeless is hidden first, so it can be run again as a dialog.
    if (w->isVisible()) {
        if (w->isModal()) // already shown modally: it shows the new list in place
            return;
        w->hide();
    }
    Messages().RunDialog(*w, QStringLiteral("PRMVIEW1"), w->windowTitle());
}

void ShowOverviewModeless() {
    TPRMVIEW1 *w = OverviewWindow();
    w->setModal(false);
    w->show();
    w->raise();
    w->activateWindow();
}

// ---- Main window commands

void ShowProgramMemoryOverview() {
    // The requested kind is recorded before the busy check, so a refused request still changes
    // what clicks and EditJump do in an open window.
    RequestedOverviewKind = OverviewProgramMemory;
    if (TransferBusy)
        return;
    TPRMVIEW1 *w = OverviewWindow();
    w->Panel2_Comments(1);
    w->VIEWPARAMETERTABLE(ParamList, ControlMode, OverviewProgramMemory, DriveType);
    // An empty result shows nothing; BuildList has already told the user when it had something to
    // say.
    if (!OverviewEmpty)
        ShowOverviewModal();
}

void ShowDriveMemoryOverview() {
    RequestedOverviewKind = OverviewDriveMemory;
    if (TransferBusy)
        return;
    TPRMVIEW1 *w = OverviewWindow();
    w->Panel2_Comments(2);
    w->VIEWPARAMETERTABLE(ParamList, ControlMode, OverviewDriveMemory, DriveType);
    if (!OverviewEmpty)
        ShowOverviewModal();
}

void ShowModifiedParameters() {
    RequestedOverviewKind = OverviewModified;
    if (TransferBusy)
        return;
    // Unlike the other two commands, this always makes a fresh window, dropping any earlier one
    // with its list and state.
    TPRMVIEW1 *w = CreateOverviewWindow(Services().DialogParent());
    w->Panel2_Comments(4);
    w->VIEWPARAMETERTABLE_DEFAULT(ParamList, ControlMode, OverviewModified, DriveType);
    if (!OverviewEmpty)
        ShowOverviewModal();
}

void ShowOverview(int Kind) {
    // Only these three kinds can be opened by number; differences and search go through their own
    // paths.
    switch (Kind) {
    case OverviewProgramMemory:
        ShowProgramMemoryOverview();
        break;
    case OverviewDriveMemory:
        ShowDriveMemoryOverview();
        break;
    case OverviewModified:
        ShowModifiedParameters();
        break;
    default:
        break;
    }
}

// Leaves the window empty and its kind set to differences, so EditJump ignores clicks on whatever
// lines are added next.
void PrepareDifferencesOverview() {
    RequestedOverviewKind = OverviewDifferences;
    OverviewWindow()->ClearLines();
}
