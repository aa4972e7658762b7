// Flash files are written by hand: any bytes must check and apply without a fault, and whatever a
// file made of the tables must save and read back.
#include "fuzz/silent_messages.h"
#include "model/ctltable.h"
#include "model/filedrive.h"
#include "model/flashfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    InitFuzzTarget();
    WriteFuzzInput(QStringLiteral("0131.K7F"), data, size);
    LoadFlashFile(QStringLiteral("0131.K7F"), ParamList, 0);
    FirmwareIndex = 7;
    if (LoadFlashFile(QStringLiteral("0131.K7F"), ParamList, 1)) {
        const QString saved = WriteFuzzInput(QStringLiteral("saved.K7T"), nullptr, 0);
        if (WriteDriveFile(ParamList, saved))
            ReadDriveFile(saved, ParamList, 1);
    }
    FirmwareIndex = 0;
    RebuildDriveTables(true);
    return 0;
}
