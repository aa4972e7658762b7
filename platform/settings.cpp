#include "platform/settings.h"

#include "platform/messages.h"
#include "platform/safesave.h"
#include "platform/settingsfile.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString g_file;

QString DefaultFile() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QStringLiteral("/K7Link/k7link.ini");
}

// The file's text; none when it is there but cannot be read (a file that is not there is empty).
std::optional<SettingsText> ReadFile(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return SettingsText();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return SettingsText::Parse(bytes);
}

// Two programs that store settings at once take turns, so that neither loses the other's changes:
// each holds the lock of the file it read until its own file has taken that one's place; one that
// waited finds another file under the name then, and waits for that one.
class Turn {
public:
    explicit Turn(const QString &path) {
        const QByteArray name = QFile::encodeName(path);
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0)
                return; // no file yet, or none to read: nothing to take turns on
            struct stat open {};
            struct stat named {};
            if (::flock(fd, LOCK_EX) != 0) {
                ::close(fd);
                return; // no locks on this file system
            }
            if (::fstat(fd, &open) == 0 && ::stat(name.constData(), &named) == 0 &&
                open.st_dev == named.st_dev && open.st_ino == named.st_ino)
                fd_ = fd;
            else
                ::close(fd);
        }
    }
    ~Turn() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

private:
    int fd_ = -1;
};
} // namespace

void SettingsStore::SetFile(const QString &path) {
    g_file = path;
}
QString SettingsStore::File() {
    return g_file.isEmpty() ? DefaultFile() : g_file;
}

SettingsStore::SettingsStore(const QString &key) {
    key_ = QString(key).replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (key_.endsWith(QLatin1Char('/')))
        key_.chop(1);
    values_ = ReadFile(File()).value_or(SettingsText()).Values();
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

QString SettingsStore::ReadString(const QString &section, const QString &item, const QString &def) const {
    return values_.value(Path(section, item), def);
}

int SettingsStore::ReadInteger(const QString &section, const QString &item, int def) const {
    const auto v = values_.constFind(Path(section, item));
    if (v == values_.cend())
        return def;
    bool ok = false;
    const int n = v->trimmed().toInt(&ok);
    return ok ? n : def;
}

bool SettingsStore::ReadBoolean(const QString &section, const QString &item, bool def) const {
    const auto v = values_.constFind(Path(section, item));
    return v == values_.cend() ? def : v->startsWith(QLatin1Char('1'));
}

bool SettingsStore::Exists(const QString &section, const QString &item) const {
    return values_.contains(Path(section, item));
}

void SettingsStore::WriteString(const QString &section, const QString &item, const QString &value) {
    const QString path = Path(section, item);
    values_.insert(path, value);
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
    for (auto i = values_.begin(); i != values_.end();)
        i = i.key() == path || i.key().startsWith(under) ? values_.erase(i) : std::next(i);
    changes_.emplace_back(path, std::nullopt);
}

bool SettingsStore::Flush() {
    if (changes_.empty())
        return true;
    const QString path = File();
    bool stored = false;
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const Turn turn(path);
        if (std::optional<SettingsText> text = ReadFile(path)) {
            for (const auto &[key, value] : changes_) {
                if (value)
                    text->Set(key, *value);
                else
                    text->Remove(key);
            }
            stored = SaveFileSafely(path, text->Bytes());
            if (stored)
                values_ = text->Values();
        }
    }
    changes_.clear();
    if (!stored)
        values_ = ReadFile(path).value_or(SettingsText()).Values();
    return stored;
}

bool FlushSettings(SettingsStore &store, const QString &what) {
    if (store.Flush())
        return true;
    Beep();
    ShowError(QStringLiteral("Not possible to save %1 to disk!").arg(what));
    return false;
}
