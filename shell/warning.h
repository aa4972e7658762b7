#pragma once
// The safety warning shown before the keypad opens online: make sure it is safe to control the
// drive from the PC. Its check box hides it next time (PRG\L28).
#include <QDialog>

class QCheckBox;
class QPushButton;

class TWarning : public QDialog {
    Q_OBJECT
public:
    explicit TWarning(QWidget *parent = nullptr);
    ~TWarning() override;

    QCheckBox *DontShow = nullptr;
    QPushButton *CloseBtn = nullptr;

    void FormShow();
    void CloseBtnClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
};

extern TWarning *Warning;

// Shows the warning modally through the message seam.
void ShowKeypadWarning();
