/*
 * Routes fatal errors to an installed test handler, then throws FatalStop so the caller still
 * stops; without a handler it shows the message and exits with status 1 at once, skipping
 * destructors and exit handlers.
 */
#include "platform/fatal.h"

#include "platform/messages.h"

#include <cstdlib>

namespace {
FatalHandler g_handler;
}

void SetFatalHandler(FatalHandler handler) {
    g_handler = std::move(handler);
}

void FatalError(const QString &text) {
    if (g_handler) {
        g_handler(text);
        throw FatalStop{text};
    }
    ShowError(text);
    std::_Exit(1);
}

void FatalError(const QString &text, MsgKind kind, MsgButtons buttons) {
    if (g_handler) {
        g_handler(text);
        throw FatalStop{text};
    }
    Messages().Show(kind, text, buttons);
    std::_Exit(1);
}
