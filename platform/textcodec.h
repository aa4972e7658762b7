#pragma once
// The program's text files are Windows-1252: the files travel between this program and its
// Windows counterpart, so they keep that code page.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Every byte maps to a character; the five bytes the code page leaves open map to the C1 controls.
QString DecodeWindows1252(QByteArrayView bytes);
// A character the code page cannot hold is written as '?'.
QByteArray EncodeWindows1252(QStringView text);
