#pragma once
// The drive recognition window: the model and software version the drive identification found.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TWinV : public QDialog {
    Q_OBJECT
public:
    explicit TWinV(QWidget *parent = nullptr);
    ~TWinV() override;

    QLabel *DTLABEL = nullptr;       // model
    QLabel *FVLABEL = nullptr;       // software version
    QCheckBox *ShowDialog = nullptr; // "Hide Dialog"
    QPushButton *CloseB = nullptr;

    // Stores whether the window is to be shown after the next identification, and closes.
    void CloseBClick();
};

extern TWinV *WinV;
