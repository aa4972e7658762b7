#include "platform/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString g_file;

QString DefaultFile() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QStringLiteral("/K7Link/k7link.ini");
}
} // namespace

void SettingsStore::SetFile(const QString &path) {
    g_file = path;
}
QString SettingsStore::File() {
    return g_file.isEmpty() ? DefaultFile() : g_file;
}

SettingsStore::SettingsStore(const QString &key) : settings_(new QSettings(File(), QSettings::IniFormat)) {
    key_ = QString(key).replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (key_.endsWith(QLatin1Char('/')))
        key_.chop(1);
}

SettingsStore::~SettingsStore() {
    settings_->sync();
}

QString SettingsStore::Path(const QString &section, const QString &item) const {
    return key_ + QLatin1Char('/') + section + QLatin1Char('/') + item;
}

QString SettingsStore::ReadString(const QString &section, const QString &item, const QString &def) const {
    const QVariant v = settings_->value(Path(section, item));
    return v.isValid() ? v.toString() : def;
}

int SettingsStore::ReadInteger(const QString &section, const QString &item, int def) const {
    const QVariant v = settings_->value(Path(section, item));
    if (!v.isValid())
        return def;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : def;
}

bool SettingsStore::ReadBoolean(const QString &section, const QString &item, bool def) const {
    const QVariant v = settings_->value(Path(section, item));
    if (!v.isValid())
        return def;
    return v.toString().startsWith(QLatin1Char('1'));
}

bool SettingsStore::Exists(const QString &section, const QString &item) const {
    return settings_->contains(Path(section, item));
}

void SettingsStore::WriteString(const QString &section, const QString &item, const QString &value) {
    settings_->setValue(Path(section, item), value);
}
void SettingsStore::WriteInteger(const QString &section, const QString &item, int value) {
    settings_->setValue(Path(section, item), QString::number(value));
}
void SettingsStore::Remove(const QString &section, const QString &item) {
    settings_->remove(Path(section, item));
}
void SettingsStore::WriteBoolean(const QString &section, const QString &item, bool value) {
    settings_->setValue(Path(section, item), value ? QStringLiteral("1") : QStringLiteral("0"));
}
bool SettingsStore::Flush() {
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}
