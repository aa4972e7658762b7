#pragma once
// A window's arrangement of tool bars, kept in the settings store as one base64 value, so that a
// user's layout comes back the next time the window is made.
#include <QString>

class QMainWindow;

// Nothing stored leaves the bars as the window made them.
void RestoreBarLayout(QMainWindow &bars, const QString &key, const QString &section, const QString &item);
// A layout that could not be stored is reported (FlushSettings); false then.
bool SaveBarLayout(const QMainWindow &bars, const QString &key, const QString &section, const QString &item);
