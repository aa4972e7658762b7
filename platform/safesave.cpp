#include "platform/safesave.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A write that failed once fails from then on, as it did with QSaveFile: a writer that streams into
// Device() and goes on after an error cannot have a later write hide it.
class SafeSave::TempFile : public QFile {
public:
    bool Broken() const { return broken_; }
    QString Why() const { return why_; }

protected:
    qint64 writeData(const char *data, qint64 len) override {
        if (broken_)
            return -1;
        const qint64 n = QFile::writeData(data, len);
        if (n != len || error() != QFileDevice::NoError) {
            broken_ = true;
            why_ = errorString();
        }
        return n;
    }

private:
    bool broken_ = false;
    QString why_;
};

namespace {

constexpr QByteArrayView Marker = ".k7save-";
constexpr int RandomLetters = 6;

// ".", the target's name, the marker: what every copy of this target starts with. A name too long
// to be carried whole keeps its start and a digest of all of it, so the pattern still belongs to
// this one target.
QByteArray CopyPrefix(const QByteArray &name) {
    const int extra = 1 + int(Marker.size()) + RandomLetters;
    QByteArray stem = name;
    if (name.size() + extra > NAME_MAX) {
        const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(8);
        qsizetype keep = NAME_MAX - extra - 1 - digest.size();
        while (keep > 0 && (uchar(name[keep]) & 0xC0) == 0x80) // not inside a character
            --keep;
        stem = name.left(keep) + '~' + digest;
    }
    return '.' + stem + Marker.toByteArray();
}

bool IsCopyName(QByteArrayView name, const QByteArray &prefix) {
    if (name.size() != prefix.size() + RandomLetters || !name.startsWith(prefix))
        return false;
    for (const char c : name.sliced(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

QByteArray RandomLettersText() {
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray text(RandomLetters, Qt::Uninitialized);
    for (char &c : text)
        c = Letters[QRandomGenerator::global()->bounded(int(sizeof(Letters) - 1))];
    return text;
}

// Removes the copies of this target that killed saves left. A save holds its lock from the file's
// first moment on; the second of age covers the instant before it took it. Only plain files of
// this user, still under the name that was looked at.
void RemoveLeftoverCopies(const QByteArray &dir, const QByteArray &prefix) {
    DIR *folder = ::opendir(dir.constData());
    if (!folder)
        return;
    const int dirFd = ::dirfd(folder);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent *entry = ::readdir(folder)) {
        if (!IsCopyName(QByteArrayView(entry->d_name), prefix))
            continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat named {};
        const bool idle =
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() &&
            (now.tv_sec - st.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_mtim.tv_nsec) >=
                1000000000LL &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino;
        if (idle)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

} // namespace

SafeSave::SafeSave(const QString &fileName) : fileName_(fileName), file_(std::make_unique<TempFile>()) {}

SafeSave::~SafeSave() {
    if (file_->isOpen() && !done_)
        Drop();
}

QIODevice &SafeSave::Device() {
    return *file_;
}

bool SafeSave::IsOpen() const {
    return file_->isOpen();
}

void SafeSave::Fail(const QString &why) {
    if (!failed_)
        error_ = why.isEmpty() ? QStringLiteral("Write error") : why;
    failed_ = true;
}

// Removes the copy while it is still locked, so that no one takes it for a leftover of a dead save.
void SafeSave::Drop() {
    if (!tempPath_.isEmpty())
        ::unlink(tempPath_.constData());
    tempPath_.clear();
    file_->close();
}

bool SafeSave::Open() {
    failed_ = false;
    done_ = false;
    error_.clear();
    if (file_->isOpen()) {
        Fail(QString());
        return false;
    }
    QFileInfo existing(fileName_);
    if (existing.exists() && !existing.isWritable()) {
        Fail(QStringLiteral("Existing file %1 is not writable").arg(fileName_));
        return false;
    }
    if (existing.isDir()) {
        Fail(QStringLiteral("Filename refers to a directory"));
        return false;
    }
    // A link stays a link: the file it leads to is the one replaced, from beside itself.
    QString finalName = fileName_;
    if (existing.isSymLink()) {
        int depth = 128;
        while (--depth && existing.isSymLink())
            existing.setFile(existing.symLinkTarget());
        if (depth > 0)
            finalName = existing.filePath();
    }
    const QFileInfo replaced(finalName);
    finalPath_ = QFile::encodeName(finalName);
    const QByteArray dir = QFile::encodeName(replaced.path());
    const QByteArray prefix = CopyPrefix(QFile::encodeName(replaced.fileName()));
    RemoveLeftoverCopies(dir, prefix);

    // Until the old file's permissions are copied over, no one else may read the new one.
    struct stat target {};
    const bool exists = ::stat(finalPath_.constData(), &target) == 0;
    const unsigned mode = exists ? 0600 : 0666;
    copyPrefix_ = dir + '/' + prefix;
    // Nameless while it is written, where the file system can: a save killed then leaves nothing.
    // It gets its name only for the instant before the rename.
    int fd = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0 && ::access("/proc/self/fd", X_OK) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
        fd = CreateNamed(mode);
    if (fd < 0) {
        Fail(qt_error_string(errno));
        return false;
    }
    // Where the file system has no locks, the leftover cleaning cannot lock either and leaves it.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (exists)
        ::fchmod(fd, target.st_mode & 0777);
    if (!file_->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        Fail(file_->errorString());
        if (!tempPath_.isEmpty())
            ::unlink(tempPath_.constData());
        ::close(fd);
        tempPath_.clear();
        return false;
    }
    return true;
}

// A fresh name of the copy pattern for `fd`'s file, or (fd < 0) a new file under it; -1 with errno.
int SafeSave::CreateNamed(unsigned mode, int fd) {
    const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = copyPrefix_ + RandomLettersText();
        if (fd < 0) {
            const int made =
                ::open(tempPath_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                       mode_t(mode));
            if (made >= 0)
                return made;
        } else if (::linkat(AT_FDCWD, fdPath.constData(), AT_FDCWD, tempPath_.constData(),
                            AT_SYMLINK_FOLLOW) == 0) {
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    const int why = errno;
    tempPath_.clear();
    errno = why;
    return -1;
}

bool SafeSave::Write(QByteArrayView bytes) {
    if (failed_ || !file_->isOpen())
        return false;
    if (file_->write(bytes.data(), bytes.size()) != bytes.size())
        Fail(file_->Broken() ? file_->Why() : file_->errorString());
    return !failed_;
}

void SafeSave::Cancel() {
    Fail(QStringLiteral("Cancelled"));
}

bool SafeSave::Commit() {
    if (done_)
        return false;
    done_ = true;
    if (!file_->isOpen()) {
        Fail(file_->errorString());
        return false;
    }
    if (!failed_ && file_->Broken())
        Fail(file_->Why());
    // The last buffered bytes only reach the file here, and a write that the file system took only
    // in part leaves the rest in the buffer without an error: so the flush is checked, and the
    // file's size against what was written.
    if (!failed_ && (!file_->flush() || file_->error() != QFileDevice::NoError))
        Fail(file_->errorString());
    const int fd = file_->handle();
    if (!failed_) {
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || qint64(st.st_size) < file_->pos())
            Fail(QStringLiteral("No space left on device"));
    }
    // On the disk before it takes the old file's place, so that a crash leaves one or the other.
    if (!failed_ && ::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        Fail(qt_error_string(errno));
    if (!failed_ && tempPath_.isEmpty() && CreateNamed(0, fd) < 0)
        Fail(qt_error_string(errno));
    if (!failed_ && ::rename(tempPath_.constData(), finalPath_.constData()) != 0)
        Fail(qt_error_string(errno));
    if (failed_) {
        Drop();
        return false;
    }
    tempPath_.clear();
    file_->close();
    return true;
}

QString SafeSave::ErrorString() const {
    return error_;
}

bool SaveFileSafely(const QString &fileName, QByteArrayView bytes, QString *error) {
    SafeSave file(fileName);
    const bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (!ok && error)
        *error = file.ErrorString();
    return ok;
}
