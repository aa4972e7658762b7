/*
 * Stores and restores a main window's bar arrangement as one base64 text value in the settings
 * store.
 */
#include "platform/barlayout.h"

#include "platform/settings.h"

#include <QMainWindow>

void RestoreBarLayout(QMainWindow &bars, const QString &key, const QString &section, const QString &item) {
    const QString layout = SettingsStore(key).ReadString(section, item, QString());
    if (!layout.isEmpty())
        bars.restoreState(QByteArray::fromBase64(layout.toLatin1()));
}

bool SaveBarLayout(const QMainWindow &bars, const QString &key, const QString &section, const QString &item) {
    SettingsStore store(key);
    // Base64 is plain ASCII, so Latin-1 keeps the saved state byte for byte.
    store.WriteString(section, item, QString::fromLatin1(bars.saveState().toBase64()));
    return FlushSettings(store, QStringLiteral("window layout"));
}
