#pragma once
// Drive identification from the drive's own registers, and the Drive Selection window through
// which the program's drive model is chosen by hand or by a scan.
#include "link/registers.h"
#include "link/scheduler.h"
#include "model/records.h"

#include <QDialog>
#include <QPointer>

class LineTurn;
class LinkScheduler;
class QComboBox;
class QLabel;
class QPushButton;

// Older names of the identification registers of the map.
constexpr Word RegDriveTypeCode = RegDriveType;
constexpr Word RegFirmwareVersion = RegFirmware;

// ---- What the last identification found
extern int ScannedFirmwareNo;        // version x 100; -1 none; 0 when the standard software replaces it
extern int ScannedDriveType;         // -1 no answer; 0 not in the drive-size list
extern int ScannedControlMode;       // always 0
extern int ScannedFirmwareIndex;     // list positions of the found entries, counted from 0
extern int ScannedDriveSizeIndex;    //
extern bool DriveSelectionCancelled; // the Drive Selection was left without Accept

// RegFirmware of StationAddress after a pause of 5 ticks; -1 when the read failed.
int ReadFirmwareVersion(LineTurn &turn);
// RegDriveType: -1 when the read failed, 0 when no drive size has that code, else the code.
// `Quick` reads with two attempts (the network scan), else quietly with five.
int ReadDriveTypeCode(LineTurn &turn, bool Quick);
// Reads both and shows them in the drive recognition window (when the option asks for it).
void ShowDriveVersion(LineTurn &turn, int &Firmware, int &Type);
// Writes the header-only flash file of a firmware the program does not know. Never replaces a
// file of that name; false when it exists or cannot be written.
bool WriteFlashFile(int FirmwareNo);
// "01.31 Firmware" for 131.
QString FlashFirmwareName(int firmwareNo);
// The identification of the Drive Selection window, also when it does not exist.
bool ScanDriveProcedure(LineTurn &turn, int Mode);

class TCTRLMETH : public QDialog {
    Q_OBJECT
public:
    explicit TCTRLMETH(QWidget *parent = nullptr);
    ~TCTRLMETH() override;

    QLabel *Comment = nullptr;
    QComboBox *FLASHNO = nullptr;
    QComboBox *DriveTypeList = nullptr; // object name "DriveType"
    QPushButton *CtrlOK = nullptr;
    QPushButton *Cancel = nullptr;
    QPushButton *ScanDrive = nullptr;
    QPushButton *Help = nullptr;

    // Mode 0: the Scan Drive button, the lists show what was found. Mode 1: the transfers and the
    // main window's flows, the found positions go to ScannedFirmwareIndex and ScannedDriveSizeIndex.
    bool scandriveprocedure(LineTurn &turn, int Mode);
    // The last identification into the lists, and applied.
    void Transfer_ScanData_to_Table();
    // The lists' choice becomes the program's drive model; the tables are rebuilt when it changed.
    void Update_Control_Table_and_Default_settings();

    void FormShow();
    void CTRLOKClick();
    void CANCELClick();
    // True when the drive was identified and the lists show what was found.
    bool SCANDRIVEClick(LineTurn &turn);
    // The scan of the drive in `turn`, its lists and buttons following.
    bool ScanTheDrive(LineTurn &turn);
    // The Scan Drive button.
    void ScanDriveButtonClick();
    // Where a click that needs the line asks for it.
    void SetScheduler(LinkScheduler *scheduler) { scheduler_ = scheduler; }
    // Shown by a command that has the line, the window scans in that command's turn.
    LentTurn Lent;
    void HELPClick();

    // Fills both lists from the firmware and drive-size lists.
    void FillLists();
    int ShownFirmwarePosition() const { return shownFirmware_; }
    int ShownSizePosition() const { return shownSize_; }

public:
    // Esc and the window manager's close.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend bool ScanDriveProcedure(LineTurn &turn, int Mode);
    static bool Scan(LineTurn &turn, TCTRLMETH *window, int Mode);
    void EnableButtons(bool on);
    // The lists show the program's selection, and that becomes the shown choice.
    void ShowSelection();

    int shownFirmware_ = 0;
    int shownSize_ = 0;
    int shownControlMode_ = 0;
    Word shownFirmwareNo_ = 0;
    QPointer<LinkScheduler> scheduler_;
};

extern TCTRLMETH *CTRLMETH;
