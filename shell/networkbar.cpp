// The main window's network row: the tree of the drives found by the last scan, Go! and Scan Network.
#include "link/netscan.h"
#include "model/vardrive.h"
#include "platform/treecombo.h"
#include "shell/menu2.h"

#include <QAction>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>

void TMainForm::CreateNetworkBar() {
    NetworkBar = new QToolBar(QStringLiteral("Networking Menu"), this);
    NetworkBar->setObjectName(QStringLiteral("NetworkBar"));
    NetworkBar->setMovable(false);
    NetworkBar->addWidget(new QLabel(QStringLiteral("Network "), NetworkBar));
    NETWORK = new TTreeCombo(NetworkBar);
    NETWORK->setObjectName(QStringLiteral("NETWORK"));
    NETWORK->setToolTip(QStringLiteral("Select network item and then press 'Go' button"));
    NETWORK->SetText(QStringLiteral("Master Network"));
    NETWORK->SetDropDownWidth(250);
    NETWORK->setMinimumWidth(200);
    NETWORK->Tree()->setObjectName(QStringLiteral("NETWORKTree"));
    NETWORK->Tree()->setRootIsDecorated(true);
    NetworkBar->addWidget(NETWORK);
    // Go! reaches the drive windows, which come with the drive commands.
    GoNetwork = NetworkBar->addAction(QStringLiteral("Go!"));
    GoNetwork->setObjectName(QStringLiteral("GoNetwork"));
    GoNetwork->setEnabled(false);
    ScanNetwork = NetworkBar->addAction(QStringLiteral("Scan Network"), this, &TMainForm::ScanNetworkClick);
    ScanNetwork->setObjectName(QStringLiteral("ScanNetwork"));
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

void TMainForm::ScanNetworkClick() {
    ScanNetworkCommand(this);
}

void TMainForm::ShowNetworkBars() {
    NetworkBar->setVisible(ConnectionType != 0);
}
