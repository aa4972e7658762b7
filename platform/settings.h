#pragma once
// The per-user settings store that stands in for the registry: one INI file per user,
// the key path becomes the group path ("SOFTWARE/ORVI/K7/SETUP/PRG/L1"), every value a string.
#include <QString>
#include <memory>

class QSettings;

class SettingsStore {
public:
    // Key is a registry key path with "\" or "/" separators, e.g. "SOFTWARE\\ORVI\\K7\\SETUP".
    explicit SettingsStore(const QString &key);
    ~SettingsStore();

    QString ReadString(const QString &section, const QString &item, const QString &def) const;
    // A missing value, or a text that is no whole number, gives the default.
    int ReadInteger(const QString &section, const QString &item, int def) const;
    // True exactly when the stored text begins with "1"; a missing value gives the default.
    bool ReadBoolean(const QString &section, const QString &item, bool def) const;
    bool Exists(const QString &section, const QString &item) const;

    void WriteString(const QString &section, const QString &item, const QString &value);
    void WriteInteger(const QString &section, const QString &item, int value);
    void WriteBoolean(const QString &section, const QString &item, bool value);
    void Remove(const QString &section, const QString &item);
    // Writes what is pending; false when the settings file could not be written.
    bool Flush();

    // The file behind every store; tests point it at a file of their own.
    static void SetFile(const QString &path);
    static QString File();

private:
    QString Path(const QString &section, const QString &item) const;
    QString key_;
    std::unique_ptr<QSettings> settings_;
};
