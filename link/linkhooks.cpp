#include "link/linkhooks.h"

#include "link/serialsetup.h"
#include "platform/messages.h"

std::function<void(const QString &, const QString &, bool)> OnlineButtonHook;
std::function<void(const QString &)> HelpHook;
std::function<void()> SerialSetupCommandHook;

bool HelpAvailable() {
    return static_cast<bool>(HelpHook);
}

void GetHelp(const QString &topic) {
    if (HelpHook)
        HelpHook(topic);
}

void RunSerialSetupCommand() {
    if (SerialSetupCommandHook) {
        SerialSetupCommandHook();
        return;
    }
    if (Serialsetup)
        Messages().RunDialog(*Serialsetup, QStringLiteral("Serialsetup"), QString());
}
