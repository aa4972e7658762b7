#pragma once
// The one seam for every modal prompt: message dialogs, questions, file dialogs,
// the print dialog and the program's own modal windows. Tests install a scripted double.
#include <QPointer>
#include <QString>
#include <QStringList>

class QDialog;
class QPrinter;
class QWidget;
class QWindow;

enum class MsgKind { Warning, Error, Information, Confirmation, Plain };

enum class MsgButtons {
    OK,
    YesNo,
    OKCancel,
    YesCancel,
    YesAbort,
    YesNoAbort,
    YesNoCancel,
    OKAbort,
    Yes,
    RetryAbort,
    RetryAbortIgnore,
};

enum class MsgResult { None, OK, Cancel, Yes, No, Abort, Retry, Ignore };

class IMessages {
public:
    virtual ~IMessages() = default;
    // A message dialog (or, with MsgKind::Plain, a plain message box with OK).
    virtual MsgResult Show(MsgKind kind, const QString &text, MsgButtons buttons) = 0;
    // File dialogs: an empty result means the user cancelled.
    virtual QString OpenFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString SaveFileName(const QString &caption, const QString &dir, const QString &filter,
                                 const QString &defaultSuffix) = 0;
    virtual bool PrintDialog(QPrinter &printer) = 0;
    // A window of the program's own shown modally; `name` identifies it for the script,
    // `text` is what it shows. Returns the dialog's result code.
    virtual int RunDialog(QDialog &dialog, const QString &name, const QString &text) = 0;
};

// The installed seam; the real Qt implementation unless a test installed another.
IMessages &Messages();
// Installs `m` (not owned); nullptr goes back to the real one.
void SetMessages(IMessages *m);
// How many prompts of the seam are open now, nested, and how many were ever opened.
int PromptDepth();
quint64 PromptSerial();
// The PromptSerial() that opened `w`'s window, or the latest window it belongs to, shown through
// RunDialog and still up; 0 when none was.
quint64 PromptOpenedAt(const QWidget *w);
// A dialog shown through RunDialog with this property true talks to the drive from its own loop:
// it counts as opened, never as a prompt that waits for the user.
inline constexpr const char *WorksTheLineProperty = "k7WorksTheLine";

// Told as each prompt of the seam opens and as it closes, innermost last: a line whose request waits
// beneath a prompt frees itself for the others while the prompt is up.
class PromptListener {
public:
    virtual void PromptOpens() = 0;
    virtual void PromptCloses() = 0;

protected:
    ~PromptListener() = default;
};
void AddPromptListener(PromptListener *watch);
void RemovePromptListener(PromptListener *watch);

// Short forms used throughout the program.
MsgResult MessageDlg(const QString &text, MsgKind kind, MsgButtons buttons);
void ShowMessage(const QString &text);
void ShowWarning(const QString &text);
void ShowError(const QString &text);

// Windows kept on top (the welcome window, the transfer progress, the recognition and message
// windows) must never cover a prompt, nor block the one that is open. A prompt about to be shown
// is placed over the window on top: it is kept on top itself while such a window is shown, it is
// transient for that window (so the window manager stacks it above), and it takes the keyboard
// once shown. What the placement added goes again when it ends, for prompts that are reused.
class PromptPlacement {
public:
    explicit PromptPlacement(QWidget &prompt);
    ~PromptPlacement();
    PromptPlacement(const PromptPlacement &) = delete;
    PromptPlacement &operator=(const PromptPlacement &) = delete;

private:
    QPointer<QWidget> prompt_;
    bool addedOnTop_ = false;
};

// The window a prompt opened now goes over: a shown window kept on top (the active one first),
// else the active window when the open modal window owns it, else the open modal window, else the
// active window; nullptr when none. `except` is skipped.
QWidget *PromptOwner(const QWidget *except = nullptr);

// The show routine of a window kept on top that is not modal itself: over an open modal window
// it is transient for that window, so that its buttons stay usable and it shows above it.
void ShowKeptOnTop(QWidget &window);

// The real implementation, on QMessageBox and QFileDialog.
class QtMessages : public IMessages {
public:
    MsgResult Show(MsgKind kind, const QString &text, MsgButtons buttons) override;
    QString OpenFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString SaveFileName(const QString &caption, const QString &dir, const QString &filter,
                         const QString &defaultSuffix) override;
    bool PrintDialog(QPrinter &printer) override;
    int RunDialog(QDialog &dialog, const QString &name, const QString &text) override;
};
