/*
 * Tests the program's seams for prompts, fatal errors, plain-text display, private temporary files
 * and printer queries. A ScriptedMessages object stands in for every prompt while it lives: the
 * calls must match its expectations in kind, text and order, and each one gets the scripted
 * answer. The real QtMessages dialogs are driven by QTimers that search the top-level widgets from
 * inside the dialog's own event loop. The temporary-folder tests point TMPDIR, XDG_RUNTIME_DIR and
 * HOME at folders of the test's own and then check what GetTempDir and OpenPrivateTempFile make of
 * them. SetPrinterQuery replaces the printer question until it is given nullptr.
 */
#include "platform/fatal.h"
#include "platform/messages.h"
#include "platform/plaintext.h"
#include "platform/system.h"
#include "tests/support/fatal_catcher.h"
#include "tests/support/scripted_messages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(MessageSeam, ScriptAnswersExpectedPromptsInOrder) {
    ScriptedMessages msgs;
    // Expect returns the script, so the calls chain. The prompts below must come in this order.
    // MessageDlg gets the scripted No, although its buttons also offer Yes and Abort.
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save K7 active parameter settings?"), MsgResult::No)
        .Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"))
        .ExpectSaveFile(QStringLiteral("/tmp/x.K7T"));
    EXPECT_EQ(MessageDlg(QStringLiteral("Save K7 active parameter settings?"), MsgKind::Confirmation,
                         MsgButtons::YesNoAbort),
              MsgResult::No);
    ShowWarning(QStringLiteral("FILE ERROR!"));
    // The save-file prompt goes through the same Messages() seam, so the scripted path comes back
    // as the chosen name.
    EXPECT_EQ(Messages().SaveFileName(QStringLiteral("Save as"), QString(), QString(), QStringLiteral("K7T")),
              QStringLiteral("/tmp/x.K7T"));
    // AllShown confirms that every expectation was met, and Shown holds all three prompts in the
    // order they came.
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(msgs.Shown.size(), 3);
}

// An expectation that is never met can only be reported when the script is destroyed at the end of
// its block, since nothing else happens inside that block.
TEST(MessageSeam, UnexpectedPromptFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedMessages msgs;
            ShowMessage(QStringLiteral("nobody expects this"));
        },
        "unexpected prompt");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Warning, QStringLiteral("never shown"));
        },
        "expected prompt never shown");
}

// The program asks its own "already exists" question after it has fixed the extension; the save
// dialog must not ask first, about a name that may not even be the one written.
TEST(MessageSeam, SaveDialogLeavesTheOverwriteQuestionToTheCaller) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("log.INF"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // asked records whether any message box appeared; answered makes sure the file is chosen only
    // once.
    bool asked = false, answered = false;
    // Two timers: a timer does not fire again while its own handler runs, and the dialog's own
    // question would open inside the handler that accepts the dialog.
    QTimer boxes, dialogs;
    boxes.setInterval(10);
    dialogs.setInterval(10);
    // Answers No to any visible box. During this test the only box would be the file dialog's own
    // overwrite question.
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                asked = true;
                box->done(QMessageBox::No);
            }
    });
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dlg = qobject_cast<QFileDialog *>(w);
            if (!dlg || !dlg->isVisible())
                continue;
            // The dialog is still visible after it was accepted, so its own question held it open.
            // Rejecting it ends the modal loop so the test cannot hang, and the name comparison
            // below then fails.
            if (answered) {
                dlg->reject(); // the dialog's own question kept it open
                return;
            }
            answered = true;
            dlg->selectFile(existing);
            // Accepting runs the file dialog's own accept path, which is where an overwrite
            // question would be asked.
            static_cast<QDialog *>(dlg)->accept(); // as the dialog's Save button does
            return;
        }
    });
    boxes.start();
    dialogs.start();
    QtMessages real;
    // SaveFileName blocks in the modal dialog, and both timers fire inside its event loop.
    const QString chosen =
        real.SaveFileName(QStringLiteral("Save Information Center Contents"), dir.path(),
                          QStringLiteral("Information Center Contents (*.INF)"), QString());
    boxes.stop();
    dialogs.stop();
    EXPECT_FALSE(asked);
    // Canonical paths are compared because the temporary folder may be reached through a link.
    EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
}

TEST(MessageSeam, TheRealBoxShowsItsTextAsPlainText) {
    // A file or parameter name in a message must not turn it into rich text.
    const QString text =
        QStringLiteral("<img src=\"/dev/zero\"> already exists!\rDo you want to replace it?");
    // format starts as AutoText, so a box that never showed up fails the PlainText check.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                format = box->textFormat();
                shown = box->text();
                box->reject();
            }
    });
    closer.start();
    QtMessages real;
    real.Show(MsgKind::Warning, text, MsgButtons::OK);
    closer.stop();
    EXPECT_EQ(format, Qt::PlainText);
    // The carriage return in the text comes back as a newline, while the markup stays as written.
    EXPECT_EQ(shown, QStringLiteral("<img src=\"/dev/zero\"> already exists!\nDo you want to replace it?"));
}

TEST(PlainText, ToolTipsAndLabelsShowOutsideTextAsWritten) {
    EXPECT_EQ(PlainToolTip(QStringLiteral("Normally Open")), QStringLiteral("Normally Open"));
    const QString markup = QStringLiteral("<img src=\"/dev/zero\">\n<b>x</b>");
    // PlainToolTip escapes the markup. Rendering the tip as HTML therefore gives back the original
    // text, newline included.
    const QString tip = PlainToolTip(markup);
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
    QTextDocument doc;
    doc.setHtml(tip);
    EXPECT_EQ(doc.toPlainText(), markup) << "shown as written, lines kept";
    QLabel label;
    // PlainLabel returns the label it is given, with its format set to plain text.
    EXPECT_EQ(PlainLabel(&label)->textFormat(), Qt::PlainText);
}

TEST(FatalSeam, HandlerSeesTextAndTheCallerStops) {
    bool after = false;
    // FatalTextOf runs the code and returns the text that reached the fatal handler. Since after
    // stays false, FatalError does not return to its caller.
    const QString text = FatalTextOf([&] {
        FatalError(QStringLiteral("Maximum number of parameters exceeded!"));
        after = true;
    });
    EXPECT_EQ(text, QStringLiteral("Maximum number of parameters exceeded!"));
    EXPECT_FALSE(after);
}

TEST(TempFolder, PrivateFolderIsOwnedAndClosed) {
    const QString dir = GetTempDir();
    ASSERT_TRUE(dir.endsWith(QLatin1Char('/')));
    struct stat st {};
    // The trailing slash is chopped and lstat is used, so a link at the folder's name would not
    // pass as a folder.
    ASSERT_EQ(lstat(QFile::encodeName(dir.chopped(1)).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST(TempFolder, OpenDoesNotFollowALink) {
    const QString link = GetTempDir() + QStringLiteral("K7OSC.TMP");
    QFile::remove(link);
    const QString target = QDir::tempPath() + QStringLiteral("/k7-link-target-") + QString::number(getpid());
    QFile::remove(target);
    // A dangling link at the file's name. The open must refuse it and must not create the file the
    // link points to.
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(OpenPrivateTempFile(QStringLiteral("K7OSC.TMP"), true), -1);
    EXPECT_FALSE(QFileInfo::exists(target));
    QFile::remove(link);
    // With the link gone, the same call succeeds.
    const int fd = OpenPrivateTempFile(QStringLiteral("K7OSC.TMP"), true);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
    QFile::remove(link);
}

namespace {
// The system's temporary folder pointed at a folder of the test's own, so that planting the
// usual name cannot disturb other tests running at the same time.
class TempFolderPlanted : public ::testing::Test {
protected:
    // Points TMPDIR at base and saves the old value. usual is the folder name GetTempDir is
    // expected to try first.
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(base.path()));
        usual = base.path() + QStringLiteral("/k7link-") + QString::number(getuid());
    }
    void TearDown() override {
        // An empty saved value is restored as unset.
        if (saved.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
    }
    // lstat keeps a link from counting. The folder must be a directory owned by this user with
    // mode exactly 0700.
    static bool IsPrivate(const QString &dir) {
        struct stat st {};
        return lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
               st.st_uid == getuid() && (st.st_mode & 0777) == 0700;
    }

    QTemporaryDir base;
    QByteArray saved;
    QString usual;
};
} // namespace

TEST_F(TempFolderPlanted, UsualFolderIsTakenWhenItIsOursAlone) {
    EXPECT_EQ(GetTempDir(), usual + QLatin1Char('/'));
    EXPECT_TRUE(IsPrivate(usual));
    // Ours, with its owner bits short: mended rather than given up.
    ASSERT_EQ(chmod(QFile::encodeName(usual).constData(), 0500), 0);
    EXPECT_EQ(GetTempDir(), usual + QLatin1Char('/'));
    EXPECT_TRUE(IsPrivate(usual));
}

TEST_F(TempFolderPlanted, AMissingTemporaryFolderFallsBackToTheRuntimeFolderThenHome) {
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR"), savedHome = qgetenv("HOME");
    const QString runtime = base.path() + QStringLiteral("/run"),
                  home = base.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QDir().mkpath(home));
    const QString suffix = QStringLiteral("/k7link-") + QString::number(getuid()) + QLatin1Char('/');
    // TMPDIR names a folder that does not exist. GetTempDir moves on to the runtime folder and
    // does not create the missing one.
    qputenv("TMPDIR", QFile::encodeName(base.path() + QStringLiteral("/missing")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("HOME", QFile::encodeName(home));
    EXPECT_EQ(GetTempDir(), runtime + suffix);
    EXPECT_TRUE(IsPrivate(runtime + suffix.chopped(1)));
    EXPECT_FALSE(QFileInfo::exists(base.path() + QStringLiteral("/missing")));
    // Once the runtime folder is missing or unset, HOME is used.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base.path() + QStringLiteral("/gone")));
    EXPECT_EQ(GetTempDir(), home + suffix);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(GetTempDir(), home + suffix);
    const int fd = OpenPrivateTempFile(QStringLiteral("K7OSC.TMP"), true);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(QFileInfo::exists(home + suffix + QStringLiteral("K7OSC.TMP")));
    // Puts both variables back, unsetting those that were empty before.
    for (const auto &[name, value] :
         {std::pair{"XDG_RUNTIME_DIR", savedRuntime}, std::pair{"HOME", savedHome}})
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
}

TEST_F(TempFolderPlanted, AnythingElseAtTheUsualNameGetsAFreshPrivateFolder) {
    const QString elsewhere = base.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QByteArray path = QFile::encodeName(usual);
    struct Plant {
        const char *what;
        std::function<bool()> plant;
    };
    // Each plant puts something other than a private folder of ours at the usual name.
    const Plant plants[] = {
        {"a link to a folder", [&] { return symlink(QFile::encodeName(elsewhere).constData(), path) == 0; }},
        {"a plain file", [&] { return QFile(usual).open(QIODevice::WriteOnly); }},
        {"a folder anyone may enter", [&] { return mkdir(path, 0700) == 0 && chmod(path, 0777) == 0; }},
        {"another user's folder",
         [&] { return mkdir(path, 0700) == 0 && (getuid() != 0 || chown(path, 65534, 65534) == 0); }},
    };
    for (const Plant &p : plants) {
        SCOPED_TRACE(p.what);
        // Without root, this plant could not hand the folder to another user, so it would be an
        // ordinary private folder.
        if (QByteArray(p.what) == "another user's folder" && getuid() != 0)
            continue; // only root can hand a folder to someone else
        ASSERT_TRUE(p.plant());
        const QString dir = GetTempDir();
        ASSERT_FALSE(dir.isEmpty());
        EXPECT_NE(dir, usual + QLatin1Char('/'));
        EXPECT_NE(QDir(dir).canonicalPath(), QDir(base.path()).canonicalPath()) << "never the shared folder";
        // The fresh folder is named after the usual one plus a dash and a suffix.
        EXPECT_TRUE(dir.startsWith(usual + QLatin1Char('-')));
        EXPECT_TRUE(IsPrivate(dir.chopped(1)));
        EXPECT_EQ(GetTempDir(), dir) << "kept for the session";
        const int fd = OpenPrivateTempFile(QStringLiteral("K7OSC.TMP"), true);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("K7OSC.TMP")));
        // elsewhere stays empty, so the planted link to it was not followed.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        // Clear the stage for the next plant; the fresh folder goes with it.
        ASSERT_TRUE(QDir(dir).removeRecursively());
        // A planted link or file is removed as a file and a planted folder recursively, so the
        // next plant starts from an empty name.
        if (QFileInfo(usual).isSymLink() || QFileInfo(usual).isFile())
            QFile::remove(usual);
        else
            ASSERT_TRUE(QDir(usual).removeRecursively());
    }
}

TEST_F(TempFolderPlanted, PlantedFileIsNeverReused) {
    const QString dir = GetTempDir();
    ASSERT_EQ(dir, usual + QLatin1Char('/'));
    const QString name = QStringLiteral("DOSC.WMF");
    const QByteArray path = QFile::encodeName(dir + name);
    const QString outside = base.path() + QStringLiteral("/someone-elses");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    struct Plant {
        const char *what;
        std::function<bool()> plant;
    };
    // Each plant puts something at the file's name inside the private folder. Apart from the link,
    // each must yield a new regular file of mode 0600 with one link, owned by the user.
    const Plant plants[] = {
        {"open to all",
         [&] { return QFile(dir + name).open(QIODevice::WriteOnly) && chmod(path, 0666) == 0; }},
        {"a second name of another file",
         [&] { return link(QFile::encodeName(outside).constData(), path) == 0; }},
        {"a FIFO", [&] { return mkfifo(path, 0600) == 0; }},
        {"a link", [&] { return symlink(QFile::encodeName(outside).constData(), path) == 0; }},
    };
    for (const Plant &p : plants) {
        SCOPED_TRACE(p.what);
        QFile::remove(dir + name);
        ASSERT_TRUE(p.plant());
        const int fd = OpenPrivateTempFile(name, true);
        if (QByteArray(p.what) == "a link") {
            EXPECT_EQ(fd, -1) << "a link is never followed";
        } else {
            ASSERT_GE(fd, 0);
            struct stat st {};
            ASSERT_EQ(fstat(fd, &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            // A link count of one shows that the second name of outside was not opened.
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(st.st_uid, getuid());
            ASSERT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
        }
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // outside still holds its text, so the byte written went into a new file.
        EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    }
}

TEST(Printer, QueriesNeverRaiseAndAPdfFileStandsInForAMissingPrinter) {
    // With the query answering false, PrinterInstalled and PrinterReady still report true.
    SetPrinterQuery([] { return false; });
    EXPECT_FALSE(SystemPrinterInstalled());
    EXPECT_TRUE(PrinterInstalled());
    EXPECT_TRUE(PrinterReady());
    SetPrinterQuery([] { return true; });
    EXPECT_TRUE(SystemPrinterInstalled());
    EXPECT_TRUE(PrinterReady());
    // nullptr brings back the real system query.
    SetPrinterQuery(nullptr);
    // The real question again (answered without raising), not the last query's "true".
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    // The expected value comes from Qt's default printer.
    EXPECT_EQ(SystemPrinterInstalled(), !printer.isNull() && !printer.printerName().isEmpty());
    EXPECT_TRUE(PrinterInstalled());
}

// A key that two controls of one window answer is a failure of the test that pressed it.
TEST(TestMain, AmbiguousShortcutFailsTheTest) {
    QWidget w;
    QAction exit(QStringLiteral("Exit"), &w), other(QStringLiteral("Export"), &w);
    for (QAction *a : {&exit, &other}) {
        a->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
        w.addAction(a);
    }
    w.show();
    w.activateWindow();
    // Shortcuts only fire in an active window, so the test waits until this one is active before
    // both actions, bound to Alt+X, are pressed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_NONFATAL_FAILURE(QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier), "Ambiguous shortcut");
}
