#pragma once
// While the keyboard is in a text field or text view (edit fields, editable lists, the event log,
// the memos), the standard editing keys (copy, cut, paste, select all, undo, redo) act on the
// text, never on a command of the window that has the same shortcut. A read-only view copies and
// selects; the keys that would change it do nothing there. One filter for the whole program.
class QKeyEvent;
class QWidget;

// Installs the rule once; later calls do nothing.
void InstallEditingKeys();
// Whether `key` pressed in `w` is kept from the window's commands.
bool KeptForText(const QWidget *w, const QKeyEvent &key);
