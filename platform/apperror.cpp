/*
 * Sends exceptions that escape event delivery to one handler that can be replaced. With no handler
 * installed, the message ends the program as a fatal error.
 */
#include "platform/apperror.h"

#include "platform/editkeys.h"
#include "platform/fatal.h"

#include <exception>

namespace {
AppExceptionHandler g_handler;
}

void SetAppExceptionHandler(AppExceptionHandler handler) {
    g_handler = std::move(handler);
}

void HandleAppException(const QString &message) {
    if (g_handler)
        g_handler(message);
    else
        FatalError(message);
}

// A FatalStop is thrown on untouched, so the test seam's stop is not swallowed. Any other
// exception is reduced to a message, and the event counts as not handled.
bool DeliverGuarded(const std::function<bool()> &deliver) {
    try {
        return deliver();
    } catch (const FatalStop &) {
        throw;
    } catch (const std::exception &e) {
        HandleAppException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        HandleAppException(QStringLiteral("Unknown exception"));
    }
    return false;
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    InstallEditingKeys();
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}
