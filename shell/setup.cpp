#include "shell/setup.h"

#include "link/linkhooks.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "shell/menu2.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

TPSetup *PSetup = nullptr;

namespace {
const QString SetupKey = QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP");
const QString Prg = QStringLiteral("PRG");
const QString NodeCountValue = QStringLiteral("NSC");
constexpr int DefaultNodeCount = 16;

QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The defaults Program Setup reads with when it is created and after Accept.
bool CreateDefault(const ProgramOption &o) {
    const QString v = QString::fromLatin1(o.Value);
    if (v == QLatin1String("L1"))
        return false;
    if (v == QLatin1String("L9"))
        return true;
    return o.Default;
}

void ReadOptionsWithCreateDefaults(const SettingsStore &store) {
    for (const ProgramOption &o : ProgramOptions())
        *o.Variable = store.ReadBoolean(Prg, QString::fromLatin1(o.Value), CreateDefault(o));
    OptClass50Hz = store.ReadBoolean(Prg, QStringLiteral("L24"), false);
    ScanNodeCount = ClampNodeCount(store.ReadInteger(Prg, NodeCountValue, DefaultNodeCount));
}

// A whole number in the node count edit, as the store would read it back.
bool WholeNumber(const QString &text, int &value) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok)
        value = n;
    return ok;
}
} // namespace

const std::vector<ProgramOption> &ProgramOptions() {
    static const std::vector<ProgramOption> options = {
        {"L1", &OptStandardSoftware, "Standard software", 0, true, false},
        {"L9", &OptTransparentSoftware, "Transparent Software ++", 0, false, true},
        {"L3", &OptAutoScanDrive, "Automatically scan for drive type after establishing communication", 0,
         false, false},
        // Shown, so that users can switch the advanced parameters on.
        {"L15", &OptAdvancedParameters, "Edit/View advanced parameters", 0, false, false},
        {"L14", &OptSerialHeartbeat, "Serial heartbeat", 0, true, true},
        {"L4", &OptShowWelcome, "Show welcome message during startup", 1, true, false},
        {"L5", &OptStartupQuestions, "Startup questions (e.g drive connected ? etc..)", 1, false, false},
        {"L6", &OptVisualSetupFirst, "Open Visual setup screen first after startup", 1, false, false},
        {"L26", &OptBackupPrompt, "Program asks to make backup after establishing communication", 1, true,
         false},
        {"L11", &OptShowEventLog, "Show Event Log", 1, false, false},
        {"L50", &OptCheckUpdates, "Check for updates", 1, false, false},
        {"L27", &OptCheckLimitsOnRead, "Check parameter limits during read operation", 2, false, false},
        {"L7", &OptOverviewAfterRead,
         "Open parameter overview window after reading parameters from the drive", 2, true, false},
        {"L8", &OptUserInfoAfterLoad, "Open user information screen after a file has been loaded", 2, true,
         false},
        {"L13", &OptOverviewAfterLoad, "Open parameter overview after a file has been loaded", 2, true,
         false},
        {"L2", &OptConfirmDriveChange, "Parameter change confirmation (DRIVE)", 2, false, false},
        {"L20", &OptConfirmProgramChange, "Parameter change confirmation (PROGRAM)", 2, false, false},
        {"L12", &OptScanInfoDialog, "Show information dialog window after automatic drive scan", 2, true,
         false},
        {"L22", &OptIgnoreCommErrors, "Ignore parameter communication errors", 2, false, false},
        {"L10", &OptShowListMenu, "Show List menu.", 2, false, true},
        {"L16", &OptConfirmRun, "RUN command confirmation", 3, false, false},
        {"L17", &OptConfirmStop, "STOP command confirmation", 3, false, false},
        {"L18", &OptConfirmReset, "RESET command confirmation", 3, false, false},
        {"L23", &OptConfirmDirection, "Direction (FWD/REV) command confirmation", 3, false, false},
        {"L19", &OptConfirmReference, "Reference change confirmation", 3, false, false},
        {"L21", &OptConfirmOperatorClose,
         "Show confirmation for closing the digital operator when serial control is active", 3, true, false},
        {"L28", &OptOperatorWarning, "Show warning when activating the digital operator", 3, true, false},
    };
    return options;
}

int ClampNodeCount(int n) {
    return n > 254 ? 254 : n <= 0 ? 1 : n;
}

void ReadProgramOptions() {
    const SettingsStore store(SetupKey);
    ReadOptionsWithCreateDefaults(store);
}

TPSetup::TPSetup(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PSetup"));
    setWindowTitle(QStringLiteral("Program setup"));
    ScaleForm(this, 96);

    auto *top = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    top->addWidget(PageControl);

    const char *tabNames[4] = {"Software / Network", "Program Startup", "Parameter Edit/Overview",
                               "Keypad /  Operator"};
    QVBoxLayout *pages[4];
    for (int t = 0; t < 4; ++t) {
        auto *page = new QWidget(PageControl);
        pages[t] = new QVBoxLayout(page);
        PageControl->addTab(page, QString::fromLatin1(tabNames[t]));
    }
    for (const ProgramOption &o : ProgramOptions()) {
        auto *box = new QCheckBox(QString::fromLatin1(o.Caption), PageControl->widget(o.Tab));
        box->setObjectName(QString::fromLatin1(o.Value));
        pages[o.Tab]->addWidget(box);
        if (o.Hidden)
            box->hide();
        boxes_.push_back(box);
    }

    // Software / Network: the default class and the node count below the boxes.
    auto *classBox = new QGroupBox(QStringLiteral("Drive Default Class:"), PageControl->widget(0));
    auto *classLayout = new QVBoxLayout(classBox);
    Class60Hz = new QRadioButton(QStringLiteral("230V/460V (60Hz Motor)"), classBox);
    Class60Hz->setObjectName(QStringLiteral("L24B"));
    Class50Hz = new QRadioButton(QStringLiteral("220V/440V (50Hz Motor)"), classBox);
    Class50Hz->setObjectName(QStringLiteral("L24"));
    classLayout->addWidget(Class60Hz);
    classLayout->addWidget(Class50Hz);
    pages[0]->addWidget(classBox);

    auto *scanBox = new QGroupBox(QStringLiteral("Network Node Scan"), PageControl->widget(0));
    auto *scanLayout = new QHBoxLayout(scanBox);
    auto *scanLabel = new QLabel(QStringLiteral("Maximum Number of Nodes to Scan:"), scanBox);
    SCANNODE = new QLineEdit(scanBox);
    SCANNODE->setObjectName(QStringLiteral("SCANNODE"));
    SCANNODE->setMaxLength(3);
    SCANNODE->setFixedWidth(SCANNODE->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    SCANNODE->installEventFilter(this);
    scanLabel->setBuddy(SCANNODE);
    scanLayout->addWidget(scanLabel);
    scanLayout->addWidget(SCANNODE);
    scanLayout->addStretch();
    pages[0]->addWidget(scanBox);

    URL = new QLabel(QStringLiteral("<a href=\"proxy\">Use Proxy Server</a>"), PageControl->widget(1));
    URL->setObjectName(QStringLiteral("URL"));
    URL->setTextFormat(Qt::RichText);
    URL->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(URL, &QLabel::linkActivated, this, [this] { URLClick(); });
    pages[1]->addSpacing(8);
    pages[1]->addWidget(URL);
    for (QVBoxLayout *page : pages)
        page->addStretch();

    auto *bar = new QHBoxLayout;
    auto button = [this, bar](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    Help = button("Help", QStringLiteral("&Help"));
    bar->addStretch();
    BackStepButton = button("BackStepButton", QStringLiteral("&Page"));
    NextStepButton = button("NextStepButton", QStringLiteral("P&age"));
    BackStepButton->setToolTip(QStringLiteral("Previous page"));
    NextStepButton->setToolTip(QStringLiteral("Next page"));
    SpeedButton2 = button("SpeedButton2", QStringLiteral("&Cancel"));
    // Alt+A is the next page's, a button before it; "c" is Cancel's.
    SpeedButton1 = button("SpeedButton1", QStringLiteral("Acc&ept"));
    top->addLayout(bar);

    connect(Help, &QPushButton::clicked, this, &TPSetup::HelpClick);
    connect(BackStepButton, &QPushButton::clicked, this, &TPSetup::BackStepButtonClick);
    connect(NextStepButton, &QPushButton::clicked, this, &TPSetup::NextStepButtonClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &TPSetup::SpeedButton2Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TPSetup::SpeedButton1Click);
    connect(Box(QStringLiteral("L1")), &QCheckBox::clicked, this, &TPSetup::L1Click);
    connect(Box(QStringLiteral("L5")), &QCheckBox::clicked, this, &TPSetup::L5Click);

    resize(640, 420);

    ReadProgramOptions();
    SCANNODE->setText(QString::number(ScanNodeCount));
    RefreshHookedControls();
    PSetup = this;
}

TPSetup::~TPSetup() {
    if (PSetup == this)
        PSetup = nullptr;
}

QCheckBox *TPSetup::Box(const QString &value) const {
    const std::vector<ProgramOption> &options = ProgramOptions();
    for (size_t i = 0; i < options.size(); ++i)
        if (value == QLatin1String(options[i].Value))
            return boxes_[i];
    return nullptr;
}

void TPSetup::RefreshHookedControls() {
    Help->setEnabled(HelpAvailable());
    // A link that goes nowhere yet is shown as plain text.
    URL->setEnabled(bool(ProxyRequested));
    URL->setText(ProxyRequested ? QStringLiteral("<a href=\"proxy\">Use Proxy Server</a>")
                                : QStringLiteral("Use Proxy Server"));
}

void TPSetup::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    FormShow();
}

void TPSetup::FormShow() {
    SetupFormReady = false;
    RefreshHookedControls();
    SettingsStore store(SetupKey);
    // The file commands may have switched the standard software on or off meanwhile. Should that
    // not be stored, the boxes show what is.
    bool changed = false;
    if (store.ReadBoolean(Prg, QStringLiteral("L1"), false) != OptStandardSoftware) {
        store.WriteString(Prg, QStringLiteral("L1"), Flag(OptStandardSoftware));
        changed = true;
    }
    if (store.ReadBoolean(Prg, QStringLiteral("L9"), false) != OptTransparentSoftware) {
        store.WriteString(Prg, QStringLiteral("L9"), Flag(OptTransparentSoftware));
        changed = true;
    }
    if (changed)
        FlushSettings(store, QStringLiteral("program setup"));

    const std::vector<ProgramOption> &options = ProgramOptions();
    for (size_t i = 0; i < options.size(); ++i) {
        const QString value = QString::fromLatin1(options[i].Value);
        const bool def = value == QLatin1String("L9") ? false : options[i].Default;
        boxes_[i]->setChecked(store.ReadBoolean(Prg, value, def));
    }
    const bool class50 = store.ReadBoolean(Prg, QStringLiteral("L24"), false);
    Class50Hz->setChecked(class50);
    Class60Hz->setChecked(!class50);
    Box(QStringLiteral("L9"))->setEnabled(Box(QStringLiteral("L1"))->isChecked());
    SetupShownStandard = Box(QStringLiteral("L1"))->isChecked();

    ScanNodeCount = ClampNodeCount(store.ReadInteger(Prg, NodeCountValue, DefaultNodeCount));
    SCANNODE->setText(QString::number(ScanNodeCount));
    SetupFormReady = true;
}

void TPSetup::SpeedButton1Click() {
    {
        SettingsStore store(SetupKey);
        // Hidden boxes too, so that hidden options are written back as they were shown.
        const std::vector<ProgramOption> &options = ProgramOptions();
        for (size_t i = 0; i < options.size(); ++i)
            store.WriteString(Prg, QString::fromLatin1(options[i].Value), Flag(boxes_[i]->isChecked()));
        store.WriteString(Prg, QStringLiteral("L24"), Flag(Class50Hz->isChecked()));
        int n = 0;
        if (WholeNumber(SCANNODE->text(), n))
            store.WriteString(Prg, NodeCountValue, QString::number(n));
        // Options that could not be stored are not taken: the program goes on with the stored ones,
        // and the window stays with the user's choices, to be accepted again or cancelled.
        if (!FlushSettings(store, QStringLiteral("program setup")))
            return;
        ReadOptionsWithCreateDefaults(store);
    }
    AddToEventLog(QStringLiteral("Program setup activated"));
    if (Box(QStringLiteral("L1"))->isChecked() != SetupShownStandard &&
        MessageDlg(
            QStringLiteral("Standard software setup has been changed, to activate this function select "
                           "drive model. Proceed?"),
            MsgKind::Warning, MsgButtons::YesNo) == MsgResult::Yes &&
        DriveSelectionRequested)
        DriveSelectionRequested();
    if (MainForm)
        MainForm->ApplyEventLogVisibility();
    accept();
}

void TPSetup::SpeedButton2Click() {
    reject();
}

void TPSetup::HelpClick() {
    GetHelp(QStringLiteral("ProgramSetup"));
}

void TPSetup::StepPage(int direction) {
    const int count = PageControl->count();
    int i = PageControl->currentIndex();
    for (int step = 0; step < count; ++step) {
        i = (i + direction + count) % count;
        if (PageControl->isTabVisible(i)) {
            PageControl->setCurrentIndex(i);
            return;
        }
    }
}

void TPSetup::NextStepButtonClick() {
    StepPage(1);
}

void TPSetup::BackStepButtonClick() {
    StepPage(-1);
}

void TPSetup::URLClick() {
    if (ProxyRequested)
        ProxyRequested();
}

void TPSetup::L1Click() {
    Box(QStringLiteral("L9"))->setEnabled(Box(QStringLiteral("L1"))->isChecked());
}

void TPSetup::L5Click() {
    if (Box(QStringLiteral("L5"))->isChecked() && Box(QStringLiteral("L4"))->isChecked() && SetupFormReady)
        MessageDlg(QStringLiteral("Uncheck the welcome screen option for the startup questions to work!"),
                   MsgKind::Information, MsgButtons::OK);
}

void TPSetup::SCANNODEExit() {
    const QString text = SCANNODE->text();
    int n = 0;
    if (text.isEmpty())
        SCANNODE->setText(QStringLiteral("1"));
    else if (WholeNumber(text, n) && (n <= 0 || n > 254))
        SCANNODE->setText(n <= 0 ? QStringLiteral("1") : QStringLiteral("254"));
}

bool TPSetup::eventFilter(QObject *watched, QEvent *event) {
    if (watched == SCANNODE) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString typed = key->text();
            if (key->key() != Qt::Key_Backspace && typed.size() == 1 && typed.at(0).isPrint() &&
                (typed.at(0) < QLatin1Char('0') || typed.at(0) > QLatin1Char('9')) &&
                typed != QLatin1String("-") && typed != QLatin1String("."))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            SCANNODEExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}
