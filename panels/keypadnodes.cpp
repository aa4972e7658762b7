// The keypad's node list: it shows the station the keypad sends to.
#include "panels/panel.h"

#include "link/netscan.h"
#include "link/netwtree.h"
#include "link/serial.h"
#include "panels/keypadparts.h"
#include "platform/services.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>

#include <vector>

using namespace keypadparts;

void TOPERATOR::FillNodeList() {
    NODE1->clear();
    int chosen = -1;
    for (int a = 1; a <= MaxNodes; ++a) {
        if (!NetworkNodes[size_t(a)].Present)
            continue;
        if (a == StationAddress)
            chosen = NODE1->count();
        NODE1->addItem(QStringLiteral("Node %1").arg(a, 3, 10, QLatin1Char('0')));
    }
    if (NODE1->count() == 0) {
        NODE1->addItem(QStringLiteral("No Network"));
        ShowStation(0);
        return;
    }
    // A station address that is not among the nodes gives way to the first node: the keypad
    // sends only to the station its list shows.
    if (chosen < 0)
        chosen = 0;
    NODE1->setCurrentIndex(chosen);
    KeypadNodeIndex = chosen;
    ApplyNodeText(NODE1->currentText());
}

void TOPERATOR::SyncNodeList() {
    if (!NODE1->isEnabled() || ConnectionType == 0 || !NetworkScanned)
        return;
    // The list follows the network table, whoever scanned it, and the station another window
    // chose meanwhile.
    std::vector<int> table, listed;
    for (int a = 1; a <= MaxNodes; ++a)
        if (NetworkNodes[size_t(a)].Present)
            table.push_back(a);
    for (int i = 0; i < NODE1->count(); ++i)
        if (const int a = NodeItemAddress(NODE1->itemText(i)); a != 0)
            listed.push_back(a);
    if (table != listed) {
        FillNodeList();
        return;
    }
    if (listed.empty())
        return;
    for (int i = 0; i < NODE1->count(); ++i) {
        if (NodeItemAddress(NODE1->itemText(i)) == StationAddress) {
            if (NODE1->currentIndex() != i)
                NODE1->setCurrentIndex(i);
            KeypadNodeIndex = i;
            ShowStation(StationAddress);
            return;
        }
    }
    NODE1->setCurrentIndex(0);
    KeypadNodeIndex = 0;
    ApplyNodeText(NODE1->itemText(0));
}

void TOPERATOR::ApplyNodeText(const QString &text) {
    const int address = NodeItemAddress(text);
    if (address == 0) {
        CMDLABEL->setText(QStringLiteral("\"%1\" holds no network node address (1..254).").arg(text));
        CMDLABEL->show();
        return;
    }
    StationAddress = Word(address);
    ShowStation(address);
}

void TOPERATOR::NODE1Change(int index) {
    if (index < 0)
        return;
    const bool timer = scheduler_ && scheduler_->KeypadTimerActive();
    if (scheduler_)
        scheduler_->StopKeypadTimer();
    KeypadNodeIndex = index;
    ApplyNodeText(NODE1->itemText(index));
    if (timer && scheduler_)
        scheduler_->StartKeypadTimer();
}

void TOPERATOR::ScanNetwork1Click() {
    // Clicked while a read waits for its reply, the scan runs once that read is over; while
    // another command has the line, not at all.
    if (!scheduler_)
        return;
    scheduler_->RunWhenFree(this, StationAddress, [this](LineTurn &turn) {
        scheduler_->StopKeypadTimer();
        Services().ScanNetwork(turn);
        if (NetworkScanned)
            FillNodeList();
        if (scheduler_ && scheduler_->KeypadIsOpen())
            scheduler_->StartKeypadTimer();
    });
}

void TOPERATOR::ShowNetwork1Click() {
    // Clicked while a request waits for its reply, the tree opens once that request is over: shown
    // inside its wait, it would keep the line taken while it is up.
    if (scheduler_)
        scheduler_->RunWhenIdle(this, [] { ShowNetworkTree(); });
    else
        ShowNetworkTree();
}
