#pragma once
// The main window's commands that open the parameter group windows, and the windows' creation.
class LinkScheduler;
#include <QString>
#include <functional>

class QWidget;
class TGroupWindow;

// Creates both group windows under `parent` (their owner) and hands them to the group binding and
// to the overview's edit jump.
void CreateGroupWindows(QWidget *parent, LinkScheduler &line);

// Shows a bound group window modally.
void ShowGroupWindow(TGroupWindow &window);

// "Basic Parameters" and "Advanced Parameters": log, busy check, network prelude, binding, show.
void GroupBasicClick();
void GroupAdvancedClick();
