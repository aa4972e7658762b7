#pragma once
// Going online: the online/offline command, the serial setup and drive selection commands, the
// start-up questions and the backup save.
#include <QString>

// The name a backup is written under: `name` itself when its extension is exactly ".K7B", else
// `name` with ".K7B" appended (another extension stays in front).
QString BackupFileName(const QString &name);
