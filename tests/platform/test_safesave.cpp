// Replacing a file when the file system has no room left for the new one.
#include "platform/safesave.h"
#include "tests/support/full_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(SafeSaveTest, NoRoomLeavesTheOldFileAndFails) {
    // Sizes inside the write buffer, just past it, and far past it; a disk with no page left and
    // one with two pages, where a small file fits and of a larger one the first part fits and the
    // rest does not.
    for (const qint64 leave : {qint64(0), qint64(8192)})
        for (const int size : {10, 4096, 16384, 17000, 100000}) {
            const bool fits = size <= leave;
            FullDisk disk;
            SKIP_WITHOUT_FULL_DISK(disk);
            const QString target = disk.Path(QStringLiteral("file"));
            ASSERT_TRUE(disk.Place(QStringLiteral("file"), "old"));
            ASSERT_TRUE(disk.Fill(leave));
            QString error;
            EXPECT_EQ(SaveFileSafely(target, QByteArray(size, 'x'), &error), fits)
                << size << " leave " << leave;
            EXPECT_EQ(error.isEmpty(), fits);
            EXPECT_EQ(ReadAll(target), fits ? QByteArray(size, 'x') : QByteArray("old"))
                << size << " leave " << leave;
            EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("file")});
            if (fits)
                continue;

            // The same through a device that a writer streams into in small pieces.
            SafeSave stream(target);
            ASSERT_TRUE(stream.Open());
            for (int i = 0; i < size; i += 100)
                stream.Device().write(QByteArray(std::min(100, size - i), 'y'));
            EXPECT_FALSE(stream.Commit()) << size << " leave " << leave;
            EXPECT_EQ(ReadAll(target), "old");
            EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("file")});
        }
}

TEST(SafeSaveTest, CompleteWriteReplacesAndCancelKeeps) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(SaveFileSafely(target, "first"));
    EXPECT_EQ(ReadAll(target), "first");
    {
        SafeSave save(target);
        ASSERT_TRUE(save.Open());
        ASSERT_TRUE(save.Write("second"));
        save.Cancel();
        EXPECT_FALSE(save.Commit());
    }
    {
        SafeSave dropped(target);
        ASSERT_TRUE(dropped.Open());
        dropped.Write("third"); // never committed
    }
    EXPECT_EQ(ReadAll(target), "first");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file")});
}
