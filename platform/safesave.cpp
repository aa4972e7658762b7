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
// A write that failed once fails from then on, as it did with QSaveFile: a writer that streams into
// Device() and goes on after an error cannot have a later write hide it.
class SafeSave::TempFile : public QFile {
public:
    bool Broken() const { return broken_; }
    QString Why() const { return why_; }
    // What made the last write or flush fail. A write that the file system took only in part
    // carries no error of its own; it means there was no room for the rest.
    QString Reason(int savedErrno) const {
        if (error() != QFileDevice::NoError && errorString() != QFile().errorString())
            return errorString();
        return qt_error_string(savedErrno != 0 ? savedErrno : ENOSPC);
    }

protected:
    qint64 writeData(const char *data, qint64 len) override {
        if (broken_)
            return -1;
        errno = 0;
        const qint64 n = QFile::writeData(data, len);
        if (n != len || error() != QFileDevice::NoError) {
            broken_ = true;
            why_ = Reason(errno);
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

// A save takes the folder's lock shared for the instant between its copy's creation and the copy's
// own lock; the clean-up takes it alone. So a copy that the clean-up can lock while it holds the
// folder is no live save's: its save died or let it go. Where the folder or the file cannot be
// locked, nothing proves a copy idle and it stays. The locks are never waited for: a save that
// finds the folder's lock taken goes on without it, and one whose copy was locked or removed
// before it could lock it (by a program that takes no folder lock) makes another copy.
class FolderLock {
public:
    FolderLock(int dirFd, int how) : held_(::flock(dirFd, how | LOCK_NB) == 0), fd_(dirFd) {}
    ~FolderLock() {
        if (held_)
            ::flock(fd_, LOCK_UN);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool Held() const { return held_; }

private:
    bool held_;
    int fd_;
};

// Removes the copies of this target that killed saves left: plain files of this user with no other
// link, still under the name that was looked at, that no save holds. The second of age keeps the
// copies of a program that takes no folder lock, where the file system's times are fine enough.
// Whether another program holds a lock of the file: flock, or a record lock (fcntl) that takes
// no notice of flock.
bool LockedElsewhere(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return true;
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
#ifdef F_OFD_GETLK
    const int query = F_OFD_GETLK;
#else
    const int query = F_GETLK;
#endif
    return ::fcntl(fd, query, &record) != 0 || record.l_type != F_UNLCK;
}

void RemoveLeftoverCopies(DIR *folder, const QByteArray &prefix) {
    const int dirFd = ::dirfd(folder);
    const FolderLock alone(dirFd, LOCK_EX);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent *entry = alone.Held() ? ::readdir(folder) : nullptr) {
        if (!IsCopyName(QByteArrayView(entry->d_name), prefix))
            continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat named {};
        const bool idle =
            !LockedElsewhere(fd) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
            st.st_uid == ::geteuid() &&
            (now.tv_sec - st.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_mtim.tv_nsec) >=
                1000000000LL &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino;
        if (idle)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
}

// Removes the copies of this target that killed saves left: plain files of this user with no other
// link, still under the name that was looked at, that no save holds. The second of age keeps the
// copies of a program that takes no folder lock, where the file system's times are fine enough.
// The folder's lock goes with its descriptor, before the folder is closed.
void RemoveLeftoverCopies(const QByteArray &dir, const QByteArray &prefix) {
    DIR *folder = ::opendir(dir.constData());
    if (!folder)
        return;
    RemoveLeftoverCopies(folder, prefix);
    ::closedir(folder);
}

bool SameFile(int fd, const QByteArray &path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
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
    // Only a file that is there and refuses this user counts as not writable: a name that another
    // program's rename leaves empty for a moment does not.
    QFileInfo existing(fileName_);
    if (::access(QFile::encodeName(fileName_).constData(), W_OK) != 0 && errno == EACCES &&
        !existing.isDir()) {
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
    const unsigned mode = mode_ >= 0 ? unsigned(mode_) : exists ? 0600 : 0666;
    dir_ = dir;
    copyPrefix_ = dir + '/' + prefix;
    // Nameless while it is written, where the file system can: a save killed then leaves nothing.
    // It gets its name only for the instant before the rename.
    int fd = trial_.named ? -1 : ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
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
    // A copy without a name is no one else's to lock; a named one is locked already. Where the file
    // system has no locks, the clean-up cannot lock either and leaves the copy.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (mode_ >= 0)
        ::fchmod(fd, mode_t(mode_));
    else if (exists)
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

// A fresh name of the copy pattern for `fd`'s file, or (fd < 0) a new file under it, locked before
// the clean-up of another save may take it; -1 with errno.
int SafeSave::CreateNamed(unsigned mode, int fd) {
    const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(fd);
    const int dirFd = fd < 0 ? ::open(dir_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    int made = -1;
    int why = EEXIST;
    {
        const FolderLock shared(dirFd, LOCK_SH);
        for (int attempt = 0; attempt < 100 && made < 0 && why == EEXIST; ++attempt) {
            tempPath_ = copyPrefix_ + RandomLettersText();
            if (fd >= 0) {
                if (::linkat(AT_FDCWD, fdPath.constData(), AT_FDCWD, tempPath_.constData(),
                             AT_SYMLINK_FOLLOW) == 0)
                    made = fd;
                else
                    why = errno;
                continue;
            }
            const int file =
                ::open(tempPath_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                       mode_t(mode));
            if (file < 0) {
                why = errno;
                continue;
            }
            if (trial_.created)
                trial_.created(tempPath_);
            // A copy that someone else locked first, or that lost its name before it was locked, is
            // not known to be this save's alone: it is left to the clean-up, and another name is tried.
            const bool held =
                ::flock(file, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; // or no locks here
            if (held && SameFile(file, tempPath_))
                made = file;
            else
                ::close(file);
        }
    }
    if (dirFd >= 0)
        ::close(dirFd);
    if (made < 0) {
        tempPath_.clear();
        errno = why;
    }
    return made;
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
    errno = 0;
    if (!failed_ && (!file_->flush() || file_->error() != QFileDevice::NoError))
        Fail(file_->Reason(errno));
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

void SafeSave::TestNamedCopy(std::function<void(const QByteArray &copy)> created) {
    trial_.named = true;
    trial_.created = std::move(created);
}

void SafeSave::SetPermissions(unsigned mode) {
    mode_ = int(mode & 07777);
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
