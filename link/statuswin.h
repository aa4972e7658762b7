#pragma once
// The transfer progress window: how far a parameter transfer has come, and its Abort.
#include "model/records.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

// Set on a window that takes input while a transfer runs (the keypad): the transfer window
// neither covers it nor takes a click on it for the user turning away from the transfer.
inline constexpr const char *TakesInputDuringTransferProperty = "k7TakesInputDuringTransfer";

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
    // Puts a bar position that is still waiting for its turn on the bar now.
    void ApplyPendingBar();
    // Esc and the window manager's close.
    void reject() override;
    // Centred over its owner at a show (`centre`), or where it is, unless that covers a shown
    // window that takes input during a transfer: then at the nearest place clear of them all.
    void Place(bool centre);

    // Tells "Data Transfer Aborted" once the transfer is over, if this window was closed.
    void TellAbortedByClose();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Another window of the program has the keyboard: once the change has settled, ask when the
    // user pressed a key or a button in it; the window manager handing it the keyboard (after a
    // box closed) is no turning away, and the keyboard comes back here. The keypad and prompts
    // are no turning away either.
    void CheckTurnedAway();
    // The user's presses in the program's other windows while this one is shown.
    class TurnWatch : public QObject {
    public:
        explicit TurnWatch(TStatusWin &win) : win_(win) {}
        bool eventFilter(QObject *watched, QEvent *event) override;

    private:
        TStatusWin &win_;
    };

    bool asking_ = false;
    bool checkQueued_ = false;
    bool abortedByClose_ = false;
    // The window the user last pressed in since this one was active.
    QPointer<QWidget> pressedIn_;
    TurnWatch turnWatch_{*this};
    // The bar repaints at once when its value changes; a transfer steps far faster than anybody
    // reads a bar, so it is moved at most every BarInterval ms.
    static constexpr int BarInterval = 50;
    QElapsedTimer barMoved_;
    QTimer barTimer_;
    int barPending_ = -1;
};

extern TStatusWin *StatusWin;

void ShowTransferStatus();
void HideTransferStatus();
// What a transmit clicked while a transfer has the line meets: the transfer window comes to the
// front and asks whether to abort, as for a click on another window; before the transfer has
// shown its window (its drive check), a beep.
void AnswerClickDuringTransfer();
