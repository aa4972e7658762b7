// Help pages, the help window and the user manual command.
#include "link/linkhooks.h"
#include "model/vardrive.h"
#include "params/overview.h"
#include "platform/desktop.h"
#include "platform/helpwindow.h"
#include "platform/services.h"
#include "shell/help.h"
#include "shell/menu2.h"
#include "tests/support/fake_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Thirteen page names without their .htm suffix, the contents page included, which is why the
// contents list holds thirteen items.
const QStringList Topics = {QStringLiteral("contents"),
                            QStringLiteral("Communication_Setup"),
                            QStringLiteral("Selecting_drive_type"),
                            QStringLiteral("Edit_Parameters"),
                            QStringLiteral("Parameter_Overview"),
                            QStringLiteral("ProgramSetup"),
                            QStringLiteral("VisualSetup"),
                            QStringLiteral("QuickSetup"),
                            QStringLiteral("Keypad"),
                            QStringLiteral("MonitorPanel"),
                            QStringLiteral("StatusandDiagnosticsPanel"),
                            QStringLiteral("TrendRecorder"),
                            QStringLiteral("AutoTuning")};

// An unreadable file gives an empty string, so the checks on its text fail instead of the test
// stopping.
QString ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A program folder holding the shipped help pages, a manual and whatever a test adds.
class HelpTest : public ::testing::Test {
protected:
    // ProgramDir points at a fresh temporary folder and UserDataDir at a "user" subfolder that is
    // not created here; both old values are restored in TearDown.
    void SetUp() override {
        savedProgramDir = ProgramDir;
        savedUserDir = UserDataDir;
        ProgramDir = dir.path();
        UserDataDir = dir.path() + QStringLiteral("/user");
        QDir().mkpath(ProgramDir + QStringLiteral("/help"));
        for (const QString &f : QDir(QStringLiteral(K7_HELP_DIR)).entryList(QDir::Files))
            QFile::copy(QStringLiteral(K7_HELP_DIR "/") + f, ProgramDir + QStringLiteral("/help/") + f);
        SetOpenUrlHook([this](const QUrl &u) {
            opened << u;
            return true;
        });
    }
    void TearDown() override {
        ProgramDir = savedProgramDir;
        UserDataDir = savedUserDir;
        SetOpenUrlHook(nullptr);
        // Tests that replace the PDF viewer query get the default back here.
        SetPdfViewerQuery(nullptr);
        HelpWindow().hide();
    }
    // Only a PDF header is written; the file only has to exist with that name.
    void WriteFile(const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    QTemporaryDir dir;
    QString savedProgramDir, savedUserDir;
    QList<QUrl> opened;
    LogServices logServices_; // the event log goes to the shell's services
    // log is a reference into logServices_, which is declared first and so is built before the
    // reference is bound.
    QStringList &log = logServices_.EventLog;
};
} // namespace

// Every topic has its page, every page has a title, every page other than contents is linked from
// the contents page, and every href stays inside the help folder and names a file that exists
// there.
TEST(HelpPages, EveryTopicHasItsPageAndEveryLinkResolves) {
    const QDir help(QStringLiteral(K7_HELP_DIR));
    for (const QString &t : Topics)
        EXPECT_TRUE(help.exists(t + QStringLiteral(".htm"))) << t.toStdString();
    const QString contents = ReadAll(help.filePath(QStringLiteral("contents.htm")));
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (const QString &page : help.entryList({QStringLiteral("*.htm")}, QDir::Files)) {
        const QString html = ReadAll(help.filePath(page));
        EXPECT_TRUE(html.contains(QStringLiteral("<title>"))) << page.toStdString();
        if (page != QStringLiteral("contents.htm")) {
            EXPECT_TRUE(contents.contains(QStringLiteral("href=\"") + page + QLatin1Char('"')))
                << "the contents link " << page.toStdString();
        }
        for (auto it = href.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            // The part before '#' is the file, so a link such as "page.htm#part" is checked as
            // "page.htm".
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            // A ':' would mean a scheme such as http: or file:, which would lead outside the
            // folder.
            EXPECT_FALSE(target.contains(QLatin1Char(':')))
                << page.toStdString() << " links outside: " << target.toStdString();
            EXPECT_TRUE(help.exists(file)) << page.toStdString() << " -> " << target.toStdString();
        }
    }
}

TEST_F(HelpTest, TopicOpensItsPageWithContentsBackAndForward) {
    ScriptedMessages m;
    ShowHelpTopic(QStringLiteral("QuickSetup"));
    THelpWindow &w = HelpWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.CurrentPage(), QStringLiteral("QuickSetup.htm"));
    EXPECT_TRUE(w.Browser->toPlainText().contains(QStringLiteral("six steps")));
    // The contents list holds the contents page and its twelve topics, and the current item
    // follows the page shown.
    ASSERT_EQ(w.ContentsList->count(), 13) << "the contents page and its twelve topics";
    EXPECT_EQ(w.ContentsList->currentItem()->text(), QStringLiteral("Quick setup"));
    EXPECT_FALSE(w.BackButton->isEnabled());

    // A link between pages, then back and forward.
    emit w.Browser->anchorClicked(QUrl(QStringLiteral("Edit_Parameters.htm")));
    EXPECT_EQ(w.CurrentPage(), QStringLiteral("Edit_Parameters.htm"));
    EXPECT_TRUE(w.BackButton->isEnabled());
    w.BackButton->click();
    EXPECT_EQ(w.CurrentPage(), QStringLiteral("QuickSetup.htm"));
    EXPECT_TRUE(w.ForwardButton->isEnabled());
    w.ForwardButton->click();
    EXPECT_EQ(w.CurrentPage(), QStringLiteral("Edit_Parameters.htm"));
    w.ContentsButton->click();
    EXPECT_EQ(w.CurrentPage(), QStringLiteral("contents.htm"));

    // Each topic of the program opens its own page.
    for (const QString &t : Topics) {
        ShowHelpTopic(t);
        EXPECT_EQ(w.CurrentPage(), t + QStringLiteral(".htm"));
    }
    // Nothing leads out of the folder but an https page, which goes to the browser.
    emit w.Browser->anchorClicked(QUrl(QStringLiteral("../settings.ini")));
    emit w.Browser->anchorClicked(QUrl(QStringLiteral("http://example.test/")));
    emit w.Browser->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(w.CurrentPage(), QStringLiteral("AutoTuning.htm"));
    EXPECT_TRUE(opened.isEmpty());
    // Only the https link is handed to the URL hook.
    emit w.Browser->anchorClicked(QUrl(QStringLiteral("https://example.test/")));
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://example.test/"))}));
}

// Escape closes the help window, from the page and from the contents.
TEST_F(HelpTest, EscapeClosesTheWindow) {
    ScriptedMessages m;
    THelpWindow &w = HelpWindow();
    // Escape is tried once with the page browser focused and once with the contents list focused,
    // reopening the window before each try.
    for (QWidget *from : {static_cast<QWidget *>(w.Browser), static_cast<QWidget *>(w.ContentsList)}) {
        ShowHelpTopic(QStringLiteral("QuickSetup"));
        ASSERT_TRUE(w.isVisible());
        w.activateWindow();
        // The window must be active before the key click, or the Escape would not reach the
        // focused widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible()) << from->objectName().toStdString();
    }
}

// The help folder and its page are found whatever the case of their names, and the per-user folder
// is used once the program folder has no help folder.
TEST_F(HelpTest, HelpFolderIsFoundWithoutRegardToCaseAndInTheUserFolder) {
    ScriptedMessages m;
    QDir(ProgramDir).rename(QStringLiteral("help"), QStringLiteral("Help"));
    QDir(ProgramDir + QStringLiteral("/Help"))
        .rename(QStringLiteral("QuickSetup.htm"), QStringLiteral("quicksetup.HTM"));
    ShowHelpTopic(QStringLiteral("QuickSetup"));
    EXPECT_EQ(HelpWindow().CurrentPage(), QStringLiteral("quicksetup.HTM"));

    QDir().mkpath(UserDataDir);
    QDir().rename(ProgramDir + QStringLiteral("/Help"), UserDataDir + QStringLiteral("/help"));
    ShowHelpTopic(QStringLiteral("Keypad"));
    EXPECT_EQ(HelpWindow().Browser->source().toLocalFile(), UserDataDir + QStringLiteral("/help/Keypad.htm"));
}

// An unknown topic, a topic holding a relative path and a removed help folder each give the same
// error.
TEST_F(HelpTest, MissingOrOddTopicIsReported) {
    ScriptedMessages m;
    m.Expect(MsgKind::Error, QStringLiteral("Help file not found!"))
        .Expect(MsgKind::Error, QStringLiteral("Help file not found!"))
        .Expect(MsgKind::Error, QStringLiteral("Help file not found!"));
    ShowHelpTopic(QStringLiteral("NoSuchTopic"));
    ShowHelpTopic(QStringLiteral("../help/contents"));
    QDir(ProgramDir + QStringLiteral("/help")).removeRecursively();
    ShowHelpTopic(QStringLiteral("contents"));
}

// The manual opens only when a PDF viewer is reported; its name is matched without regard to case
// and each opening is logged.
TEST_F(HelpTest, ManualOpensWithTheDesktopsViewer) {
    WriteFile(ProgramDir + QStringLiteral("/K7M.PDF"));
    SetPdfViewerQuery([] { return false; });
    {
        ScriptedMessages m;
        m.Expect(MsgKind::Information,
                 QStringLiteral("This option requires a PDF viewer to be installed on your PC."));
        OpenPdfDocument(QStringLiteral("K7M.PDF"));
    }
    EXPECT_TRUE(opened.isEmpty()) << "no viewer: nothing opened even though the file is there";

    SetPdfViewerQuery([] { return true; });
    {
        ScriptedMessages m;
        // A lowercase name still finds K7M.PDF, and the URL hook gets the file's real path.
        OpenPdfDocument(QStringLiteral("k7m.pdf"));
    }
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(ProgramDir + QStringLiteral("/K7M.PDF")));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0], QStringLiteral("PDF File opened: ") + ProgramDir + QStringLiteral("/K7M.PDF"));

    // Only a plain PDF file name of the program (or per-user) folder is taken.
    WriteFile(ProgramDir + QStringLiteral("/notes.txt"));
    QDir().mkpath(ProgramDir + QStringLiteral("/sub.pdf"));
    // Refused names: a missing file, a parent path, an absolute path, a path through a subfolder,
    // a name that is not .pdf, a name with a suffix after .pdf, the bare suffix, a folder named
    // like a PDF and the empty name.
    const QString refused[] = {QStringLiteral("missing.pdf"),
                               QStringLiteral("../K7M.PDF"),
                               ProgramDir + QStringLiteral("/K7M.PDF"),
                               QStringLiteral("help/../K7M.PDF"),
                               QStringLiteral("notes.txt"),
                               QStringLiteral("K7M.PDF.sh"),
                               QStringLiteral(".pdf"),
                               QStringLiteral("sub.pdf"),
                               QString()};
    for (const QString &name : refused) {
        ScriptedMessages m;
        m.Expect(MsgKind::Error, QStringLiteral("PDF File not found!"));
        OpenPdfDocument(name);
    }
    // None of the refused names opened anything or added a log entry.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(log.size(), 1) << "a refused manual is not logged";
}

// The manual is made from the same pages at build time.
TEST(HelpManual, ManualHoldsEveryPage) {
    QFile f(QStringLiteral(K7_MANUAL_PDF));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << K7_MANUAL_PDF;
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // "[^s]" keeps "/Type /Pages" tree nodes out of the count, so only page objects are counted.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    // Fourteen is a title page plus one page for each of the thirteen topics.
    EXPECT_GE(QString::fromLatin1(pdf).count(page), 14) << "a title page and one page per topic";
}

// The windows below the main window reach help through its services, while it lives.
TEST_F(HelpTest, LowerWindowsReachHelpThroughTheServices) {
    ScriptedMessages m;
    // Help is available only while a main form exists: not before it is built and not after it is
    // destroyed.
    EXPECT_FALSE(HelpAvailable());
    auto form = std::make_unique<TMainForm>(TestLine());
    EXPECT_TRUE(HelpAvailable());
    GetHelp(QStringLiteral("Selecting_drive_type"));
    EXPECT_EQ(HelpWindow().CurrentPage(), QStringLiteral("Selecting_drive_type.htm"));
    // Asking the services directly opens the page the same way as GetHelp.
    Services().ShowHelp(QStringLiteral("Parameter_Overview"));
    EXPECT_EQ(HelpWindow().CurrentPage(), QStringLiteral("Parameter_Overview.htm"));
    form.reset();
    EXPECT_FALSE(HelpAvailable()) << "gone with the main window";
}
