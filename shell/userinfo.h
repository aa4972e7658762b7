#pragma once
// The Project Information dialog: the project name, the user name and up to 20 lines of free
// information that a drive program file carries.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TInfoMemo;

// The dialog shows only its Close button (after a file load); the project information command and
// New clear it.
extern bool ProjectInfoViewOnly;

class TUserInformation : public QDialog {
    Q_OBJECT
public:
    explicit TUserInformation(QWidget *parent = nullptr);
    ~TUserInformation() override;

    static constexpr int MaxText = 1600;

    QLineEdit *ProjectName = nullptr;
    QLineEdit *username = nullptr;
    TInfoMemo *USERBLOCK = nullptr;
    QPushButton *F3OK = nullptr;      // "&Accept"
    QPushButton *ESCCANCEL = nullptr; // "&Cancel"
    QPushButton *CloseB = nullptr;    // "&Close"

    // The project data into the fields.
    void ShowProjectInformation();
    // The fields into the project data, cut to their lengths.
    void StoreProjectInformation();

    void FormShow();
    void F3OKClick();
    void ESCCANCELClick();
    void CloseBClick();

    void reject() override; // Esc and the title bar's close leave the project data as they were
};

// The one window, created at start-up; it serves the drive-file writer and the file commands.
extern TUserInformation *UserInformation;
// Shows the dialog modally (Accept and Cancel, or Close only as ProjectInfoViewOnly says).
void ShowProjectInformationDialog();
