#pragma once
// The network scan: probes station addresses 1 .. ScanNodeCount of an RS422/RS485 network, records
// the drives that answer in NetworkNodes and fills the main window's network tree.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class LineTurn;
class LinkScheduler;
class QLabel;
class QLCDNumber;
class QProgressBar;
class QPushButton;
class QTimer;

// The main window's network tree, installed by the main window; each part may be left empty.
struct NetworkTreeHooks {
    std::function<void()> Reset; // empties the tree and puts the root back
    std::function<void(const QString &drive, const QStringList &children)> AddDrive;
    std::function<void()> ExpandRoot;
};
extern NetworkTreeHooks MainNetworkTree;

extern const QString NetworkRootText; // "DRIVE MASTER NETWORK"
// "012" for station 12.
QString NodeAddressText(int address);
// The line of a found drive: "012 K7: " and its rating text.
QString NodeDriveText(int address);
// The lines below a drive in the main window's tree; the firmware line is the last.
QStringList NodeChildTexts(int address);
// "012: Firmware Rev.#1.29"
QString NodeFirmwareText(int address);
// The station address in characters 6 to 8 of a live window's node item ("Node 007"); 0 when
// they hold no address 1..254.
int NodeItemAddress(const QString &item);

// Probes one station: its drive type, status and firmware, two attempts each, without an error window.
// The address, with ScanNodeStatus, ScanNodeFirmware and ScanNodeName set; -1 when nothing answered
// or the address is no station address (0, the broadcast, is never sent).
int IdentifyNetworkNode(LineTurn &turn, int Address);

class TNETWSCAN : public QDialog {
    Q_OBJECT
public:
    explicit TNETWSCAN(LineTurn &turn, QWidget *parent = nullptr);
    ~TNETWSCAN() override;

    QLCDNumber *NodeDisplay = nullptr; // address being probed
    QLabel *MaxNode = nullptr;         // ScanNodeCount
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *ScanText = nullptr;
    QPushButton *ESCCANCEL = nullptr;
    QTimer *Timer1 = nullptr; // one second after the window shows, runs the scan once

    void Timer1Timer();
    void ESCCANCELClick();
    void reject() override; // Esc presses Cancel

protected:
    void showEvent(QShowEvent *event) override;

private:
    LineTurn &turn_; // of the command that shows the window: the scan's probes go out in it
};

// Creates the scan window, shows it modally over `parent` and frees it.
void ShowNetworkScan(LineTurn &turn, QWidget *parent = nullptr);
// The scan command of the main window and of the live windows' menus: the scan, then the link is
// free for the next command.
void ScanNetworkCommand(LineTurn &turn, QWidget *parent = nullptr);
// The same clicked: it asks the scheduler for the line, and `then` follows the scan in the same
// turn. While another command has the line it is not run.
void ScanNetworkCommand(LinkScheduler &scheduler, QWidget *parent, std::function<void()> then = {});
