// The Project Information dialog: the project data in and out, cut to their lengths, Cancel,
// the Close-only form after a load, and its service to the drive-file writer.
#include "model/filedrive.h"
#include "shell/infomemo.h"
#include "shell/userinfo.h"
#include "tests/shell/shell_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

namespace {
class ProjectInfoTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        dialog = std::make_unique<TUserInformation>();
        ProjectInfoViewOnly = false;
    }
    void TearDown() override {
        // The dialog is destroyed before the base teardown; destroying it is also what clears
        // ProjectInfoDialogHook, as the last test checks.
        dialog.reset();
        ProjectInfoViewOnly = false;
        ShellTest::TearDown();
    }
    // Hides first so each call is a new show. FormShow refills the fields from ProjectName,
    // ProjectUserName and ProjectInfoLines. processEvents lets pending events run before
    // visibility is checked.
    void Show() {
        dialog->hide();
        dialog->FormShow();
        dialog->show();
        QApplication::processEvents();
    }
    std::unique_ptr<TUserInformation> dialog;
};
} // namespace

TEST_F(ProjectInfoTest, AcceptStoresTheFieldsCutToTheirLengths) {
    ProjectName = QStringLiteral("Pump");
    ProjectUserName = QStringLiteral("Ann");
    ProjectInfoLines[1] = QStringLiteral("first");
    ProjectInfoLines[3] = QStringLiteral("third");
    Show();
    EXPECT_EQ(dialog->windowTitle(), "Project Information");
    EXPECT_EQ(dialog->ProjectName->text(), "Pump");
    EXPECT_EQ(dialog->username->text(), "Ann");
    EXPECT_EQ(dialog->USERBLOCK->toPlainText(), "first\n\nthird");
    EXPECT_EQ(dialog->USERBLOCK->textCursor().position(), 0) << "the caret at the start";
    // UserInfoCancelled is set true on show and stays so unless the dialog is accepted, so any
    // close without OK reads as a cancel.
    EXPECT_TRUE(UserInfoCancelled) << "set on show";
    EXPECT_TRUE(dialog->F3OK->isVisible());
    EXPECT_TRUE(dialog->ESCCANCEL->isVisible());
    EXPECT_FALSE(dialog->CloseB->isVisible());
    EXPECT_EQ(dialog->F3OK->toolTip(), "Accept user information");
    EXPECT_EQ(dialog->ESCCANCEL->toolTip(), "Discard changes");
    EXPECT_EQ(dialog->CloseB->toolTip(), "Close user information screen");

    QStringList lines;
    for (int i = 1; i <= 25; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // Of 25 lines, the second is 100 characters long; it is stored as ProjectInfoLines[2] and cut
    // to 80, while the name of 70 characters is cut to 60.
    lines[1] = QString(100, QLatin1Char('x'));
    dialog->USERBLOCK->setPlainText(lines.join('\n'));
    dialog->ProjectName->setText(QString(70, QLatin1Char('p')));
    dialog->F3OK->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(UserInfoCancelled);
    EXPECT_EQ(ProjectName, QString(60, QLatin1Char('p')));
    EXPECT_EQ(ProjectInfoLines[1], "line 1");
    EXPECT_EQ(ProjectInfoLines[2], QString(80, QLatin1Char('x')));
    EXPECT_EQ(ProjectInfoLines[20], "line 20");
    EXPECT_EQ(ProjectUserName, "Ann");
}

TEST_F(ProjectInfoTest, CancelKeepsTheProjectData) {
    ProjectName = QStringLiteral("Pump");
    Show();
    dialog->ProjectName->setText(QStringLiteral("Fan"));
    dialog->ESCCANCEL->click();
    EXPECT_TRUE(UserInfoCancelled);
    EXPECT_EQ(ProjectName, "Pump");
    // Cancel only leaves the globals alone; the widget keeps the edit.
    EXPECT_EQ(dialog->ProjectName->text(), "Fan") << "the edit stays until the next show refills it";

    Show();
    EXPECT_EQ(dialog->ProjectName->text(), "Pump");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    dialog->ProjectName->setText(QStringLiteral("Fan"));
    // Escape sent to the dialog itself does what the Cancel button does.
    QApplication::sendEvent(dialog.get(), &esc);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(UserInfoCancelled) << "Esc is Cancel";
    EXPECT_EQ(ProjectName, "Pump");
}

TEST_F(ProjectInfoTest, TheMemoTakesAtMost1600TypedOrPastedCharactersButEveryProjectLineWhole) {
    // Twenty full lines and their breaks are more than the user may type; none of them is cut.
    for (int i = 1; i <= 20; ++i)
        ProjectInfoLines[size_t(i)] = QString(80, QChar(QLatin1Char('A' + char(i % 26))));
    Show();
    // 20 lines of 80 plus 19 line breaks make 1619 characters, more than the 1600 a user may
    // enter, yet all are loaded.
    EXPECT_EQ(dialog->USERBLOCK->toPlainText().size(), 20 * 80 + 19);
    // CloseB is hidden in this form, but click() still fires it; it stores the memo, and the
    // twentieth line is stored whole.
    dialog->CloseB->click();
    EXPECT_EQ(ProjectInfoLines[20], QString(80, QLatin1Char('U')));

    // What the user types or pastes stops at the limit; nothing already there is lost.
    Show();
    dialog->USERBLOCK->clear();
    QApplication::clipboard()->setText(QString(2000, QLatin1Char('y')));
    dialog->USERBLOCK->paste();
    // A 2000-character paste into an empty memo keeps 1600 of them.
    EXPECT_EQ(dialog->USERBLOCK->toPlainText(), QString(1600, QLatin1Char('y')));
    dialog->USERBLOCK->moveCursor(QTextCursor::Start);
    QTest::keyClicks(dialog->USERBLOCK, QStringLiteral("zz"));
    QTest::keyClick(dialog->USERBLOCK, Qt::Key_Return);
    EXPECT_EQ(dialog->USERBLOCK->toPlainText(), QString(1600, QLatin1Char('y')));
    EXPECT_EQ(dialog->USERBLOCK->textCursor().position(), 0) << "the caret stays where the user typed";
    // Delete at the start frees one place, so of the two z typed only the first fits: one z and
    // 1599 y.
    QTest::keyClick(dialog->USERBLOCK, Qt::Key_Delete);
    QTest::keyClicks(dialog->USERBLOCK, QStringLiteral("zz"));
    EXPECT_EQ(dialog->USERBLOCK->toPlainText(), QStringLiteral("z") + QString(1599, QLatin1Char('y')));
    // With all 1600 selected, a paste may replace the selection, so 2000 characters again give
    // exactly 1600.
    dialog->USERBLOCK->selectAll();
    dialog->USERBLOCK->paste();
    EXPECT_EQ(dialog->USERBLOCK->toPlainText().size(), 1600) << "a paste replaces the selection";
}

// In the view-only form, OK and Cancel are hidden, but the memo stays editable. Close stores the
// edits and does not count as a cancel.
TEST_F(ProjectInfoTest, AfterALoadOnlyCloseWhichStoresTheEdits) {
    ProjectInfoViewOnly = true;
    Show();
    EXPECT_FALSE(dialog->F3OK->isVisible());
    EXPECT_FALSE(dialog->ESCCANCEL->isVisible());
    EXPECT_TRUE(dialog->CloseB->isVisible());
    EXPECT_FALSE(dialog->USERBLOCK->isReadOnly());
    dialog->USERBLOCK->setPlainText(QStringLiteral("edited"));
    dialog->CloseB->click();
    EXPECT_FALSE(UserInfoCancelled);
    EXPECT_EQ(ProjectInfoLines[1], "edited");
}

TEST_F(ProjectInfoTest, TheWriterGetsWhatTheDialogAccepted) {
    ASSERT_TRUE(ProjectInfoDialogHook);
    ProjectName = QStringLiteral("Pump");
    ScriptedMessages msgs;
    // When the hook shows the dialog named UserInformation, this lambda edits it and clicks OK,
    // with Accepted as the scripted result.
    msgs.ExpectDialog(QStringLiteral("UserInformation"), QDialog::Accepted, [](QDialog &d) {
        auto &u = static_cast<TUserInformation &>(d);
        u.username->setText(QStringLiteral("Bo"));
        u.USERBLOCK->setPlainText(QStringLiteral("a\nb"));
        u.F3OK->click();
    });
    // The hook returns what the dialog stored: the unedited name from ProjectName, the new user
    // name, and the memo split at its newlines.
    const std::optional<ProjectSections> accepted = ProjectInfoDialogHook();
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->Name, "Pump");
    EXPECT_EQ(accepted->UserName, "Bo");
    EXPECT_EQ(accepted->InfoLines, (QStringList{"a", "b"}));

    msgs.ExpectDialog(QStringLiteral("UserInformation"), QDialog::Rejected,
                      [](QDialog &d) { static_cast<TUserInformation &>(d).ESCCANCEL->click(); });
    // A cancelled dialog gives no value.
    EXPECT_FALSE(ProjectInfoDialogHook().has_value());
    EXPECT_TRUE(msgs.AllShown());

    dialog.reset();
    EXPECT_FALSE(ProjectInfoDialogHook) << "gone with the window";
}
