#pragma once
// The Network Tree window: the drives the last scan found, and the pick of one of them.
#include <QDialog>

class QPushButton;
class QTreeWidget;

extern bool NodeSelectMode; // the window picks a node
extern int SelectedNode;    // the picked station address, -1 none

class TNWT : public QDialog {
    Q_OBJECT
public:
    explicit TNWT(QWidget *parent = nullptr);
    ~TNWT() override;

    QTreeWidget *NETWORK = nullptr;
    QPushButton *SelectDrive = nullptr;
    QPushButton *CloseButton = nullptr;

    void FormShow();
    // A mouse press on the tree at `pos` (viewport coordinates).
    void NETWORKMouseDown(const QPoint &pos);
    void SelectDriveClick();
    void CloseButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Esc presses Select node, the window's cancel button, while it is shown.
    void keyPressEvent(QKeyEvent *event) override;
};

extern TNWT *NWT;

// Shows the Network Tree window modally to pick a node: the picked address, -1 none.
int SelectNetworkNode();
// Shows the Network Tree window modally only to view the drives.
void ShowNetworkTree();
