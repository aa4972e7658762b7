#pragma once
// Text that comes from outside the program (a file, a drive, the settings, the network) is shown as
// it is written. A label, message box or tool tip takes a text that looks like markup for rich text
// and loads what it names: a name such as <img src="/dev/zero"> would read that file.
#include <QString>

class QLabel;

// The label shows every text it is given as plain text; returns it.
QLabel *PlainLabel(QLabel *label);
// A tool tip that shows `text` as it is, lines kept; an ordinary text is returned unchanged.
QString PlainToolTip(const QString &text);
