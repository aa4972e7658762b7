#pragma once
// The communication error window: after the silent attempts of a transaction the user
// chooses to send again, give up or go on as if the request had succeeded.
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

// Results of the reply checks and of ShowCommError, one name for each value. What 1 means
// depends on the check: a quiet one gave up after its last attempt; after the error window the
// user chose Retry. Either way the caller knows which of the two it asked for.
enum CheckResult : int {
    CheckResultDone = 0,          // the reply is good, or the user ignored a failed write
    CheckResultGiveUpOrRetry = 1, // see above
    CheckResultAbort = 3,
    CheckResultSendAgain = 4, // a failure answered by a silent resend
    CheckResultIgnoredRead = 5,
};

extern bool CommErrorRetry;   // the window was last left with Retry
extern bool CommErrorIgnore;  // the window was left with Ignore
extern int IgnoredWriteCount; // writes let count as done by Ignore or the option, counted up

class TERRFORM : public QDialog {
    Q_OBJECT
public:
    // The window's result codes; closing it by its title bar or Esc gives ResultAbort.
    enum { ResultAbort = QDialog::Rejected, ResultRetry = 1, ResultIgnore = 2 };

    explicit TERRFORM(QWidget *parent = nullptr);
    ~TERRFORM() override;

    QLabel *ErrMes2 = nullptr;
    QPushButton *RetryB = nullptr;
    QPushButton *Ignore = nullptr;
    QPushButton *AbortB = nullptr;

    void RETRYBClick();
    void ABORTBClick();
    void IGNOREClick();
};

extern TERRFORM *ERRFORM;

// Mode 0: Retry / Abort; 1: Ignore allowed on a write; 5: Ignore allowed on a read.
// Returns 0 ignored write, 1 Retry, 3 Abort, 5 ignored read. Every error is logged.
// Inside a CommErrorOwner whose window has been hidden or destroyed, the window is not shown and
// the result is Abort.
int ShowCommError(const QString &msg, int mode);

// The window that the transactions made while one lives are for (a live window's read). A window
// closed while such a read waits shows nothing of it afterwards: once the window is hidden, a
// failure that would ask the user gives up as Abort does, without the error window. The innermost
// one counts. A read of a run that can end while the window stays shown gives its own test of
// whether it is still wanted.
class CommErrorOwner {
public:
    explicit CommErrorOwner(QWidget &window);
    explicit CommErrorOwner(std::function<bool()> gone);
    ~CommErrorOwner();
    CommErrorOwner(const CommErrorOwner &) = delete;
    CommErrorOwner &operator=(const CommErrorOwner &) = delete;
    // Whether the innermost owner's read is no longer wanted: its window hidden or destroyed.
    static bool WindowGone();

private:
    QPointer<QWidget> window_;
    std::function<bool()> gone_;
    CommErrorOwner *outer_;
};
