#pragma once
// The main window's commands that open the parameter group windows, and the windows' creation.
#include <QString>
#include <functional>

class QWidget;
class TGroupWindow;

// Creates both group windows under `parent` (their owner) and hands them to the group binding and
// to the overview's edit jump.
void CreateGroupWindows(QWidget *parent);

// Shows a bound group window modally.
void ShowGroupWindow(TGroupWindow &window);

// "Basic Parameters" and "Advanced Parameters": log, busy check, network prelude, binding, show.
void GroupBasicClick();
void GroupAdvancedClick();

// The main window's network prelude with the launchers' question; false stops the command. Without
// it the command goes on with the current station address.
extern std::function<bool(const QString &Question)> GroupNetworkPreludeHook;
// The main window's status bar refresh after the window closed.
extern std::function<void()> GroupStatusBarHook;
