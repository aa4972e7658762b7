#pragma once
// The Report Info dialog: a free text that the monitor and trend reports print.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// Closed with Cancel; cleared each time the dialog is shown.
extern bool ReportInfoCancelled;
// The reports that show the text read-only set this before they show the dialog.
extern bool ReportInfoReadOnly;

class TUserInformation2 : public QDialog {
    Q_OBJECT
public:
    explicit TUserInformation2(QWidget *parent = nullptr);

    QPlainTextEdit *USERBLOCK = nullptr; // at most 1600 characters
    QPushButton *F3OK = nullptr;
    QPushButton *ESCCANCEL = nullptr;
    QPushButton *CloseB = nullptr;

    static constexpr int MaxText = 1600;

    void FormShow();
    void F3OKClick();
    void ESCCANCELClick();
    void CloseBClick();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override; // Esc and the title bar's close are Cancel
};

// The one instance: the dialog made at start-up (its text kept until the program ends), or, without
// one, a dialog made at the first use and kept.
TUserInformation2 &UserInformation2();
void SetStartupUserInformation2(TUserInformation2 *dialog);
