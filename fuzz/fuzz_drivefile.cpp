// Drive program files come from users and other installations: any bytes must read without a
// fault, in both reading modes.
#include "fuzz/silent_messages.h"
#include "model/filedrive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    InitFuzzTarget();
    const QString path = WriteFuzzInput(QStringLiteral("input.K7T"), data, size);
    ReadDriveFile(path, ParamList, 0);
    ReadDriveFile(path, ParamList, 1);
    return 0;
}
