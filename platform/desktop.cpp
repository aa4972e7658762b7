/*
 * Answers two questions for the rest of the program, whether a PDF viewer is registered and how to
 * open an address, each through a replaceable function kept in a function-local static. An empty
 * function falls back to the real behaviour: QDesktopServices for opening, and for PDF a scan of
 * the freedesktop association files. The scan looks first in the config directories, then in the
 * application directories, where it checks mimeapps.list, then mimeinfo.cache, then each desktop
 * entry's MimeType line, and stops at the first match.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {
// Function-local statics are built on first use, so a hook set before or during static
// initialisation elsewhere is not lost.
std::function<bool()> &PdfQuery() {
    static std::function<bool()> query;
    return query;
}
std::function<bool(const QUrl &)> &OpenHook() {
    static std::function<bool(const QUrl &)> hook;
    return hook;
}

const QString PdfType = QStringLiteral("application/pdf");

// A "type=a.desktop;b.desktop;" line of a mimeapps.list or mimeinfo.cache names `type`.
bool NamesPdf(const QString &path, const QStringList &groups) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString group;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // A section header switches the current group, and only lines under one of the listed
        // groups are checked; lines before any header sit in an empty group and are skipped.
        if (line.startsWith(QLatin1Char('['))) {
            group = line;
            continue;
        }
        if (!groups.contains(group))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 rules out a line that starts with '='; an entry with nothing after the sign, such
        // as "application/pdf=", does not count as an association.
        if (eq > 0 && line.left(eq).trimmed() == PdfType && !line.mid(eq + 1).trimmed().isEmpty())
            return true;
    }
    return false;
}

bool DesktopFileOpensPdf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts).contains(PdfType);
    }
    return false;
}

// The freedesktop rule: a default or added association in a mimeapps.list, the cache of the
// installed applications, or an application whose desktop entry lists the type.
bool RealPdfViewerInstalled() {
    const QStringList lists = {QStringLiteral("[Default Applications]"),
                               QStringLiteral("[Added Associations]")};
    const QStringList configDirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString &dir : configDirs)
        if (NamesPdf(dir + QStringLiteral("/mimeapps.list"), lists))
            return true;
    const QStringList appDirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &dir : appDirs) {
        if (NamesPdf(dir + QStringLiteral("/mimeapps.list"), lists))
            return true;
        if (NamesPdf(dir + QStringLiteral("/mimeinfo.cache"), {QStringLiteral("[MIME Cache]")}))
            return true;
        const QStringList entries = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files);
        for (const QString &entry : entries)
            if (DesktopFileOpensPdf(dir + QLatin1Char('/') + entry))
                return true;
    }
    return false;
}
} // namespace

bool PdfViewerInstalled() {
    // An empty std::function tests false, so the real scan runs whenever no test query is set.
    if (PdfQuery())
        return PdfQuery()();
    return RealPdfViewerInstalled();
}

void SetPdfViewerQuery(std::function<bool()> query) {
    PdfQuery() = std::move(query);
}

bool OpenDesktopUrl(const QUrl &url) {
    if (OpenHook())
        return OpenHook()(url);
    return QDesktopServices::openUrl(url);
}

void SetOpenUrlHook(std::function<bool(const QUrl &)> hook) {
    OpenHook() = std::move(hook);
}
