/*
 * Mounts a tmpfs of the given size over a fresh temporary folder and fills it with one filler
 * file, so that writes there fail for want of space. When the folder or the mount is missing, the
 * constructor leaves mounted_ false and the reason in why_, and the destructor then leaves the
 * folder alone. Place writes while room remains, before Fill; Free deletes the filler to give the
 * space back, and Entries leaves it out of the listing.
 */
#include "tests/support/full_disk.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
const char FillerName[] = ".filler";
}

FullDisk::FullDisk(int kilobytes) {
    if (!dir_.isValid()) {
        why_ = QStringLiteral("no temporary folder");
        return;
    }
    // With 256 this gives "size=256k,mode=0700": at most 256 KiB, and only the owner may enter.
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        why_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

FullDisk::~FullDisk() {
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

QString FullDisk::Path(const QString &name) const {
    return dir_.filePath(name);
}

bool FullDisk::Place(const QString &name, const QByteArray &bytes) {
    QFile file(Path(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

bool FullDisk::Fill(qint64 leaveBytes) {
    const QByteArray path = QFile::encodeName(Path(QString::fromLatin1(FillerName)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    struct statvfs vfs {};
    if (fstatvfs(fd, &vfs) != 0) {
        ::close(fd);
        return false;
    }
    // Free space is f_bavail blocks of f_frsize bytes: 10 free blocks of 4096 bytes, leaving 1000,
    // asks for 39960 bytes, written as nine full 4096-byte pieces and a last piece of 3096.
    qint64 take = qint64(vfs.f_bavail) * qint64(vfs.f_frsize) - leaveBytes;
    const QByteArray block(4096, 'F');
    while (take > 0) {
        const ssize_t n = ::write(fd, block.constData(), size_t(std::min<qint64>(take, block.size())));
        if (n <= 0)
            break;
        take -= n;
    }
    if (leaveBytes == 0) // the last bytes of the last page too
        while (::write(fd, "F", 1) == 1) {
        }
    ::close(fd);
    return true;
}

void FullDisk::Free() {
    QFile::remove(Path(QString::fromLatin1(FillerName)));
}

QStringList FullDisk::Entries() const {
    QStringList names = QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    names.removeAll(QString::fromLatin1(FillerName));
    return names;
}
