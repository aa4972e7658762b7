/*
 * Shows help pages from one folder in a text browser, with a contents list built from the links of
 * the contents page. HelpBrowser passes each resource it is asked for through HelpFilePath, which
 * keeps reads to regular files inside the folder once links are followed. ShowPage and
 * AnchorClicked check pages the same way before they set the browser's source. The browser holds a
 * reference to the window's folder_, so when ShowPage changes folder_ the browser's reads follow.
 * Links are followed by AnchorClicked rather than by the browser, and SourceChanged keeps the
 * list's selection on the page shown.
 */
#include "platform/helpwindow.h"

#include "platform/desktop.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// An exact match wins over a case-insensitive one. With entries "Help" and "help", the name "help"
// gives "help"; with only "Help" it gives "Help". A name holding '/' is refused, so it cannot
// reach into a subfolder.
QString FindEntry(const QString &folder, const QString &name, QDir::Filters filter) {
    if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return QString();
    const QDir dir(folder);
    const QStringList entries = dir.entryList(filter);
    for (const QString &entry : entries)
        if (entry == name)
            return entry;
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return QString();
}
// Largest page, picture or style sheet the help window reads.
constexpr qint64 MaxHelpFileBytes = 16 * 1024 * 1024;

// The pages, pictures and style sheets a page names are read from the help folder only, and only
// when they are regular files: a page may name any file of the system, a device that never ends or
// a FIFO that never answers, and a link in the folder may point anywhere.
class HelpBrowser : public QTextBrowser {
public:
    HelpBrowser(const QString &folder, QWidget *parent) : QTextBrowser(parent), folder_(folder) {}
    QVariant loadResource(int type, const QUrl &name) override {
        Q_UNUSED(type);
        // Refused is empty, never null: for a null answer the document reads the file itself.
        const QVariant refused = QVariant(QByteArray());
        // Relative names are resolved against the page shown before HelpFilePath checks them, so a
        // picture a page names is looked for beside that page.
        const QString path = HelpFilePath(folder_, ResolvedResource(name));
        if (path.isEmpty())
            return refused;
        QFile f;
        // The file is opened with MaxHelpFileBytes as the limit; a file that is not opened is
        // answered as refused.
        if (!OpenRegularFile(f, path, MaxHelpFileBytes))
            return refused;
        const QByteArray data = f.readAll();
        // A read that fails part way gives refused rather than partial data.
        if (f.error() != QFileDevice::NoError)
            return refused;
        return data;
    }

private:
    // This is a reference to the window's folder_, so a folder changed by ShowPage applies to the
    // next resource read.
    const QString &folder_;
    QUrl ResolvedResource(const QUrl &name) const {
        if (!name.isRelative())
            return name;
        // Before the first page there is no source, so names resolve against the folder with a
        // trailing slash. For folder /a/help, "x.png" gives /a/help/x.png; without the slash it
        // would give /a/x.png.
        const QUrl base = source().isEmpty()
                              ? QUrl::fromLocalFile(QDir(folder_).absolutePath() + QLatin1Char('/'))
                              : source();
        return base.resolved(name);
    }
};
} // namespace

QString HelpFilePath(const QString &folder, const QUrl &url) {
    if (folder.isEmpty() || !url.isLocalFile())
        return QString();
    // Both paths are canonical, so links and ".." cannot make a path look inside the folder; each
    // is empty when its file does not exist.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(url.toLocalFile());
    const QString path = file.canonicalFilePath(); // every link followed
    // The '/' after root keeps sibling folders out: with root /opt/help, /opt/helpers/a.htm fails
    // the prefix test. The folder itself fails as well.
    if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/')))
        return QString();
    // Directories and other entries that are not regular files are refused even inside the folder.
    if (!QFileInfo(path).isFile())
        return QString();
    return path;
}

QString FindHelpFolder(const QString &programDir, const QString &userDataDir) {
    // The program folder is tried first; the per-user folder is tried only when the program folder
    // has no help entry.
    for (const QString &base : {programDir, userDataDir}) {
        const QString entry = FindEntry(base, QStringLiteral("help"), QDir::Dirs | QDir::NoDotAndDotDot);
        if (!entry.isEmpty())
            return QDir(base).filePath(entry);
    }
    return QString();
}

QString FindHelpPage(const QString &folder, const QString &page) {
    return FindEntry(folder, page, QDir::Files);
}

THelpWindow::THelpWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("K7 Link Help"));
    resize(860, 600);

    auto *bar = new QHBoxLayout;
    // Makes a text-only tool button, adds it to the bar in call order and returns it.
    auto button = [this, bar](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    ContentsButton =
        button("ContentsButton", QStringLiteral("&Contents"), QStringLiteral("Show the contents"));
    BackButton = button("BackButton", QStringLiteral("&Back"), QStringLiteral("Go back one page"));
    ForwardButton =
        button("ForwardButton", QStringLiteral("&Forward"), QStringLiteral("Go forward one page"));
    bar->addStretch(1);

    ContentsList = new QListWidget(this);
    ContentsList->setObjectName(QStringLiteral("ContentsList"));
    Browser = new HelpBrowser(folder_, this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(false); // links are followed below, so that outside ones are checked
    auto *split = new QSplitter(this);
    split->addWidget(ContentsList);
    split->addWidget(Browser);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 640});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);

    // Back and Forward start disabled; the browser's availability signals then switch them on and
    // off as its history changes.
    BackButton->setEnabled(false);
    ForwardButton->setEnabled(false);
    connect(BackButton, &QToolButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardButton, &QToolButton::clicked, Browser, &QTextBrowser::forward);
    connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QToolButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QToolButton::setEnabled);
    connect(ContentsButton, &QToolButton::clicked, this,
            [this] { ShowPage(folder_, QLatin1String(ContentsPage)); });
    connect(Browser, &QTextBrowser::anchorClicked, this, &THelpWindow::AnchorClicked);
    connect(Browser, &QTextBrowser::sourceChanged, this, &THelpWindow::SourceChanged);
    // Both activation and a single click open the page stored in the item's UserRole data.
    connect(ContentsList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { ShowPage(folder_, item->data(Qt::UserRole).toString()); });
    connect(ContentsList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { ShowPage(folder_, item->data(Qt::UserRole).toString()); });
}

// The page is checked against the given folder before folder_ changes, so a failed call leaves the
// window as it was.
bool THelpWindow::ShowPage(const QString &folder, const QString &page) {
    const QString file = FindHelpPage(folder, page);
    if (file.isEmpty() ||
        HelpFilePath(folder, QUrl::fromLocalFile(QDir(folder).absoluteFilePath(file))).isEmpty())
        return false; // not there, or a link out of the folder
    const bool otherFolder = folder != folder_;
    // folder_ must change before LoadContents and setSource, because the contents list and the
    // browser's resource reads both use it.
    if (otherFolder) {
        folder_ = folder;
        LoadContents();
    }
    Browser->setSource(QUrl::fromLocalFile(QDir(folder).absoluteFilePath(file)));
    if (otherFolder)
        Browser->clearHistory(); // Back never leads into another folder's pages
    return true;
}

QString THelpWindow::CurrentPage() const {
    // Before any page is shown, source() is empty and so is the name.
    return QFileInfo(Browser->source().toLocalFile()).fileName();
}

// The contents list is the list of links of the contents page, in its order.
void THelpWindow::LoadContents() {
    ContentsList->clear();
    // A missing contents page gives an empty name and so the folder's own path. HelpFilePath
    // refuses that path, which leaves the list empty.
    const QString contents = HelpFilePath(folder_, QUrl::fromLocalFile(QDir(folder_).absoluteFilePath(
                                                       FindHelpPage(folder_, QLatin1String(ContentsPage)))));
    QFile f;
    if (contents.isEmpty() || !OpenRegularFile(f, contents, MaxHelpFileBytes))
        return;
    const QString html = QString::fromUtf8(f.readAll());
    // Only hrefs ending in .htm with no '#' or ':' are taken, so anchors and addresses with a
    // scheme stay out of the list.
    static const QRegularExpression link(QStringLiteral("<a\\s+href=\"([^\"#:]+\\.htm)\"[^>]*>(.*?)</a>"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    // The contents page itself is always the first item.
    auto *top = new QListWidgetItem(QStringLiteral("Contents"), ContentsList);
    top->setData(Qt::UserRole, QLatin1String(ContentsPage));
    QStringList seen;
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A page linked twice, even in other case, is listed once, under the title of its first
        // link.
        if (seen.contains(m.captured(1), Qt::CaseInsensitive))
            continue;
        seen << m.captured(1);
        QString title = m.captured(2);
        // Tags inside the link are stripped and runs of spaces collapsed. For example, <a
        // href="Setup.htm"><b>Quick  setup</b></a> gives the item "Quick setup" for Setup.htm.
        title.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        auto *item = new QListWidgetItem(title.simplified(), ContentsList);
        item->setData(Qt::UserRole, m.captured(1));
    }
}

void THelpWindow::AnchorClicked(const QUrl &url) {
    // https addresses go to the desktop's browser; nothing else is done with them here.
    if (url.scheme() == QLatin1String("https")) {
        OpenDesktopUrl(url);
        return;
    }
    if (!url.isLocalFile() && !url.isRelative())
        return; // nothing else leaves the help folder
    // Relative links resolve against the page shown, and the result must lie directly in the help
    // folder, not in a subfolder.
    const QUrl target = Browser->source().resolved(url);
    const QString page = QFileInfo(target.toLocalFile()).fileName();
    if (QFileInfo(target.toLocalFile()).absolutePath() != QDir(folder_).absolutePath())
        return;
    // The page must exist there, matched without regard to case, and pass HelpFilePath.
    if (FindHelpPage(folder_, page).isEmpty() ||
        HelpFilePath(folder_,
                     QUrl::fromLocalFile(QDir(folder_).absoluteFilePath(FindHelpPage(folder_, page))))
            .isEmpty())
        return;
    // A fragment on the page already shown only scrolls to the anchor.
    if (url.hasFragment() && page == CurrentPage()) {
        Browser->scrollToAnchor(url.fragment());
        return;
    }
    // The address is rebuilt from the folder and the file's stored name, so a link in other case
    // loads the file as stored, with its fragment kept.
    QUrl next = QUrl::fromLocalFile(QDir(folder_).absoluteFilePath(FindHelpPage(folder_, page)));
    next.setFragment(url.fragment());
    Browser->setSource(next);
}

void THelpWindow::SourceChanged(const QUrl &url) {
    const QString page = QFileInfo(url.toLocalFile()).fileName();
    for (int i = 0; i < ContentsList->count(); ++i) {
        QListWidgetItem *item = ContentsList->item(i);
        if (item->data(Qt::UserRole).toString().compare(page, Qt::CaseInsensitive) == 0) {
            // The list is blocked so that setting its current item sends none of its signals.
            const QSignalBlocker block(ContentsList);
            ContentsList->setCurrentItem(item);
            return;
        }
    }
    // A page that is not in the list leaves no item selected.
    ContentsList->clearSelection();
}
