/*
 * Holds the hooks the main window installs and passes help requests to the shell's services; the
 * serial setup command prefers the installed hook and otherwise runs the Communications Setup
 * dialog, if one exists.
 */
#include "link/linkhooks.h"

#include "link/serialsetup.h"
#include "platform/messages.h"
#include "platform/services.h"

std::function<void(const QString &, const QString &, bool)> OnlineButtonHook;
std::function<void()> SerialSetupCommandHook;

bool HelpAvailable() {
    return Services().HelpAvailable();
}

void GetHelp(const QString &topic) {
    Services().ShowHelp(topic);
}

void RunSerialSetupCommand() {
    if (SerialSetupCommandHook) {
        SerialSetupCommandHook();
        return;
    }
    if (Serialsetup)
        Messages().RunDialog(*Serialsetup, QStringLiteral("Serialsetup"), QString());
}
