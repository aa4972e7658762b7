#include "platform/settings.h"

#include "platform/messages.h"
#include "platform/safesave.h"
#include "platform/settingsfile.h"
#include "platform/system.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the program knows of the file behind every store: the path tests point it at, the text
// last read or written with its bytes (a store whose read finds the same bytes takes that text
// instead of parsing it again), whether a wait for its lock ran out (until a lock is had again no
// store waits the whole time again), and what the user has been told of it.
class SharedFile {
public:
    QString path;
    QByteArray bytes;
    SettingsText text;
    bool known = false;
    bool held = false;
    bool toldHeld = false;
    bool toldNoSettings = false;
    void Reset(const QString &to) {
        *this = SharedFile();
        path = to;
    }
};

SharedFile &Shared() {
    static SharedFile file;
    return file;
}

QString DefaultFile() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QStringLiteral("/K7Link/k7link.ini");
}

bool SameFile(int fd, const QByteArray &path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// A turn on the file: the file that its name holds, opened, and locked shared (to read) or alone
// (to write). Each program holds the lock of the file it read until its own file has taken that
// one's place; one that waited finds another file under the name then, and takes that one's lock.
// A writer meeting no file makes an empty one of its owner's to take turns on.
class Turn {
public:
    enum State { Locked, NoFile, NoSettingsFile, Unreadable, Busy };
    Turn(const QString &path, bool write) : path_(QFile::encodeName(path)) {
        QElapsedTimer waited;
        waited.start();
        const int bound = Shared().held ? 0 : SettingsLockWaitMs;
        for (;;) {
            FileFound found{};
            fd_ = OpenRegularFileDescriptor(path, found);
            if (fd_ < 0 && found == FileFound::Missing && write) {
                fd_ = ::open(path_.constData(),
                             O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
                if (fd_ < 0 && errno == EEXIST)
                    continue;
                created_ = fd_ >= 0;
            }
            if (fd_ < 0) {
                state_ = found == FileFound::Missing                                      ? NoFile
                         : found == FileFound::NotRegular || found == FileFound::TooLarge ? NoSettingsFile
                                                                                          : Unreadable;
                return;
            }
            int pause = 1;
            while (::flock(fd_, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK) {
                    state_ = Unreadable; // a file system without locks: no turns, so no writes
                    return;
                }
                if (waited.elapsed() >= bound) {
                    state_ = Busy;
                    Shared().held = true;
                    return;
                }
                ::usleep(useconds_t(pause * 1000));
                pause = std::min(pause * 2, 8);
            }
            if (SameFile(fd_, path_))
                break;
            ::close(fd_);
            fd_ = -1;
            created_ = false;
        }
        state_ = Locked;
        Shared().held = false;
    }
    ~Turn() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

    State Is() const { return state_; }
    // The file's bytes through the descriptor that holds the turn (or, when the wait ran out,
    // the one that found the file); none when they cannot be read or are no settings text.
    std::optional<QByteArray> Read() {
        if (fd_ < 0)
            return std::nullopt;
        QByteArray bytes;
        for (;;) {
            if (bytes.size() > MaxTextFileBytes) {
                state_ = NoSettingsFile; // grew past the cap as it was read
                return std::nullopt;
            }
            const qsizetype at = bytes.size();
            bytes.resize(at + 65536);
            const ssize_t n = ::read(fd_, bytes.data() + at, 65536);
            if (n < 0 && errno == EINTR) {
                bytes.resize(at);
                continue;
            }
            if (n < 0) {
                state_ = Unreadable;
                return std::nullopt;
            }
            bytes.resize(at + n);
            if (n == 0)
                break;
        }
        // A settings file is text: QSettings writes a null character as "\0".
        if (bytes.contains('\0')) {
            state_ = NoSettingsFile;
            return std::nullopt;
        }
        return bytes;
    }
    // A writer that made the file and could not write it leaves no empty one behind.
    void DropCreated() {
        struct stat st {};
        if (created_ && SameFile(fd_, path_) && ::fstat(fd_, &st) == 0 && st.st_size == 0)
            ::unlink(path_.constData());
    }

private:
    QByteArray path_;
    int fd_ = -1;
    bool created_ = false;
    State state_ = Unreadable;
};

// The file's text from what the turn read, parsed once for as long as the file holds the same.
SettingsText TextOf(const QByteArray &bytes) {
    SharedFile &shared = Shared();
    if (!shared.known || shared.bytes != bytes) {
        shared.text = SettingsText::Parse(bytes);
        shared.bytes = bytes;
        shared.known = true;
    }
    return shared.text;
}

// Said once for each time it happens to the file: that another program holds it too long, and
// that something that is no settings file is in its place.
void Tell(Turn::State state, const QString &path) {
    SharedFile &shared = Shared();
    if (state == Turn::Busy && !shared.toldHeld) {
        shared.toldHeld = true;
        ShowWarning(
            QStringLiteral("The settings file %1 is held by another program. The program goes on with "
                           "the settings as they are, but settings cannot be stored.")
                .arg(QDir::toNativeSeparators(path)));
    } else if (state == Turn::NoSettingsFile && !shared.toldNoSettings) {
        shared.toldNoSettings = true;
        ShowWarning(QStringLiteral("%1 is no settings file. The program goes on with the default settings; "
                                   "settings cannot be stored while it is there.")
                        .arg(QDir::toNativeSeparators(path)));
    }
    if (state != Turn::Busy)
        shared.toldHeld = false;
    if (state != Turn::NoSettingsFile)
        shared.toldNoSettings = false;
}

// The file as it stands, read in a shared turn; empty where there is none or it cannot be read.
SettingsText ReadFile(const QString &path) {
    Turn turn(path, false);
    std::optional<QByteArray> bytes;
    if (turn.Is() == Turn::Locked || turn.Is() == Turn::Busy)
        bytes = turn.Read();
    Tell(turn.Is(), path);
    return bytes ? TextOf(*bytes) : SettingsText();
}
} // namespace

void SettingsStore::SetFile(const QString &path) {
    Shared().Reset(path);
}
QString SettingsStore::File() {
    const QString &path = Shared().path;
    return path.isEmpty() ? DefaultFile() : path;
}

SettingsStore::SettingsStore(const QString &key) {
    key_ = QString(key).replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (key_.endsWith(QLatin1Char('/')))
        key_.chop(1);
    file_ = ReadFile(File());
}

SettingsStore::~SettingsStore() {
    if (!changes_.empty())
        Flush();
}

// As QSettings keys it: no empty parts.
QString SettingsStore::Path(const QString &section, const QString &item) const {
    return (key_ + QLatin1Char('/') + section + QLatin1Char('/') + item)
        .split(QLatin1Char('/'), Qt::SkipEmptyParts)
        .join(QLatin1Char('/'));
}

std::optional<QString> SettingsStore::Value(const QString &path) const {
    const auto changed = overlay_.constFind(path);
    if (changed != overlay_.cend())
        return *changed;
    for (const QString &gone : removed_)
        if (path.size() > gone.size() && path.startsWith(gone) && path[gone.size()] == u'/')
            return std::nullopt;
    return file_.Value(path);
}

QString SettingsStore::ReadString(const QString &section, const QString &item, const QString &def) const {
    return Value(Path(section, item)).value_or(def);
}

int SettingsStore::ReadInteger(const QString &section, const QString &item, int def) const {
    const std::optional<QString> v = Value(Path(section, item));
    if (!v)
        return def;
    bool ok = false;
    const int n = v->trimmed().toInt(&ok);
    return ok ? n : def;
}

bool SettingsStore::ReadBoolean(const QString &section, const QString &item, bool def) const {
    const std::optional<QString> v = Value(Path(section, item));
    return v ? v->startsWith(QLatin1Char('1')) : def;
}

bool SettingsStore::Exists(const QString &section, const QString &item) const {
    return Value(Path(section, item)).has_value();
}

void SettingsStore::WriteString(const QString &section, const QString &item, const QString &value) {
    const QString path = Path(section, item);
    overlay_.insert(path, value);
    changes_.emplace_back(path, value);
}
void SettingsStore::WriteInteger(const QString &section, const QString &item, int value) {
    WriteString(section, item, QString::number(value));
}
void SettingsStore::WriteBoolean(const QString &section, const QString &item, bool value) {
    WriteString(section, item, value ? QStringLiteral("1") : QStringLiteral("0"));
}
void SettingsStore::Remove(const QString &section, const QString &item) {
    const QString path = Path(section, item);
    const QString under = path + QLatin1Char('/');
    for (auto i = overlay_.lowerBound(under); i != overlay_.end() && i.key().startsWith(under);)
        i = overlay_.erase(i);
    overlay_.insert(path, std::nullopt);
    removed_.append(path);
    changes_.emplace_back(path, std::nullopt);
}

void SettingsStore::DropChanges() {
    overlay_.clear();
    removed_.clear();
    changes_.clear();
}

bool SettingsStore::Flush() {
    if (changes_.empty())
        return true;
    const QString path = File();
    bool stored = false;
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        Turn turn(path, true);
        std::optional<QByteArray> bytes;
        if (turn.Is() == Turn::Locked)
            bytes = turn.Read();
        if (bytes) {
            // The store's own copy goes first, so that the file's text is changed in place where
            // no other store holds it.
            file_ = SettingsText();
            TextOf(*bytes);
            SettingsText text = std::move(Shared().text);
            Shared().known = false;
            for (const auto &[key, value] : changes_) {
                if (value)
                    text.Set(key, *value);
                else
                    text.Remove(key);
            }
            QByteArray written = text.Bytes();
            SafeSave save(path);
            save.SetPermissions(0600);
            stored = save.Open() && save.Write(written) && save.Commit();
            if (stored) {
                SharedFile &shared = Shared();
                shared.bytes = std::move(written);
                shared.text = text;
                shared.known = true;
                file_ = std::move(text);
            }
        }
        if (!stored)
            turn.DropCreated();
        if (turn.Is() != Turn::Locked)
            Tell(turn.Is(), path);
    }
    DropChanges();
    if (!stored)
        file_ = ReadFile(path);
    return stored;
}

bool FlushSettings(SettingsStore &store, const QString &what) {
    if (store.Flush())
        return true;
    Beep();
    ShowError(QStringLiteral("Not possible to save %1 to disk!").arg(what));
    return false;
}
