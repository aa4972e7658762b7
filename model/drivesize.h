#pragma once
// The three forms of a drive size: type code, rating text and four-character model code.
#include <QString>

QString DriveTypeToText(int driveType);        // "UNKNOWN" for an unknown code
QString DriveTypeToModelCode(int driveType);   // "????" for an unknown code
int ModelCodeToDriveType(const QString &code); // 1000 for an unknown text

constexpr int UnknownDriveType = 1000;
