#pragma once
// A small tmpfs of the test's own, filled to the last byte, so that every write into it fails for
// want of space as on a full disk. Mounting needs root (as in CI); elsewhere Mounted() is false and
// the test skips.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class FullDisk {
public:
    explicit FullDisk(int kilobytes = 256);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool Mounted() const { return mounted_; }
    QString Why() const { return why_; }
    QString Path(const QString &name) const;
    // Writes `bytes` to `name` while there is room (the file a save is to replace).
    bool Place(const QString &name, const QByteArray &bytes);
    // Takes the rest of the space but `leaveBytes` (rounded down to whole pages by the file system).
    bool Fill(qint64 leaveBytes = 0);
    // Gives back the space that Fill took.
    void Free();
    // Names in the file system's top folder but the filler's.
    QStringList Entries() const;

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

#define SKIP_WITHOUT_FULL_DISK(disk)                                                                         \
    if (!(disk).Mounted())                                                                                   \
    GTEST_SKIP() << "no file system of our own to fill: " << (disk).Why().toStdString()
