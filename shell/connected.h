#pragma once
// The drive-connected prompt: asks whether a drive is connected before the program identifies it.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// What the caller puts into the prompt's labels.
extern QString ConnectedText;
extern QString ConnectedNote;
// 0 closed without answer (set on show), 1 No, 2 Yes.
extern int ConnectedAnswer;

// The question both callers ask.
QString DriveConnectedQuestion();

class TConnectedWindow : public QDialog {
    Q_OBJECT
public:
    explicit TConnectedWindow(QWidget *parent = nullptr);
    ~TConnectedWindow() override;

    QLabel *Picture = nullptr;
    QLabel *Comment = nullptr;
    QLabel *NoteLabel = nullptr; // "Note:", hidden
    QLabel *Comment2 = nullptr;  // hidden
    QPushButton *YES = nullptr;
    QPushButton *NO = nullptr;

    void FormShow();
    void YESClick();
    void NOClick();
};

extern TConnectedWindow *ConnectedWindow;

// Puts the question into the prompt, shows it modally and gives ConnectedAnswer.
int AskDriveConnected();
