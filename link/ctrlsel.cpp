/*
 * Identifies the connected drive by reading its firmware and drive-type registers and looking both
 * up in the firmware and drive-size lists. It also runs the Drive Selection dialog.
 * TCTRLMETH::Scan does the lookup for the dialog's Scan Drive button and for ScanDriveProcedure,
 * which uses the global CTRLMETH window and works even when that is null; results go into the
 * Scanned globals. ShowSelection records the selection on screen in the shown fields:
 * Update_Control_Table_and_Default_settings compares against them to skip a rebuild, and Cancel
 * restores them. The lists use slots counted from 1, while combo positions count from 0, so
 * position = slot - 1 throughout.
 */
#include "link/ctrlsel.h"

#include "link/linkhooks.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/winv.h"
#include "model/ctltable.h"
#include "model/drivesize.h"
#include "model/filedrive.h"
#include "model/flashfile.h"
#include "model/vardrive.h"
#include "platform/fatal.h"
#include "platform/messages.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

int ScannedFirmwareNo = -1;
int ScannedDriveType = -1;
int ScannedControlMode = 0;
int ScannedFirmwareIndex = 0;
int ScannedDriveSizeIndex = 0;
bool DriveSelectionCancelled = false;
TCTRLMETH *CTRLMETH = nullptr;

namespace {
// The identification reads mark the link busy while they run, nested in a transfer or not.
using BusyWhile = LineTurn::Transfer;

// Searches slots 1 up to the smaller of DriveSizeCount and MaxDriveSizes, skipping empty slots;
// slot 0 is never looked at.
bool DriveSizeKnown(int code) {
    for (int i = 1; i <= DriveSizeCount && i <= MaxDriveSizes; ++i)
        if (DriveSizeList[static_cast<std::size_t>(i)] &&
            DriveSizeList[static_cast<std::size_t>(i)]->DriveType == code)
            return true;
    return false;
}

// Reads the number as hundredths with two decimals: 131 gives "1.31", 5 gives "0.05".
QString VersionText(int firmwareNo) {
    return QString::number(firmwareNo / 100.0, 'f', 2);
}
} // namespace

// ---- Identification

int ReadFirmwareVersion(LineTurn &turn) {
    // The busy guard lives until return, so it covers both the pause and the read.
    BusyWhile busy(turn);
    DelayTicks(5);
    Word value = 0;
    if (!turn.ReadRegister(RegFirmware, value))
        return -1;
    return value;
}

int ReadDriveTypeCode(LineTurn &turn, bool Quick) {
    BusyWhile busy(turn);
    Word value = 0;
    const bool ok =
        Quick ? turn.ReadRegisterQuick(RegDriveType, value) : turn.ReadRegisterQuiet(RegDriveType, value);
    // A failed read gives -1. A code read correctly but absent from the drive-size list gives 0,
    // so callers can tell "no answer" from "unknown model".
    const int result = !ok ? -1 : DriveSizeKnown(value) ? int(value) : 0;
    // Here the 5-tick pause comes after the read, whereas ReadFirmwareVersion pauses before it.
    DelayTicks(5);
    return result;
}

void ShowDriveVersion(LineTurn &turn, int &Firmware, int &Type) {
    Firmware = ReadFirmwareVersion(turn);
    // On either failure both outputs become -1 together, so a caller may test either one.
    if (Firmware < 0) {
        Firmware = Type = -1;
        return;
    }
    // The recognition window is optional. Without it, its labels are skipped but the type is still
    // read.
    if (WinV)
        WinV->FVLABEL->setText(VersionText(Firmware));
    Type = ReadDriveTypeCode(turn, false);
    if (Type < 0) {
        Firmware = Type = -1;
        return;
    }
    if (!WinV)
        return;
    WinV->DTLABEL->setText(DriveTypeToText(Type));
    // The dialog goes through Messages(), so a non-interactive message implementation such as the
    // fuzzing one returns at once instead of blocking.
    if (OptScanInfoDialog)
        Messages().RunDialog(*WinV, QStringLiteral("WinV"),
                             QStringLiteral("Model: ") + WinV->DTLABEL->text() +
                                 QStringLiteral(", Software Version: ") + WinV->FVLABEL->text());
}

QString FlashFirmwareName(int firmwareNo) {
    // Pads by magnitude before VersionText. For example, 1234 gets no prefix and gives "12.34
    // Firmware".
    const QString prefix = firmwareNo < 10     ? QStringLiteral("000")
                           : firmwareNo < 100  ? QStringLiteral("00")
                           : firmwareNo < 1000 ? QStringLiteral("0")
                                               : QString();
    return prefix + VersionText(firmwareNo) + QStringLiteral(" Firmware");
}

bool WriteFlashFile(int FirmwareNo) {
    const QString name = FlashFileName(FirmwareNo);
    // A file of that name found by FindProgramFile anywhere it looks blocks the write; the refusal
    // is logged rather than reported to the user.
    const QString existing = FindProgramFile(name);
    if (!existing.isEmpty()) {
        AddToEventLog(QStringLiteral("Flash file not written, it exists already: ") + existing);
        return false;
    }
    // The program folder, or the per-user data folder where the program folder is not writable.
    QString folder = ProgramDir;
    const QFileInfo programDir(ProgramDir);
    // Falls back to UserDataDir when ProgramDir is unset, is not a directory, or is not writable.
    // The fallback folder is created if needed.
    if (ProgramDir.isEmpty() || !programDir.isDir() || !programDir.isWritable()) {
        folder = UserDataDir;
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            CheckIOResult(1);
            return false;
        }
    }
    const QString path = QDir(folder).filePath(name);
    // DataTextFile is a shared text writer; Rewrite opens `path` anew for writing.
    if (!DataTextFile.Rewrite(path)) {
        CheckIOResult(1);
        return false;
    }
    // The flash number is zero-padded to four digits (131 becomes "0131"), and the date uses the
    // system locale's short format.
    const QStringList lines{
        QStringLiteral("[FLASH FILE INFORMATION]"),
        QString(),
        QStringLiteral("FILE TYPE  : K7 FILE 1.21.00"),
        QStringLiteral("DATE       : ") +
            QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat),
        QString(),
        QStringLiteral("[FLASH NO.]"),
        QString(),
        QStringLiteral("%1").arg(FirmwareNo, 4, 10, QLatin1Char('0')),
        QString(),
        QStringLiteral("[FLASH NAME]"),
        QString(),
        QStringLiteral("Special software file"),
        QString(),
    };
    bool ok = true;
    for (const QString &line : lines)
        ok = DataTextFile.WriteLine(line) && ok;
    if (!ok) {
        // On a failed write the partial file is discarded rather than closed.
        DataTextFile.Discard();
        CheckIOResult(1);
        return false;
    }
    if (!DataTextFile.Close()) {
        CheckIOResult(1);
        return false;
    }
    return true;
}

bool ScanDriveProcedure(LineTurn &turn, int Mode) {
    // CTRLMETH may be null here; Scan then touches no widgets and only fills the Scanned globals.
    return TCTRLMETH::Scan(turn, CTRLMETH, Mode);
}

bool TCTRLMETH::scandriveprocedure(LineTurn &turn, int Mode) {
    return Scan(turn, this, Mode);
}

// Buttons stay disabled for the whole scan, and every failing exit goes through `fail`, which
// enables them again. The Scanned globals are reset first, so a failure leaves them at -1, -1 and
// 0.
bool TCTRLMETH::Scan(LineTurn &turn, TCTRLMETH *w, int Mode) {
    if (w)
        w->EnableButtons(false);
    const auto fail = [w] {
        if (w)
            w->EnableButtons(true);
        return false;
    };
    ScannedFirmwareNo = -1;
    ScannedDriveType = -1;
    ScannedControlMode = 0;
    ShowDriveVersion(turn, ScannedFirmwareNo, ScannedDriveType);
    if (ScannedFirmwareNo < 0 || ScannedDriveType < 0)
        return fail();

    // With the standard-software option, the drive's version is not looked up at all, and the
    // first firmware position is taken.
    if (OptStandardSoftware) {
        // Whatever the drive runs counts as the standard software.
        ScannedFirmwareNo = 0;
        if (w)
            w->FLASHNO->setCurrentIndex(0);
        ScannedFirmwareIndex = 0;
    } else {
        int found = -1;
        // The first matching slot wins. For example, a match in slot 3 gives found = 2.
        for (int i = 1; i <= FirmwareCount && i <= MaxFirmware; ++i)
            if (FirmwareList[static_cast<std::size_t>(i)] &&
                FirmwareList[static_cast<std::size_t>(i)]->FirmwareNo == ScannedFirmwareNo) {
                found = i - 1;
                break;
            }
        if (found >= 0) {
            ScannedFirmwareIndex = found;
            if (Mode == 0 && w)
                w->FLASHNO->setCurrentIndex(found);
        } else {
            // Any answer but Yes, including the silent No from a non-interactive message
            // implementation, ends the scan as a failure.
            if (MessageDlg(QStringLiteral("Firmware Version not supported by program!, Create flash file?"),
                           MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
                return fail();
            // The capacity check comes before writing the file, so a full list never leaves a new
            // flash file behind.
            if (FirmwareCount >= MaxFirmware) {
                ShowError(QStringLiteral("Maximum number of firmware versions exceeded!"));
                return fail();
            }
            if (!WriteFlashFile(ScannedFirmwareNo)) {
                ShowWarning(QStringLiteral("Unable to make flash file!"));
                return fail();
            }
            // The new entry goes into the slot after the last. FillLists then reloads the combo,
            // and FirmwareCount - 1 is taken as the new entry's position.
            DefineFirmware(static_cast<Word>(FirmwareCount + 1), static_cast<Word>(ScannedFirmwareNo),
                           FlashFirmwareName(ScannedFirmwareNo));
            if (w) {
                w->FillLists();
                w->FLASHNO->setCurrentIndex(FirmwareCount - 1);
            }
            // The selection names the new firmware; its tables are those of the standard set.
            FirmwareIndex = FirmwareCount - 1;
            FirmwareNo = static_cast<Word>(ScannedFirmwareNo);
            ShowWarning(
                QStringLiteral("Flash file created!") + QLatin1Char('\r') +
                QStringLiteral("NOTICE : Program only supports standard parameter settings of the special "
                               "software file!") +
                QLatin1Char('\r') + QStringLiteral("Contact us for a customized Flash File."));
            // Only mode 1 records the new position in ScannedFirmwareIndex; in mode 0 the combo
            // holds it.
            if (Mode == 1)
                ScannedFirmwareIndex = FirmwareCount - 1;
        }
    }

    int size = -1;
    // Unlike the firmware search there is no break. For example, matches in slots 2 and 5 give
    // size = 4.
    for (int i = 1; i <= DriveSizeCount && i <= MaxDriveSizes; ++i)
        if (DriveSizeList[static_cast<std::size_t>(i)] &&
            DriveSizeList[static_cast<std::size_t>(i)]->DriveType == ScannedDriveType)
            size = i - 1; // the last match counts
    // An unknown type code read as 0 arrives here too, and matches only if some drive size has
    // code 0.
    if (size < 0) {
        ShowWarning(QStringLiteral("DRIVE MODEL NOT SUPPORTED by PROGRAM!"));
        return fail();
    }
    // Mode 0 shows the result in the list. Mode 1 only stores the position and leaves the combo
    // unchanged.
    if (Mode == 0) {
        if (w)
            w->DriveTypeList->setCurrentIndex(size);
    } else {
        ScannedDriveSizeIndex = size;
    }
    if (w)
        w->EnableButtons(true);
    return true;
}

// ---- The window

TCTRLMETH::TCTRLMETH(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CTRLMETH"));
    setWindowTitle(QStringLiteral("Drive Selection"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    Comment =
        new QLabel(QStringLiteral("Select Drive Rating and Firmware Version then press Accept, or Click Scan "
                                  "Drive to perform automatic drive scan."),
                   this);
    Comment->setObjectName(QStringLiteral("Comment"));
    Comment->setWordWrap(true);
    FLASHNO = new QComboBox(this);
    FLASHNO->setObjectName(QStringLiteral("FLASHNO"));
    FLASHNO->setToolTip(QStringLiteral("Select internal software"));
    DriveTypeList = new QComboBox(this);
    DriveTypeList->setObjectName(QStringLiteral("DriveType"));
    DriveTypeList->setToolTip(QStringLiteral("Select drive rating"));
    auto *firmwareLabel = new QLabel(QStringLiteral("Firmware Version"), this);
    firmwareLabel->setBuddy(FLASHNO);
    auto *ratingLabel = new QLabel(QStringLiteral("Drive Rating"), this);
    ratingLabel->setBuddy(DriveTypeList);

    CtrlOK = new QPushButton(QStringLiteral("&Accept"), this);
    CtrlOK->setObjectName(QStringLiteral("CtrlOK"));
    CtrlOK->setToolTip(QStringLiteral("Accept drive setup"));
    Cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setToolTip(QStringLiteral("Discard changes"));
    ScanDrive = new QPushButton(QStringLiteral("&Scan Drive"), this);
    ScanDrive->setObjectName(QStringLiteral("ScanDrive"));
    ScanDrive->setToolTip(QStringLiteral("Scan drive..."));
    Help = new QPushButton(QStringLiteral("&help"), this);
    Help->setObjectName(QStringLiteral("Help"));
    // With auto-default off, focusing a button does not make it the default, so Enter does not
    // trigger whichever button last had focus.
    for (QPushButton *b : {CtrlOK, Cancel, ScanDrive, Help})
        b->setAutoDefault(false);
    connect(CtrlOK, &QPushButton::clicked, this, &TCTRLMETH::CTRLOKClick);
    connect(Cancel, &QPushButton::clicked, this, &TCTRLMETH::CANCELClick);
    connect(ScanDrive, &QPushButton::clicked, this, &TCTRLMETH::ScanDriveButtonClick);
    connect(Help, &QPushButton::clicked, this, &TCTRLMETH::HELPClick);

    auto *lists = new QGridLayout;
    lists->addWidget(firmwareLabel, 0, 0);
    lists->addWidget(ratingLabel, 0, 1);
    lists->addWidget(FLASHNO, 1, 0);
    lists->addWidget(DriveTypeList, 1, 1);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Help);
    buttons->addStretch();
    buttons->addWidget(ScanDrive);
    buttons->addWidget(Cancel);
    buttons->addWidget(CtrlOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Comment);
    layout->addSpacing(6);
    layout->addLayout(lists);
    layout->addStretch();
    layout->addLayout(buttons);

    setTabOrder(FLASHNO, DriveTypeList);
    setTabOrder(DriveTypeList, Help);
    setTabOrder(Help, ScanDrive);
    setTabOrder(ScanDrive, Cancel);
    setTabOrder(Cancel, CtrlOK);

    // The lists are filled from the global tables before the emptiness checks, and an empty table
    // is fatal.
    FillLists();
    if (FirmwareCount < 1)
        FatalError(QStringLiteral("No Firmware Version Available!"));
    if (DriveSizeCount < 1)
        FatalError(QStringLiteral("No Drive Models Available!"));
    FLASHNO->setCurrentIndex(0);
    DriveTypeList->setCurrentIndex(0);
    // Construction also resets the program's FirmwareIndex to the first entry.
    FirmwareIndex = 0;
    setFixedSize(sizeHint().expandedTo(QSize(520, 170))); // a dialog border: not resizable
    ScaleForm(this, 96);
    // The last window constructed becomes the global one. The destructor clears CTRLMETH only if
    // it still points here, so a newer window is not unregistered.
    CTRLMETH = this;
}

TCTRLMETH::~TCTRLMETH() {
    if (CTRLMETH == this)
        CTRLMETH = nullptr;
}

// Keeps the previous positions and clamps them into the new ranges. For example, position 5 with 3
// entries becomes 2, and -1 becomes 0; an empty list ends at -1.
void TCTRLMETH::FillLists() {
    const int firmware = FLASHNO->currentIndex();
    const int size = DriveTypeList->currentIndex();
    FLASHNO->clear();
    for (int i = 1; i <= FirmwareCount && i <= MaxFirmware; ++i)
        FLASHNO->addItem(FirmwareList[static_cast<std::size_t>(i)]
                             ? FirmwareList[static_cast<std::size_t>(i)]->Name
                             : QString());
    DriveTypeList->clear();
    for (int i = 1; i <= DriveSizeCount && i <= MaxDriveSizes; ++i)
        DriveTypeList->addItem(DriveSizeList[static_cast<std::size_t>(i)]
                                   ? DriveSizeList[static_cast<std::size_t>(i)]->Text
                                   : QString());
    FLASHNO->setCurrentIndex(qMin(qMax(firmware, 0), FLASHNO->count() - 1));
    DriveTypeList->setCurrentIndex(qMin(qMax(size, 0), DriveTypeList->count() - 1));
}

void TCTRLMETH::EnableButtons(bool on) {
    CtrlOK->setEnabled(on);
    Cancel->setEnabled(on);
    ScanDrive->setEnabled(on);
}

void TCTRLMETH::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only shows made by the program reset the dialog. Spontaneous shows from the window system,
    // such as a restore, leave the lists alone.
    if (!event->spontaneous())
        FormShow();
}

void TCTRLMETH::ShowSelection() {
    // Refills only when the entry counts differ from the globals. The shown positions are then
    // read back from the combos, not copied from the globals.
    if (FLASHNO->count() != FirmwareCount || DriveTypeList->count() != DriveSizeCount)
        FillLists();
    FLASHNO->setCurrentIndex(FirmwareIndex);
    DriveTypeList->setCurrentIndex(DriveSizeIndex);
    shownFirmware_ = FLASHNO->currentIndex();
    shownSize_ = DriveTypeList->currentIndex();
    shownControlMode_ = ControlMode;
    shownFirmwareNo_ = FirmwareNo;
}

void TCTRLMETH::FormShow() {
    // Cancelled stays true until Accept clears it, so every other way out counts as cancelled.
    DriveSelectionCancelled = true;
    ShowSelection();
    FLASHNO->setMaxVisibleItems(qMin(FLASHNO->count(), 8));
    DriveTypeList->setMaxVisibleItems(qMin(DriveTypeList->count(), 12));
    if (OptStandardSoftware) {
        FLASHNO->setEnabled(false);
        // The firmware list is locked; with the transparent option and at least two entries, the
        // second one is shown.
        FLASHNO->setCurrentIndex(OptTransparentSoftware && FLASHNO->count() > 1 ? 1 : 0);
    } else {
        FLASHNO->setEnabled(true);
    }
    Help->setEnabled(HelpAvailable());
}

void TCTRLMETH::Transfer_ScanData_to_Table() {
    // What the lists show may lag behind a model switch made elsewhere; compare with the program's
    // own selection.
    ShowSelection();
    // Uses the positions recorded by a mode 1 scan.
    DriveTypeList->setCurrentIndex(ScannedDriveSizeIndex);
    FLASHNO->setCurrentIndex(ScannedFirmwareIndex);
    Update_Control_Table_and_Default_settings();
}

void TCTRLMETH::Update_Control_Table_and_Default_settings() {
    DriveSizeIndex = DriveTypeList->currentIndex();
    FirmwareIndex = FLASHNO->currentIndex();
    // Nothing changed means no table rebuild. shownFirmwareNo_ is not part of this comparison.
    if (DriveSizeIndex == shownSize_ && FirmwareIndex == shownFirmware_ && ControlMode == shownControlMode_)
        return;
    // Positions are bounds-checked before being turned into slots (position + 1).
    if (DriveSizeIndex >= 0 && DriveSizeIndex < DriveSizeCount)
        ::DriveType = DriveSizeList[static_cast<std::size_t>(DriveSizeIndex + 1)]->DriveType;
    if (FirmwareIndex >= 0 && FirmwareIndex < FirmwareCount)
        FirmwareNo = static_cast<Word>(FirmwareList[static_cast<std::size_t>(FirmwareIndex + 1)]->FirmwareNo);
    // If the rebuild reports failure, the firmware list is set to FirmwareIndex as it stands after
    // the rebuild call.
    if (!RebuildDriveTablesForSelection())
        FLASHNO->setCurrentIndex(FirmwareIndex);
    // The model now in force is what the lists show.
    shownFirmware_ = FLASHNO->currentIndex();
    shownSize_ = DriveTypeList->currentIndex();
    shownControlMode_ = ControlMode;
    shownFirmwareNo_ = FirmwareNo;
}

void TCTRLMETH::CTRLOKClick() {
    DriveSelectionCancelled = false;
    const int firmware = FLASHNO->currentIndex();
    const int size = DriveTypeList->currentIndex();
    // With the selection unchanged, Update still runs, because ControlMode may differ; there is no
    // prompt.
    if (firmware == shownFirmware_ && size == shownSize_) {
        Update_Control_Table_and_Default_settings();
        done(QDialog::Accepted);
        return;
    }
    AddToEventLog(QStringLiteral("Drive setup changed to: ") + DriveTypeList->currentText() +
                  QStringLiteral(", Software: ") + FLASHNO->currentText());
    // Answering No keeps the window open with the changed lists still showing.
    if (MessageDlg(
            QStringLiteral("DRIVE SETUP HAS BEEN CHANGED, PROGRAM WILL NOW CHANGE PARAMETERS TO DEFAULT "
                           "SETTINGS! PROCEED?"),
            MsgKind::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    Update_Control_Table_and_Default_settings();
    done(QDialog::Accepted);
}

void TCTRLMETH::CANCELClick() {
    DriveSelectionCancelled = true;
    // Restores the lists and all the program globals from what ShowSelection or the last applied
    // update recorded.
    FLASHNO->setCurrentIndex(shownFirmware_);
    DriveTypeList->setCurrentIndex(shownSize_);
    FirmwareIndex = shownFirmware_;
    DriveSizeIndex = shownSize_;
    ControlMode = shownControlMode_;
    // A flash file created by a scan meanwhile named its firmware in the selection.
    FirmwareNo = shownFirmwareNo_;
    done(QDialog::Rejected);
}

void TCTRLMETH::reject() {
    // Esc and the window close go through the same restoration as the Cancel button.
    CANCELClick();
}

void TCTRLMETH::ScanDriveButtonClick() {
    // Shown by a command that has the line, the window scans in that command's turn; shown
    // without one, the click asks the scheduler for the line as every other click does.
    if (scheduler_)
        scheduler_->RunInTurn(this, Lent, StationAddress, [this](LineTurn &turn) { SCANDRIVEClick(turn); });
    else if (LineTurn *turn = Lent.Get())
        SCANDRIVEClick(*turn);
}

bool TCTRLMETH::SCANDRIVEClick(LineTurn &turn) {
    if (!CommOnline) {
        if (MessageDlg(QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?"),
                       MsgKind::Confirmation, MsgButtons::YesNo) != MsgResult::Yes)
            return false;
        RunSerialSetupCommand();
        // The setup just accepted names the drive's address: the scan goes there.
        LineTurn drive = turn.ForNode(StationAddress);
        return ScanTheDrive(drive);
    }
    return ScanTheDrive(turn);
}

bool TCTRLMETH::ScanTheDrive(LineTurn &turn) {
    // Used without the window on screen (the automatic drive scan), the lists first show the
    // program's selection.
    const bool hidden = !isVisible();
    if (hidden)
        ShowSelection();
    // Both lists are disabled along with the buttons, so the selection cannot change during the
    // scan.
    for (QWidget *w :
         std::initializer_list<QWidget *>{CtrlOK, Cancel, ScanDrive, Help, FLASHNO, DriveTypeList})
        w->setEnabled(false);
    // Mode 0, so a successful scan moves the combos to what was found.
    const bool found = scandriveprocedure(turn, 0);
    // A scan that failed half-way may have moved one list; unseen, it must not stay for an accept.
    if (!found && hidden)
        ShowSelection();
    for (QWidget *w : std::initializer_list<QWidget *>{CtrlOK, Cancel, ScanDrive, DriveTypeList})
        w->setEnabled(true);
    // Help and FLASHNO are re-enabled by the same conditions FormShow applies.
    Help->setEnabled(HelpAvailable());
    FLASHNO->setEnabled(!OptStandardSoftware);
    return found;
}

void TCTRLMETH::HELPClick() {
    GetHelp(QStringLiteral("Selecting_drive_type"));
}
