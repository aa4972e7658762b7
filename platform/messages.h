#pragma once
// The one seam for every modal prompt: message dialogs, questions, file dialogs,
// the print dialog and the program's own modal windows. Tests install a scripted double.
#include <QString>
#include <QStringList>

class QDialog;
class QPrinter;
class QWidget;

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

// Short forms used throughout the program.
MsgResult MessageDlg(const QString &text, MsgKind kind, MsgButtons buttons);
void ShowMessage(const QString &text);
void ShowWarning(const QString &text);
void ShowError(const QString &text);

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
