#pragma once
// The transfer progress window: how far a parameter transfer has come, and its Abort.
#include "model/records.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

extern bool TransferAborted;      // the running transfer is to stop before its next register
extern bool TransferWindowHidden; // hidden by the program: losing the focus then means nothing
extern Word TransferProgressMax;  // steps of the running transfer

class TStatusWin : public QDialog {
    Q_OBJECT
public:
    explicit TStatusWin(QWidget *parent = nullptr);
    ~TStatusWin() override;

    QLabel *Transfer_Label = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Cancel = nullptr;
    QLabel *PINF = nullptr; // the parameter of the last step; not shown
    QLabel *PV = nullptr;   // its value; not shown

    void SetStatusMinMax(int Min, int Max);
    void SetBar(int Position, const QString &ValueText, const QString &ParameterText);
    void SetInfo(const QString &Text);
    void CancelClick();
    // The window lost the focus to another window during a transfer: asks whether to abort.
    void FormDeactivate();

public:
    // Esc and the window manager's close.
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    bool asking_ = false;
};

extern TStatusWin *StatusWin;

void ShowTransferStatus();
void HideTransferStatus();
