#pragma once
// The per-user settings store that stands in for the registry: one INI file per user,
// the key path becomes the group path ("SOFTWARE/ORVI/K7/SETUP/PRG/L1"), every value a string.
//
// A store reads the file when it is made and shows it with its own changes; Flush puts them into
// the file through the safe save. QSettings writes its file beside the target under a name of its
// own that no one removes when the write is killed, so the store keeps the file's text itself, in
// QSettings's format (platform/settingsfile.h).
//
// Running programs take turns on a lock of the file: a store reads under a shared one, a flush
// under its own, each waited for a few seconds at most. A flush that cannot have it fails; a store
// that cannot have it reads the file as it stands, and the user is told once that settings cannot
// be stored. The file is its owner's alone (0600) and is read only as a regular file within the
// size cap of the program's text files; anything else in its place is no settings file, which
// gives the defaults and a message, and is never written over.
#include "platform/settingsfile.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class SettingsStore {
public:
    // Key is a registry key path with "\" or "/" separators, e.g. "SOFTWARE\\ORVI\\K7\\SETUP".
    explicit SettingsStore(const QString &key);
    // Flushes what is still pending; its result is lost there, so writers flush themselves.
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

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
    // Writes what is pending into the file as it is now, other stores' changes kept. False when the
    // file could not be written: it stays as it was, and the store drops its changes and shows
    // what the file holds, so that nothing not stored is read from it as stored.
    bool Flush();

    // The file behind every store; tests point it at a file of their own.
    static void SetFile(const QString &path);
    static QString File();

private:
    QString Path(const QString &section, const QString &item) const;
    std::optional<QString> Value(const QString &path) const;
    QString key_;
    SettingsText file_;                                               // the file as it was read or written
    QMap<QString, std::optional<QString>> overlay_;                   // this store's changes; none: removed
    QStringList removed_;                                             // removed with what is under them
    std::vector<std::pair<QString, std::optional<QString>>> changes_; // in order; none: removed
    void DropChanges();
};

// How long a store waits for another program's turn on the file.
constexpr int SettingsLockWaitMs = 3000;

// Flushes `store`; where the file could not be written the user hears it and reads "Not possible to
// save <what> to disk!", as Communications Setup tells it. True when stored.
bool FlushSettings(SettingsStore &store, const QString &what);
