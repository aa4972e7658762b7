#include "shell/modelswitch.h"

#include "link/ctrlsel.h"
#include "model/ctltable.h"
#include "model/flashfile.h"
#include "model/vardrive.h"
#include "platform/messages.h"
#include "shell/filecmds.h"
#include "shell/menu2.h"

namespace {
bool FromFile(ModelSource s) {
    return s == ModelSource::Open || s == ModelSource::OpenBackup || s == ModelSource::OpenByName;
}
bool FromDrive(ModelSource s) {
    return s == ModelSource::ReadAll || s == ModelSource::ViewDrive || s == ModelSource::NetworkTree;
}
// The commands behind these sources load into program memory and ask about unsaved changes themselves.
bool AsksHere(ModelSource s) {
    return s == ModelSource::CompareToFile || s == ModelSource::ViewDrive || s == ModelSource::NetworkTree;
}
bool ClearsModified(ModelSource s) {
    return s != ModelSource::OpenBackup;
}
} // namespace

int FindFirmwarePosition(int F, bool firstMatch, bool transparentStandard) {
    int found = -1;
    for (int i = 1; i <= FirmwareCount; ++i) {
        if (!FirmwareList[i] || FirmwareList[i]->FirmwareNo != F)
            continue;
        found = i - 1;
        if (firstMatch)
            break;
    }
    // The transparent standard software has no entry of its own: it uses the standard set at position 1.
    if (found < 0 && F == 1 && transparentStandard && FirmwareCount >= 2)
        found = 1;
    return found;
}

int FindDriveSizePosition(int T) {
    int found = -1;
    for (int i = 1; i <= DriveSizeCount; ++i)
        if (DriveSizeList[i] && DriveSizeList[i]->DriveType == T)
            found = i - 1;
    return found;
}

bool SwitchDriveModel(int F, int T, ModelSource Source, bool AskToSave) {
    // Standard software. The options a file flips change only once the switch has succeeded.
    bool newStandard = OptStandardSoftware;
    bool newTransparent = OptTransparentSoftware;
    if (FromFile(Source) && F == 0) {
        newStandard = true;
        newTransparent = false;
    } else if (Source == ModelSource::OpenByName && F == 1) {
        newStandard = newTransparent = true;
    }
    if (FromDrive(Source) && OptStandardSoftware)
        F = OptTransparentSoftware ? 1 : 0;

    const int firmwarePos =
        FindFirmwarePosition(F, FromFile(Source) && F == 0, newStandard && newTransparent);
    if (firmwarePos < 0) {
        ShowWarning(QStringLiteral("Firmware Version NOT SUPPORTED by PROGRAM!"));
        return false;
    }
    const int sizePos = FindDriveSizePosition(T);
    if (sizePos < 0) {
        ShowWarning(QStringLiteral("DRIVE TYPE NOT SUPPORTED by PROGRAM!"));
        return false;
    }

    // The rebuild replaces program memory: unsaved changes are offered for saving first.
    if (AskToSave && AsksHere(Source) && !OfferToSaveChanges())
        return false;

    const int oldFirmwareNo = FirmwareNo, oldFirmwareIndex = FirmwareIndex;
    const int oldSizeIndex = DriveSizeIndex, oldType = DriveType;
    const int oldScannedFirmware = ScannedFirmwareIndex, oldScannedSize = ScannedDriveSizeIndex;

    FirmwareNo = Word(F);
    FirmwareIndex = firmwarePos;
    DriveSizeIndex = sizePos;
    DriveType = T;
    ScannedFirmwareIndex = firmwarePos;
    ScannedDriveSizeIndex = sizePos;
    if (ClearsModified(Source))
        ProgramModified = false;

    RebuildDriveTables(true);
    if (Source == ModelSource::NetworkTree && MainForm)
        MainForm->UpdateStatusBar();

    if (!ApplySelectedFlashFile()) {
        // Never leave a selection that names a firmware whose tables did not load.
        FirmwareNo = Word(oldFirmwareNo);
        FirmwareIndex = oldFirmwareIndex;
        DriveSizeIndex = oldSizeIndex;
        DriveType = oldType;
        ScannedFirmwareIndex = oldScannedFirmware;
        ScannedDriveSizeIndex = oldScannedSize;
        if (ClearsModified(Source))
            ProgramModified = false;
        RebuildDriveTablesForSelection();
        return false;
    }
    OptStandardSoftware = newStandard;
    OptTransparentSoftware = newTransparent;
    return true;
}
