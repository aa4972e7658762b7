// The main window's shell services: installed with the window, reaching its log, caption, status
// bar, network prelude, Report Info dialog and save question, and gone with it.
#include "platform/services.h"
#include "shell/drivecmds.h"
#include "shell/menu2.h"
#include "shell/userinfo2.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_line.h"
#include "tests/support/test_turns.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
class MainServices : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        form = std::make_unique<TMainForm>(TestLine());
        form->ProgramEnded = true;
    }
    void TearDown() override {
        form.reset();
        ReportInfoReadOnly = false;
        // The fixture builds a main window for every test so that Services() reaches it, and
        // destroys it before the base teardown. The report text is cleared afterwards because the
        // UserInformation2 dialog keeps its text from one call to the next.
        UserInformation2().USERBLOCK->clear();
        ShellTest::TearDown();
    }
    std::unique_ptr<TMainForm> form;
};

const QString SaveQuestion = QStringLiteral("Save K7 active parameter settings?");
} // namespace

TEST_F(MainServices, ReachTheMainWindowWhileItLives) {
    // No expectation is scripted, so the closing check that m.Shown is empty proves that nothing
    // was shown, both while the window lived and after it went.
    ScriptedMessages m; // nothing is asked
    ShellServices &s = Services();
    EXPECT_EQ(s.DialogParent(), form.get());
    EXPECT_TRUE(s.HelpAvailable());
    s.AddToEventLog(QStringLiteral("from below"));
    ASSERT_FALSE(form->EventLogLines().isEmpty());
    EXPECT_TRUE(form->EventLogLines().last().endsWith(QStringLiteral(" > from below")));
    s.SetCaption(QStringLiteral("K7 Link Software: b.K7T"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("K7 Link Software: b.K7T"));
    CommOnline = false;
    // ConnectionType 1 shows as NETWORK in the status panel. Set back to 0, a single drive is
    // assumed, and NetworkPrelude returns true without asking.
    ConnectionType = 1;
    s.UpdateStatusBar();
    EXPECT_EQ(form->StatusPanel1->text(), QStringLiteral(" OFFLINE, NETWORK"));
    ConnectionType = 0;
    EXPECT_TRUE(s.NetworkPrelude(nullptr, QString())) << "a single drive needs no pick";
    ProgramModified = false;
    // With ProgramModified false there is nothing to offer, so the call returns true and shows no
    // question.
    EXPECT_TRUE(s.OfferToSaveChanges()) << "nothing to save, nothing asked";

    // Gone with the window: the do-nothing services, nothing shown.
    form.reset();
    // Once the window is destroyed, Services() hands back a different object. Its calls show
    // nothing and report no parent and no help.
    ShellServices &none = Services();
    EXPECT_NE(&none, &s);
    EXPECT_EQ(none.DialogParent(), nullptr);
    EXPECT_FALSE(none.HelpAvailable());
    none.AddToEventLog(QStringLiteral("nobody listens"));
    none.SetCaption(QStringLiteral("nobody"));
    none.UpdateStatusBar();
    none.ShowHelp(QStringLiteral("QuickSetup"));
    LinkScheduler line;
    // ScanNetwork still runs inside a line turn and lets the turn finish, so InTurn returns true.
    EXPECT_TRUE(InTurn(line, [&none](LineTurn &t) { none.ScanNetwork(t); }));
    ConnectionType = 1;
    // Both gates answer true even in network mode with unsaved changes, so a caller without a
    // window goes on. The report calls give false and an empty text.
    EXPECT_TRUE(none.NetworkPrelude(nullptr, QStringLiteral("scan?")));
    ProgramModified = true;
    EXPECT_TRUE(none.OfferToSaveChanges());
    EXPECT_FALSE(none.ShowReportInformation(false));
    EXPECT_TRUE(none.ReportInformationText().isEmpty());
    EXPECT_TRUE(m.Shown.isEmpty());
    // These globals are set back by hand because the fixture's TearDown does not reset them.
    ConnectionType = 0;
    ProgramModified = false;
}

// In network mode with no scan yet, NetworkPrelude shows the caller's question as Information, and
// No makes it return false. An empty question falls back to NetworkNotScannedQuestion.
TEST_F(MainServices, NetworkPreludeOffersTheScanWithTheCallersQuestion) {
    ConnectionType = 1;
    NetworkScanned = false;
    ScriptedMessages m;
    m.Expect(MsgKind::Information, QStringLiteral("Scan now?"), MsgResult::No);
    EXPECT_FALSE(Services().NetworkPrelude(nullptr, QStringLiteral("Scan now?")));
    m.Expect(MsgKind::Information, NetworkNotScannedQuestion, MsgResult::No);
    EXPECT_FALSE(Services().NetworkPrelude(nullptr, QString())) << "an empty question is the usual one";
    EXPECT_TRUE(m.AllShown());
    ConnectionType = 0;
}

// Abort returns false, as does Yes followed by a cancelled Save As. Only No returns true, and it
// leaves ProgramModified set.
TEST_F(MainServices, SaveQuestionBeforeProgramMemoryIsReplaced) {
    ProgramModified = true;
    ScriptedMessages m;
    m.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Abort);
    EXPECT_FALSE(Services().OfferToSaveChanges());
    m.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::Yes);
    m.ExpectSaveFile(QString()); // Save as cancelled: the command stops
    EXPECT_FALSE(Services().OfferToSaveChanges());
    m.Expect(MsgKind::Confirmation, SaveQuestion, MsgResult::No);
    EXPECT_TRUE(Services().OfferToSaveChanges());
    EXPECT_TRUE(m.AllShown());
    EXPECT_TRUE(ProgramModified) << "No leaves the changes as they are";
    ProgramModified = false;
}

TEST_F(MainServices, ReportInformationDialogKeepsItsText) {
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("UserInformation2"), 1, [](QDialog &d) {
        auto &info = static_cast<TUserInformation2 &>(d);
        // The dialog is shown and events are processed first, because isVisible is true only for a
        // widget that is really on screen.
        info.show();
        QApplication::processEvents();
        EXPECT_TRUE(info.F3OK->isVisible());
        info.USERBLOCK->setPlainText(QStringLiteral("Line 4, pump P2"));
        info.F3OK->click();
    });
    // The dialog result 1 from F3OK counts as success, and the edited text becomes the report
    // text.
    EXPECT_TRUE(Services().ShowReportInformation(false));
    EXPECT_EQ(Services().ReportInformationText(), QStringLiteral("Line 4, pump P2"));

    m.ExpectDialog(QStringLiteral("UserInformation2"), 0, [](QDialog &d) {
        auto &info = static_cast<TUserInformation2 &>(d);
        info.show();
        QApplication::processEvents();
        EXPECT_TRUE(info.USERBLOCK->isReadOnly());
        EXPECT_TRUE(info.CloseB->isVisible());
        info.CloseB->click();
    });
    // In read-only mode the text box cannot be edited and Close is offered. Close ends the dialog
    // with 0 and still counts as success.
    EXPECT_TRUE(Services().ShowReportInformation(true)) << "Close is no cancel";

    m.ExpectDialog(QStringLiteral("UserInformation2"), 0, [](QDialog &d) {
        auto &info = static_cast<TUserInformation2 &>(d);
        info.show();
        QApplication::processEvents();
        info.ESCCANCEL->click();
    });
    // ESCCANCEL also ends with 0 but in editable mode that is a cancel: the call returns false and
    // the earlier text stays.
    EXPECT_FALSE(Services().ShowReportInformation(false));
    EXPECT_EQ(Services().ReportInformationText(), QStringLiteral("Line 4, pump P2"));
    EXPECT_TRUE(m.AllShown());
}
