#pragma once
// The main window's side of the update check: the silent check at start-up, the blinking update
// panel of the status bar and the check the user asks for.
#include "platform/autoupgrader.h"

#include <QObject>
#include <QString>

class QLabel;
class QTimer;

class TUpdateCheck : public QObject {
    Q_OBJECT
public:
    // `panel` is the status bar's update panel, `flashTimer` the 500 ms timer that blinks it.
    TUpdateCheck(QLabel *panel, QTimer *flashTimer, QObject *parent = nullptr);

    TAutoUpgrader AutoUpgraderPro1;
    QLabel *STATUSPANEL4;
    QTimer *FlashTimer;
    // The running check was started by the user: only then are its messages shown.
    bool ManualUpdateCheck = false;

    // The information file's address: SETUP\PROGRAM\UPDATEINFO.
    void LoadSettings();
    // The start-up check, once its timer has stopped: check only, wait, then blink or hide.
    void CheckUpdateStartTimerTimer();
    void FlashTimerTimer();
    // The panel or Help > Check for updates.
    void STATUSPANEL4Click();
    void CheckforUpdatesClick();

    static const QString Checking;  // "Checking for updates..."
    static const QString Available; // "Update Available"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowAvailable();
    void ManualFinished(UpdateResult result);
};

// The one instance, made by the main window; nullptr before.
extern TUpdateCheck *UpdateCheck;
