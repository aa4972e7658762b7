#pragma once
// Windows-1252, the encoding of the program's text files.
#include <QByteArray>
#include <QString>

QString DecodeWindows1252(const QByteArray &bytes);
// Characters the code page does not have become "?".
QByteArray EncodeWindows1252(const QString &text);
