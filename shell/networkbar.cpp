// The main window's network row: the tree of the drives found by the last scan, Go! and Scan Network.
#include "link/ctrlsel.h"
#include "link/netscan.h"
#include "link/scheduler.h"
#include "link/transfer.h"
#include "model/vardrive.h"
#include "platform/glyphs.h"
#include "platform/treecombo.h"
#include "shell/drivecmds.h"
#include "shell/menu2.h"
#include "shell/modelswitch.h"

#include <QAction>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>

void TMainForm::CreateNetworkBar() {
    NetworkBar = new QToolBar(QStringLiteral("Networking Menu"), this);
    NetworkBar->setObjectName(QStringLiteral("NetworkBar"));
    NetworkBar->setMovable(false);
    auto *caption = new QLabel(QStringLiteral("Network"), NetworkBar);
    caption->setContentsMargins(2, 0, 6, 0);
    NetworkBar->addWidget(caption);
    NETWORK = new TTreeCombo(NetworkBar);
    NETWORK->setObjectName(QStringLiteral("NETWORK"));
    NETWORK->setToolTip(QStringLiteral("Select network item and then press 'Go' button"));
    NETWORK->SetText(QStringLiteral("Master Network"));
    NETWORK->SetDropDownWidth(250);
    NETWORK->setMinimumWidth(200);
    NETWORK->Tree()->setObjectName(QStringLiteral("NETWORKTree"));
    NETWORK->Tree()->setRootIsDecorated(true);
    NetworkBar->addWidget(NETWORK);
    // Clicked while a live window's request waits for its reply, they run once it is over.
    GoNetwork = NetworkBar->addAction(QStringLiteral("Go!"), this,
                                      [this] { Line().RunWhenIdle(this, [this] { GoNetworkClick(); }); });
    GoNetwork->setObjectName(QStringLiteral("GoNetwork"));
    ScanNetwork = NetworkBar->addAction(QStringLiteral("Scan Network"), this, [this] {
        Line().RunWhenFree(this, StationAddress, [this](LineTurn &turn) { ScanNetworkClick(turn); });
    });
    ScanNetwork->setObjectName(QStringLiteral("ScanNetwork"));
    ScanNetwork->setIcon(GlyphIcon(Glyph::Scan));
    NetworkBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, NetworkBar);
    NetworkBar->hide();

    QTreeWidget *tree = NETWORK->Tree();
    MainNetworkTree.Reset = [this, tree] {
        tree->clear();
        auto *root = new QTreeWidgetItem(tree, QStringList(NetworkRootText));
        root->setIcon(0, style()->standardIcon(QStyle::SP_DriveNetIcon));
        NETWORK->SetText(QStringLiteral("Master Network"));
    };
    MainNetworkTree.AddDrive = [this](const QString &drive, const QStringList &children) {
        QTreeWidgetItem *root = NetworkRoot();
        if (!root)
            return;
        auto *item = new QTreeWidgetItem(root, QStringList(drive));
        for (const QString &child : children)
            new QTreeWidgetItem(item, QStringList(child));
    };
    MainNetworkTree.ExpandRoot = [tree] { tree->expandAll(); };
}

QTreeWidgetItem *TMainForm::NetworkRoot() const {
    QTreeWidget *tree = NETWORK->Tree();
    return tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
}

void TMainForm::ScanNetworkClick(LineTurn &turn) {
    ScanNetworkCommand(turn, this);
}

void TMainForm::ShowNetworkBars() {
    SetNetworkBarsVisible(ConnectionType != 0);
}

void TMainForm::SetNetworkBarsVisible(bool visible) {
    NetworkBar->setVisible(visible);
    if (VisualNetworkBarHook)
        VisualNetworkBarHook(visible);
}

void TMainForm::GoNetworkClick() {
    QTreeWidgetItem *item = NETWORK->Selected();
    if (NETWORK->Text().isEmpty() || !item || IsTransferBusy())
        return;
    const QString text = item->text(0).left(30);
    // Every entry below a drive begins with the drive's three-digit address; anything else there
    // (a blank, a sign) is no address.
    const QString digits = text.left(3);
    const bool number =
        digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    const int address = number ? digits.toInt() : 0;
    // The first of these texts that the entry holds tells what it stands for.
    const bool parameters = ContainsText(QStringLiteral(": Parameters"), text);
    QAction *window = parameters                                                ? nullptr
                      : ContainsText(QStringLiteral(": Monitors"), text)        ? MonitorPanel
                      : ContainsText(QStringLiteral(": Trend Recorder"), text)  ? TrendRecorder
                      : ContainsText(QStringLiteral(": Operator Keypad"), text) ? Keypad
                      : ContainsText(QStringLiteral(": Diagnostics"), text)     ? Diagnostics
                                                                                : nullptr;
    // Any entry of a drive selects that drive, its own entry and its firmware entry included; the
    // broadcast address is never taken for one.
    const bool station = number && address >= 1 && address <= MaxNodes;
    if (station)
        StationAddress = Word(address);
    if ((!parameters && !window) || !station)
        return;
    if (window) {
        // A live window's launcher, once its window exists.
        if (window->isEnabled())
            window->trigger();
        return;
    }
    // Identification and read-out in one turn: no keypad pass between them.
    Line().RunWhenFree(this, Word(address), [this](LineTurn &turn) {
        if (!ScanDriveProcedure(turn, 1))
            return;
        if (!SwitchDriveModel(ScannedFirmwareNo, ScannedDriveType, ModelSource::NetworkTree)) {
            UpdateStatusBar();
            return;
        }
        if (ReceiveAllParameters(turn, ParamList, ScannedControlMode)) {
            CopyReceivedToMemory();
            MemorySettings1Click();
        }
        UpdateStatusBar();
    });
}
