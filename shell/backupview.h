#pragma once
// The backup prompt: offers a backup copy of the drive's parameters before going on.
#include <QDialog>

class QLabel;
class QPushButton;

// Set by Yes; cleared each time the prompt is shown.
extern bool BackupAccepted;

class TBackupView : public QDialog {
    Q_OBJECT
public:
    explicit TBackupView(QWidget *parent = nullptr);

    QLabel *Picture = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *YES = nullptr;
    QPushButton *NO = nullptr;

    void FormShow();
    void YESClick();
    void NOClick();
};

// Creates the prompt, shows it modally, frees it and gives BackupAccepted.
bool AskForBackup(QWidget *parent);
