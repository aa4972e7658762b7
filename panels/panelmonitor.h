#pragma once
// The keypad's monitor displays: which signals its five selection lists offer, and how a raw
// register word of one of them becomes the text and value a display shows.
#include "model/records.h"

#include <QString>
#include <QStringList>

#include <array>

constexpr int KeypadMaxSignalRows = 100;

// The keypad's own signal rows: entry n of its lists (counted from 1) is MonitorList[Rows[n]].
struct KeypadSignalTable {
    std::array<Word, KeypadMaxSignalRows + 1> Rows{};
    int Count = 0;
    QStringList Entries; // the texts of the list entries, in order
};

// The records of `Group` whose sub-group is one of `SubGroups`, whose kind a keypad display
// shows, and that exist for the selection, in MonitorList order.
KeypadSignalTable CollectKeypadSignals(char Group, const QString &SubGroups);

// "U01 Frequency reference"; a signal numbered 0 shows its name alone.
QString KeypadSignalEntryText(const ParamRec &rec);

struct KeypadMonitorValue {
    QString Text; // at most 20 characters; empty for kinds no display shows
    double Value = 0;
    int Decimals = 0;
};

// The raw word `Raw` of MonitorList[Row] as a keypad display shows it; the value is also kept in
// the record's ModeValues[ControlMode] (not for the diagnostic word). A maximum frequency or rated
// current of 0 or less gives "-" instead of a division. A Scale of 0 for a scaled kind is a table
// defect that ends the program.
KeypadMonitorValue FormatKeypadMonitorValue(int Row, Word Raw, double maxFrequency, Word refScale);
