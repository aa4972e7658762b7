#pragma once
// "Show the message and end the program" goes through here, so tests can watch it happen.
#include "platform/messages.h"

#include <QString>
#include <functional>

// Shows `text` as an error and ends the program. Never returns: where a test handler
// returns instead of ending, FatalStop is thrown so the caller's work stops all the same.
[[noreturn]] void FatalError(const QString &text);
// The same, shown as a message of `kind` with `buttons` before the program ends.
[[noreturn]] void FatalError(const QString &text, MsgKind kind, MsgButtons buttons);

// Thrown after a test's fatal handler returned.
struct FatalStop {
    QString text;
};

// The handler gets the text; the default shows it through the message seam and exits.
using FatalHandler = std::function<void(const QString &)>;
void SetFatalHandler(FatalHandler handler); // empty restores the default
