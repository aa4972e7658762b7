#pragma once
// The Quick Setup Selection: an offline user chooses between preparing a setup offline and
// connecting to a drive before the quick setup opens.
#include <QDialog>

class QLabel;
class QPushButton;

// What the window was left with: 0 cancelled, 1 OFFLINE, 2 ONLINE.
extern int QuickSetupMode;

class TQSetupSelection : public QDialog {
    Q_OBJECT
public:
    explicit TQSetupSelection(QWidget *parent = nullptr);

    QLabel *Title = nullptr;
    QLabel *Explanation = nullptr;
    QPushButton *OFFLINE = nullptr;
    QPushButton *ONLINE = nullptr;
    QPushButton *Cancel = nullptr; // "&Cancel", also Escape

    void FormShow();
    void OFFLINEClick();
    void ONLINEClick();
    void CancelClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
};
