/*
 * Holds the setup hooks and looks up main window actions, giving nullptr when no hook is
 * installed.
 */
#include "params/setuphooks.h"

SetupWindowHooks SetupHooks;

QAction *SetupCommandAction(const QString &handler) {
    return SetupHooks.CommandAction ? SetupHooks.CommandAction(handler) : nullptr;
}
