// Makes the user manual from the help pages: the contents page's links give the chapters and their
// order, each page becomes a chapter, links between pages become links within the document.
//     k7manual HELP-FOLDER OUTPUT.PDF
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

namespace {
// Returns an empty string when the file cannot be opened, so callers treat an empty page and a
// missing one alike.
QString ReadPage(const QDir &dir, const QString &name) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Drops a trailing ".htm" in any case, e.g. "Setup.HTM" becomes "Setup", the same name Chapter's
// link rewrite puts after "#".
QString Anchor(const QString &page) {
    QString a = page;
    a.remove(QRegularExpression(QStringLiteral("\\.htm$"), QRegularExpression::CaseInsensitiveOption));
    return a;
}

// The body of a page, without the way back to the contents, its links turned into anchors.
QString Chapter(const QString &html) {
    // The body may span lines, and the greedy capture runs to the last </body>; a page without a
    // body tag yields an empty chapter.
    static const QRegularExpression body(QStringLiteral("<body[^>]*>(.*)</body>"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    QString text = body.match(html).captured(1);
    text.remove(QRegularExpression(QStringLiteral("<p><a href=\"contents\\.htm\">[^<]*</a></p>"),
                                   QRegularExpression::CaseInsensitiveOption));
    // Only plain relative page links are rewritten; any with "#", ":" or "/" keep their href.
    static const QRegularExpression link(QStringLiteral("href=\"([^\"#:/]+)\\.htm\""),
                                         QRegularExpression::CaseInsensitiveOption);
    text.replace(link, QStringLiteral("href=\"#\\1\""));
    return text;
}
} // namespace

int main(int argc, char **argv) {
    // Renders without a display; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is built, since it takes its own options out of argc and argv.
    if (argc != 3) {
        std::fprintf(stderr, "usage: k7manual HELP-FOLDER OUTPUT.PDF\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const QString contents = ReadPage(dir, QStringLiteral("contents.htm"));
    if (contents.isEmpty()) {
        std::fprintf(stderr, "k7manual: no contents.htm in %s\n", argv[1]);
        return 1;
    }
    QStringList pages;
    static const QRegularExpression link(QStringLiteral("<a\\s+href=\"([^\"#:/]+\\.htm)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    // A page linked more than once becomes one chapter, placed where it is first linked.
    for (auto it = link.globalMatch(contents); it.hasNext();) {
        const QString page = it.next().captured(1);
        if (!pages.contains(page))
            pages << page;
    }

    QString html = QStringLiteral("<html><body>"
                                  "<h1 style=\"font-size: 28pt; margin-top: 200px;\" align=\"center\">"
                                  "K7 Link Software</h1>"
                                  "<p align=\"center\" style=\"font-size: 18pt;\">User Manual</p>"
                                  "<p align=\"center\">Version 1.21.00</p>");
    // Other links to contents.htm in any chapter become "#contents" and land on this anchor.
    html += QStringLiteral("<div style=\"page-break-before: always;\"><a name=\"contents\"></a>") +
            Chapter(contents) + QStringLiteral("</div>");
    for (const QString &page : pages) {
        const QString text = ReadPage(dir, page);
        // A contents link to a missing or empty page stops the run with status 1 before any PDF is
        // written.
        if (text.isEmpty()) {
            std::fprintf(stderr, "k7manual: the contents link %s, which does not exist\n", qPrintable(page));
            return 1;
        }
        // Each chapter starts on a new page under an anchor named by Anchor, the target of the
        // rewritten links.
        html += QStringLiteral("<div style=\"page-break-before: always;\"><a name=\"%1\"></a>")
                    .arg(Anchor(page)) +
                Chapter(text) + QStringLiteral("</div>");
    }
    html += QStringLiteral("</body></html>");

    QPdfWriter writer(QString::fromLocal8Bit(argv[2]));
    writer.setTitle(QStringLiteral("K7 Link Software User Manual"));
    writer.setCreator(QStringLiteral("K7 Link Software"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
    writer.setResolution(300);
    QTextDocument doc;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    doc.setDefaultFont(font);
    // Printing lays the HTML out on the writer's A4 pages, honouring the page-break-before divs.
    doc.setHtml(html);
    doc.print(&writer);
    return 0;
}
