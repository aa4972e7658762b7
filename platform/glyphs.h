#pragma once
// Small symbols for menus and toolbars, drawn by the program itself.
#include <QIcon>

enum class Glyph {
    NewFile,
    OpenFile,
    SaveFile,
    SerialPort,
    DriveBox,
    VisualSetup,
    Help,
    Online,
    Offline,
    Overview,
    Parameters,
    ReadDrive,
    WriteDrive,
    Keypad,
    Monitor,
    Diagnostics,
    Trending,
    Search,
    Network,
    Scan,
};

// The symbol at the usual sizes (16 to 48 pixels), made once per kind.
QIcon GlyphIcon(Glyph kind);
