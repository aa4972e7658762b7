/*
 * Scans the drive network and rebuilds the network table and the main window's tree from what
 * answers. ScanNetworkCommand waits for a free turn on the line and then runs the TNETWSCAN dialog
 * modally. One second after the dialog is shown, Timer1Timer probes addresses 1 to ScanNodeCount
 * one at a time with IdentifyNetworkNode, which leaves its results in the Scan* variables. The
 * drives found are gathered in a local table and copied into NetworkNodes and the tree through the
 * MainNetworkTree hooks only when the scan ends or is cancelled. A scan stopped by a refused
 * transaction leaves the table unchanged.
 */
#include "link/netscan.h"

#include "link/ctrlsel.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/drivesize.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/plaintext.h"

#include <QApplication>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

NetworkTreeHooks MainNetworkTree;
const QString NetworkRootText = QStringLiteral("DRIVE MASTER NETWORK");

QString NodeAddressText(int address) {
    // Zero-padded to three digits: address 7 gives "007".
    return QStringLiteral("%1").arg(address, 3, 10, QLatin1Char('0'));
}

QString NodeDriveText(int address) {
    // The address is clamped into the table's range before indexing.
    const NodeRec &n = NetworkNodes[size_t(qBound(0, address, MaxNodes))];
    return NodeAddressText(address) + QStringLiteral(" K7: ") + n.Name;
}

int NodeItemAddress(const QString &item) {
    bool ok = false;
    // Takes the three characters from position 5 and trims them; anything that is not a number in
    // 1..MaxNodes gives 0.
    const int n = item.mid(5, 3).trimmed().toInt(&ok);
    return ok && n >= 1 && n <= MaxNodes ? n : 0;
}

QString NodeFirmwareText(int address) {
    const NodeRec &n = NetworkNodes[size_t(qBound(0, address, MaxNodes))];
    return NodeAddressText(address) + QStringLiteral(": Firmware Rev.#") +
           QString::number(n.FirmwareNo / 100.0, 'f', 2);
}

QStringList NodeChildTexts(int address) {
    // Five entries, always in this order, with the firmware line last.
    const QString a = NodeAddressText(address);
    return {a + QStringLiteral(": Parameters"), a + QStringLiteral(": Monitors"),
            a + QStringLiteral(": Trend Recorder"), a + QStringLiteral(": Diagnostics"),
            NodeFirmwareText(address)};
}

int IdentifyNetworkNode(LineTurn &turn, int Address) {
    // Returns the address when the drive answers all three reads and -1 otherwise. The results go
    // only into the Scan* variables, which the caller must read before the next probe.
    if (Address < 1 || Address > MaxNodes)
        return -1;
    LineTurn node = turn.ForNode(Word(Address));
    const int type = ReadDriveTypeCode(node, true);
    if (type < 0)
        return -1;
    Word status = 0;
    Word firmware = 0;
    if (!node.ReadRegisterQuick(RegStatus, status) || !node.ReadRegisterQuick(RegFirmware, firmware))
        return -1;
    ScanNodeStatus = SmallInt(status);
    ScanNodeFirmware = firmware;
    // Type code 0 gives the name UNKNOWN; any other code uses its text, cut to 20 characters.
    ScanNodeName = type == 0 ? QStringLiteral("UNKNOWN") : CutText(DriveTypeToText(type), 20);
    return Address;
}

TNETWSCAN::TNETWSCAN(LineTurn &turn, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), turn_(turn) {
    setObjectName(QStringLiteral("NETWSCAN"));
    setWindowTitle(QStringLiteral("Drive Network"));
    setProperty(WorksTheLineProperty, true);
    ScaleForm(this, 96);

    auto *top = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Node Address:"), this), 0, 0);
    NodeDisplay = new QLCDNumber(3, this);
    NodeDisplay->setObjectName(QStringLiteral("NodeDisplay"));
    NodeDisplay->setSegmentStyle(QLCDNumber::Filled);
    NodeDisplay->setMinimumSize(96, 44);
    NodeDisplay->setAutoFillBackground(true);
    QPalette lcd = NodeDisplay->palette();
    lcd.setColor(QPalette::Window, QColor(0x10, 0x10, 0x10));
    lcd.setColor(QPalette::WindowText, QColor(0xff, 0x30, 0x20));
    NodeDisplay->setPalette(lcd);
    grid->addWidget(NodeDisplay, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Maximum Node to Scan:"), this), 1, 0);
    MaxNode = PlainLabel(new QLabel(this));
    MaxNode->setObjectName(QStringLiteral("MaxNode"));
    grid->addWidget(MaxNode, 1, 1);
    grid->setColumnStretch(2, 1);
    top->addLayout(grid);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);
    top->addWidget(ProgressBar1);
    ScanText = new QLabel(QStringLiteral("Scanning Network, Please wait..."), this);
    top->addWidget(ScanText);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    ESCCANCEL = new QPushButton(QStringLiteral("&Cancel"), this);
    ESCCANCEL->setObjectName(QStringLiteral("ESCCANCEL"));
    ESCCANCEL->setToolTip(QStringLiteral("Cancel operation"));
    ESCCANCEL->setAutoDefault(false);
    bar->addWidget(ESCCANCEL);
    top->addLayout(bar);
    connect(ESCCANCEL, &QPushButton::clicked, this, &TNETWSCAN::ESCCANCELClick);

    Timer1 = new QTimer(this);
    // Single-shot, and started only from showEvent, so each window scans once.
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TNETWSCAN::Timer1Timer);
    resize(330, 190);
}

TNETWSCAN::~TNETWSCAN() = default;

void TNETWSCAN::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The scan starts a second after the window is shown, so the window is painted before the
    // blocking loop runs.
    Timer1->start();
}

void TNETWSCAN::ESCCANCELClick() {
    NetworkScanAbort = true;
    done(QDialog::Rejected);
}

void TNETWSCAN::reject() {
    // Esc goes through the same path as Cancel, setting the abort flag that the scan loop checks.
    ESCCANCELClick();
}

void TNETWSCAN::Timer1Timer() {
    // The range is clamped: a ScanNodeCount of 0 still probes address 1, and one above MaxNodes
    // stops at MaxNodes.
    const int last = qBound(1, ScanNodeCount, MaxNodes);
    turn_.ForgetSetupShown();
    ProgressBar1->setMaximum(last);
    Timer1->stop();
    AddToEventLog(QStringLiteral("Network scan activated"));
    NodeDisplay->display(NodeAddressText(0));
    MaxNode->setText(QString::number(ScanNodeCount));

    // The drives found go into a table of their own: the network table and the tree change only
    // once every station has been probed, so a scan that could not finish loses nothing.
    std::array<NodeRec, MaxNodes + 1> found{};
    // The drives found take the table's and the tree's place.
    const auto take = [&found](int upTo) {
        for (int a = 0; a <= MaxNodes; ++a)
            NetworkNodes[size_t(a)] = a <= upTo ? found[size_t(a)] : NodeRec();
        if (MainNetworkTree.Reset)
            MainNetworkTree.Reset();
        if (MainNetworkTree.ExpandRoot)
            MainNetworkTree.ExpandRoot();
        for (int address = 1; address <= upTo; ++address) {
            if (!found[size_t(address)].Present)
                continue;
            // These flags are set only when at least one drive was found.
            NetworkScanned = true;
            NodeListChanged = true;
            if (MainNetworkTree.AddDrive)
                MainNetworkTree.AddDrive(NodeDriveText(address), NodeChildTexts(address));
        }
    };
    bool complete = true;
    for (int address = 1; address <= last; ++address) {
        // Events are processed so that a Cancel click can set NetworkScanAbort before the next
        // probe.
        QApplication::processEvents();
        if (NetworkScanAbort) {
            // Cancelled by the user: the drives found so far are the network.
            take(address - 1);
            ProgressBar1->setValue(0);
            return;
        }
        NodeDisplay->display(NodeAddressText(address));
        ProgressBar1->setValue(address);
        // The refusal count is compared before and after the probe, because IdentifyNetworkNode
        // returns -1 both for a silent station and for a refused request.
        const int refusedBefore = turn_.Line().RefusedTransactions();
        const int answer = IdentifyNetworkNode(turn_, address);
        if (turn_.Line().RefusedTransactions() != refusedBefore) {
            // Refused for another request on the line: that says nothing of this station.
            complete = false;
            break;
        }
        if (answer == address) {
            NodeRec &n = found[size_t(address)];
            n.Present = true;
            n.Status = ScanNodeStatus;
            n.FirmwareNo = ScanNodeFirmware;
            n.Name = CutText(ScanNodeName, 25);
        } else if (turn_.SetupShownDuringScan()) {
            // The port was closed: the setup window has been shown, the scan cannot go on.
            turn_.ForgetSetupShown();
            MessageDlg(QStringLiteral("Click on scan network to restart scan."), MsgKind::Plain,
                       MsgButtons::OK);
            NetworkScanAbort = true;
            done(QDialog::Rejected);
            return;
        }
    }
    ProgressBar1->setValue(0);
    if (!complete) {
        AddToEventLog(QStringLiteral("Network scan not completed, the network table is kept as it was"));
        done(QDialog::Rejected);
        return;
    }
    take(last);
    // The root is expanded again after the drives are added, so the new entries are visible.
    if (MainNetworkTree.ExpandRoot)
        MainNetworkTree.ExpandRoot();
    AddToEventLog(QStringLiteral("Network scan succesful"));
    done(QDialog::Accepted);
}

void ShowNetworkScan(LineTurn &turn, QWidget *parent) {
    // A scan that was cancelled or stopped before must not stop this one at once.
    NetworkScanAbort = false;
    // The window lives on the stack, so the scan loop inside it has finished before this function
    // returns.
    TNETWSCAN window(turn, parent);
    Messages().RunDialog(window, QStringLiteral("NETWSCAN"), window.windowTitle());
}

void ScanNetworkCommand(LineTurn &turn, QWidget *parent) {
    // Pressed while a transfer runs, it would take the busy guard away from under that transfer.
    if (TransferBusy)
        return;
    ShowNetworkScan(turn, parent);
}

void ScanNetworkCommand(LinkScheduler &scheduler, QWidget *parent, std::function<void()> then) {
    // The context passed to RunWhenFree is the parent window when there is one, otherwise the
    // scheduler.
    QObject *context = parent ? static_cast<QObject *>(parent) : &scheduler;
    // The scan's probes take a turn per node; the command's own station is the one commanded now.
    scheduler.RunWhenFree(context, StationAddress, [parent, then = std::move(then)](LineTurn &turn) {
        ScanNetworkCommand(turn, parent);
        if (then)
            then();
    });
}
