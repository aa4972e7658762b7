#include "platform/fatal.h"
#include "platform/messages.h"
#include "platform/system.h"
#include "tests/support/fatal_catcher.h"
#include "tests/support/scripted_messages.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(MessageSeam, ScriptAnswersExpectedPromptsInOrder) {
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save K7 active parameter settings?"), MsgResult::No)
        .Expect(MsgKind::Warning, QStringLiteral("FILE ERROR!"))
        .ExpectSaveFile(QStringLiteral("/tmp/x.K7T"));
    EXPECT_EQ(MessageDlg(QStringLiteral("Save K7 active parameter settings?"), MsgKind::Confirmation,
                         MsgButtons::YesNoAbort),
              MsgResult::No);
    ShowWarning(QStringLiteral("FILE ERROR!"));
    EXPECT_EQ(Messages().SaveFileName(QStringLiteral("Save as"), QString(), QString(), QStringLiteral("K7T")),
              QStringLiteral("/tmp/x.K7T"));
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(msgs.Shown.size(), 3);
}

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
    bool asked = false, answered = false;
    // Two timers: a timer does not fire again while its own handler runs, and the dialog's own
    // question would open inside the handler that accepts the dialog.
    QTimer boxes, dialogs;
    boxes.setInterval(10);
    dialogs.setInterval(10);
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
            if (answered) {
                dlg->reject(); // the dialog's own question kept it open
                return;
            }
            answered = true;
            dlg->selectFile(existing);
            static_cast<QDialog *>(dlg)->accept(); // as the dialog's Save button does
            return;
        }
    });
    boxes.start();
    dialogs.start();
    QtMessages real;
    const QString chosen =
        real.SaveFileName(QStringLiteral("Save Information Center Contents"), dir.path(),
                          QStringLiteral("Information Center Contents (*.INF)"), QString());
    boxes.stop();
    dialogs.stop();
    EXPECT_FALSE(asked);
    EXPECT_EQ(QFileInfo(chosen).canonicalFilePath(), QFileInfo(existing).canonicalFilePath());
}

TEST(FatalSeam, HandlerSeesTextAndTheCallerStops) {
    bool after = false;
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
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_EQ(OpenPrivateTempFile(QStringLiteral("K7OSC.TMP"), true), -1);
    EXPECT_FALSE(QFileInfo::exists(target));
    QFile::remove(link);
    const int fd = OpenPrivateTempFile(QStringLiteral("K7OSC.TMP"), true);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
    QFile::remove(link);
}

TEST(Printer, QueriesNeverRaiseAndFollowTheInstalledQuery) {
    SetPrinterQuery([] { return false; });
    EXPECT_FALSE(PrinterInstalled());
    EXPECT_FALSE(PrinterReady());
    SetPrinterQuery([] { return true; });
    EXPECT_TRUE(PrinterInstalled());
    SetPrinterQuery(nullptr);
    (void)PrinterInstalled(); // the real question on this machine: answers without raising
}
