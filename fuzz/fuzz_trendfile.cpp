// Trend files come from other installations and from disk: any bytes must read without a fault,
// counting samples and not, line by line and whole.
#include "fuzz/silent_messages.h"
#include "trend/trendfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    InitFuzzTarget();
    const QString path = WriteFuzzInput(QStringLiteral("input.K7O"), data, size);
    TrendFileReader reader;
    int count = 0;
    reader.ReadTrendFileHeader(path, 0, count);
    reader.ReadTrendFileHeader(path, 1, count);
    return 0;
}
