#pragma once
// What the frames of the live windows (status window, monitor panel, trend recorder) share.
#include <QDialog>
#include <QMainWindow>

// The bar manager that holds a live window's menus and tool bars, filling the whole dialog; the
// window's body becomes its central widget.
QMainWindow *MakeLiveWindowBars(QDialog &window);
