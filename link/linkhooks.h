#pragma once
// Calls from the drive link up into the main window. The main window installs them at start-up;
// every caller copes with an empty one.
#include <QString>
#include <functional>

// The large online/offline buttons of the main window and the visual setup: caption, hint and
// whether the button stays down.
extern std::function<void(const QString &caption, const QString &hint, bool down)> OnlineButtonHook;

// Context help by topic name, from the shell's services. Help buttons stay disabled while nobody
// provides help.
bool HelpAvailable();
void GetHelp(const QString &topic);

// The main window's serial setup command (the Communications Setup followed by what the main
// window does after it). Without it the Communications Setup is shown on its own.
extern std::function<void()> SerialSetupCommandHook;
void RunSerialSetupCommand();
