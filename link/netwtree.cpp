/*
 * Rebuilds the Network Tree window from NetworkNodes each time it is shown: a root item with one
 * line per present drive and that drive's firmware line beneath it. NodeSelectMode, set by
 * SelectNetworkNode or ShowNetworkTree before the modal run, decides whether Select node is
 * visible and whether mouse presses pick a node. A press on a drive or firmware line stores its
 * station address in SelectedNode, which Select node requires before accepting. NWT points at the
 * window built last, and both entry functions do nothing useful without one.
 */
#include "link/netwtree.h"

#include "link/netscan.h"
#include "model/vardrive.h"
#include "platform/icons.h"
#include "platform/messages.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

bool NodeSelectMode = false;
int SelectedNode = -1;
TNWT *NWT = nullptr;

TNWT::TNWT(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NWT"));
    setWindowTitle(QStringLiteral("Network Tree"));
    ScaleForm(this, 96);
    auto *top = new QVBoxLayout(this);
    NETWORK = new QTreeWidget(this);
    NETWORK->setObjectName(QStringLiteral("NETWORK"));
    NETWORK->setHeaderHidden(true);
    NETWORK->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse presses land on the viewport, not the tree widget, so the filter on the viewport is
    // what feeds NETWORKMouseDown.
    NETWORK->viewport()->installEventFilter(this);
    top->addWidget(NETWORK);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    SelectDrive = new QPushButton(QStringLiteral("&Select node"), this);
    SelectDrive->setObjectName(QStringLiteral("SelectDrive"));
    SelectDrive->setToolTip(QStringLiteral("Select drive on network"));
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setToolTip(QStringLiteral("Close network tree"));
    for (QPushButton *b : {SelectDrive, CloseButton}) {
        // Without this, a focused button would become the dialog's default and take Enter.
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    top->addLayout(bar);
    connect(SelectDrive, &QPushButton::clicked, this, &TNWT::SelectDriveClick);
    connect(CloseButton, &QPushButton::clicked, this, &TNWT::CloseButtonClick);
    resize(320, 360);
    NWT = this;
}

TNWT::~TNWT() {
    // Checked so that destroying an older window leaves a newer NWT in place.
    if (NWT == this)
        NWT = nullptr;
}

void TNWT::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    FormShow();
}

void TNWT::FormShow() {
    SelectDrive->setVisible(NodeSelectMode);
    if (!NodeSelectMode)
        setWindowTitle(QStringLiteral("Network Tree"));
    // Rebuilt on every show, so the list follows the latest scan.
    NETWORK->clear();
    auto *root = new QTreeWidgetItem(NETWORK, QStringList(NetworkRootText));
    root->setIcon(0, StandardIcon(QStyle::SP_DriveNetIcon));
    for (int a = 1; a <= MaxNodes; ++a) {
        if (!NetworkNodes[size_t(a)].Present)
            continue;
        auto *drive = new QTreeWidgetItem(root, QStringList(NodeDriveText(a)));
        new QTreeWidgetItem(drive, QStringList(NodeFirmwareText(a)));
    }
    root->setExpanded(true);
}

void TNWT::NETWORKMouseDown(const QPoint &pos) {
    // Reset on every press, so a press outside a drive line clears the pick.
    SelectedNode = -1;
    if (!NodeSelectMode)
        return;
    QTreeWidgetItem *item = NETWORK->itemAt(pos);
    if (!item)
        return;
    // Only drive lines ("012 K7: ...") and firmware lines ("012: Firmware Rev.#1.29") start with
    // the address; "012" gives 12.
    const QString text = item->text(0).left(30);
    if (!ContainsText(QStringLiteral(" K7"), text) && !ContainsText(QStringLiteral(": Firmware Rev.#"), text))
        return;
    bool ok = false;
    const int address = text.left(3).toInt(&ok);
    // Only a station address: 0 would be the broadcast.
    if (ok && address >= 1 && address <= MaxNodes)
        SelectedNode = address;
}

bool TNWT::eventFilter(QObject *watched, QEvent *event) {
    if (watched == NETWORK->viewport() && event->type() == QEvent::MouseButtonPress)
        NETWORKMouseDown(static_cast<QMouseEvent *>(event)->position().toPoint());
    return QDialog::eventFilter(watched, event);
}

void TNWT::SelectDriveClick() {
    if (SelectedNode <= 0) {
        MessageDlg(QStringLiteral("Please select Network node first!"), MsgKind::Information, MsgButtons::OK);
        return;
    }
    accept();
}

void TNWT::CloseButtonClick() {
    done(QDialog::Rejected);
}

void TNWT::keyPressEvent(QKeyEvent *event) {
    // In select mode, Esc goes through SelectDriveClick: it accepts with a pick, or shows the
    // message and stays open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && SelectDrive->isVisible()) {
        SelectDriveClick();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int SelectNetworkNode() {
    // Cleared first so an earlier pick never carries over; the mode must be set before the run
    // because FormShow reads it.
    SelectedNode = -1;
    NodeSelectMode = true;
    if (!NWT)
        return SelectedNode;
    NWT->setWindowTitle(QStringLiteral("Select Network Node"));
    Messages().RunDialog(*NWT, QStringLiteral("NWT"), NWT->windowTitle());
    return SelectedNode;
}

void ShowNetworkTree() {
    // Hides Select node and restores the title when FormShow runs.
    NodeSelectMode = false;
    if (NWT)
        Messages().RunDialog(*NWT, QStringLiteral("NWT"), QStringLiteral("Network Tree"));
}
