/*
 * Runs the Help commands. A help window is created on first use and shows topic pages from the
 * help folder, the manual opens in the desktop's PDF viewer, and web addresses go to the desktop's
 * browser. Each entry point checks its input first: a topic must be a single word, a PDF a bare
 * file name ending in .pdf, and an address a strict https URL with a host. Failures show a
 * message, except for OpenWebSite, which returns false.
 */
#include "shell/help.h"

#include "link/linkhooks.h"
#include "model/vardrive.h"
#include "params/overview.h"
#include "platform/desktop.h"
#include "platform/helpwindow.h"
#include "platform/messages.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <memory>

THelpWindow &HelpWindow() {
    // A function-local static, so the window is made on the first call and every later call
    // returns the same one.
    static std::unique_ptr<THelpWindow> window;
    if (!window)
        window = std::make_unique<THelpWindow>();
    return *window;
}

void ShowHelpTopic(const QString &Topic) {
    // Only letters, digits and underscores pass, so a topic such as "../x" or "a b" is never
    // joined to the folder path.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString folder = FindHelpFolder(ProgramDir, UserDataDir);
    // The checks short-circuit in this order, so ShowPage runs only for a valid name in a found
    // folder. Any failure gives the same message.
    if (!name.match(Topic).hasMatch() || folder.isEmpty() ||
        !HelpWindow().ShowPage(folder, Topic + QStringLiteral(".htm"))) {
        ShowError(QStringLiteral("Help file not found!"));
        return;
    }
    // The window is shown and raised only after the page has loaded, so a failed topic never
    // brings it up.
    THelpWindow &w = HelpWindow();
    w.show();
    w.raise();
    w.activateWindow();
}

void OpenPdfDocument(const QString &FileName) {
    if (!PdfViewerInstalled()) {
        MessageDlg(QStringLiteral("This option requires a PDF viewer to be installed on your PC."),
                   MsgKind::Information, MsgButtons::OK);
        return;
    }
    // A plain file name of the program folder: no folder part, no other kind of file.
    const bool plain = !FileName.contains(QLatin1Char('/')) && !FileName.contains(QLatin1Char('\\')) &&
                       FileName.size() > 4 && FileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    // For example, "manual.pdf" is looked up, while "docs/manual.pdf" or ".pdf" (size 4) give an
    // empty path and so the not-found message.
    const QString path = plain ? FindProgramFile(FileName) : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        MessageDlg(QStringLiteral("PDF File not found!"), MsgKind::Error, MsgButtons::OK);
        return;
    }
    // The result of OpenDesktopUrl is not looked at; the log entry follows in every case.
    OpenDesktopUrl(QUrl::fromLocalFile(path));
    AddToEventLog(QStringLiteral("PDF File opened: ") + path);
}

bool OpenWebSite(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return false;
    return OpenDesktopUrl(url);
}
