#pragma once
// The text of the settings file, in the INI format that QSettings reads and writes: the first part
// of a key is its section ("[SOFTWARE]"), the rest its name in it ("ORVI\K7\SETUP\PRG\L1=1"), names
// escaped with %XX, values quoted and escaped where they need it. Entries keep the text they were
// read with, so that whatever this program does not write stays as it was.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class SettingsText {
public:
    // In time proportional to the text's size. `formatError`, when given, is set where QSettings
    // would find a line that is no section, entry or comment.
    static SettingsText Parse(QByteArrayView data, bool *formatError = nullptr);
    QByteArray Bytes() const;

    void Set(const QString &key, const QString &value);
    // Removes the key and every key under it, as QSettings does.
    void Remove(const QString &key);
    // The key's text; none where it is missing or holds no text.
    std::optional<QString> Value(const QString &key) const;

    // A value's text as written after "=", and back; no value (an empty list, a rectangle ...) where
    // it holds no text.
    static QByteArray EncodeValue(const QString &text);
    static std::optional<QString> DecodeValue(QByteArrayView written);

private:
    QStringList sections_;              // in the order the file has them
    QHash<QString, qsizetype> known_;   // each of them, with its place in that order
    QMap<QString, QByteArray> entries_; // whole key, value as written
    void NoteSection(const QString &key);
};
