#pragma once
// What the main window's drive commands share: the busy guard, the status bar's panels and the
// messages that more than one command shows.
#include <QLabel>
#include <QString>

// True while a transfer or an identification runs; the commands then return at once.
bool IsTransferBusy();

// The network prelude's question when the network has not been scanned.
extern const QString NetworkNotScannedQuestion;
extern const QString GoOnlineQuestion;      // "You are currently OFFLINE!, would you like to go ONLINE?"
extern const QString OfflineCompareMessage; // the compare commands while offline
extern const QString FirmwareUseDriveSetupWarning;
extern const QString FirmwareProceedQuestion;

// A status bar panel: a sunken text that runs a command when clicked.
class TStatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit TStatusPanel(const QString &name, const QString &hint, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
