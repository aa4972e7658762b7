#pragma once
// The text of the settings file, in the INI format that QSettings reads and writes: the first part
// of a key is its section ("[SOFTWARE]"), the rest its name in it ("ORVI\K7\SETUP\PRG\L1=1"), names
// escaped with %XX, values quoted and escaped where they need it. Entries keep the text they were
// read with, so that whatever this program does not write stays as it was.
#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class SettingsText {
public:
    static SettingsText Parse(QByteArrayView data);
    QByteArray Bytes() const;

    void Set(const QString &key, const QString &value);
    // Removes the key and every key under it, as QSettings does.
    void Remove(const QString &key);
    // Every key whose value is a text, with that text.
    QMap<QString, QString> Values() const;

    // A value's text as written after "=", and back; no value (an empty list, a rectangle ...) where
    // it holds no text.
    static QByteArray EncodeValue(const QString &text);
    static std::optional<QString> DecodeValue(QByteArrayView written);

private:
    QStringList sections_;              // in the order the file has them
    QMap<QString, QByteArray> entries_; // whole key, value as written
    void NoteSection(const QString &key);
};
