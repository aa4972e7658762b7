// The parameter windows with the shell's services of a test and no main window: what they ask of
// the shell goes through the services, and the windows live under the parent the services give.
#include "params/overview.h"
#include "params/search.h"
#include "tests/params/setup_fixture.h"

#include <QPushButton>

namespace {
// Each test starts with no overview or search window, with the services giving owner as the parent
// and help available; a test that needs other services changes them after SetUp.
class ServicesTest : public SetupWindowTest {
protected:
    void SetUp() override {
        SetupWindowTest::SetUp();
        // A window left over from an earlier test would keep its old parent, so both are destroyed
        // before Parent is set and every parentWidget check sees a freshly built window.
        DestroyOverviewWindow();
        DestroySearchWindow();
        services.Parent = owner.get();
        services.Help = true;
    }
    void TearDown() override {
        DestroySearchWindow();
        SetupWindowTest::TearDown();
    }
};
} // namespace

TEST_F(ServicesTest, OverviewTakesItsParentAndHelpFromTheServices) {
    ScriptedMessages m;
    bool shown = false;
    // The callback runs while the overview is up: it checks the parent and the help entry, and
    // triggering help records the topic checked below.
    m.ExpectDialog(QStringLiteral("PRMVIEW1"), 0, [&](QDialog &d) {
        shown = true;
        EXPECT_EQ(d.parentWidget(), owner.get());
        auto &view = static_cast<TPRMVIEW1 &>(d);
        EXPECT_TRUE(view.HelpContents1->isEnabled());
        view.HelpContents1->trigger();
    });
    ShowProgramMemoryOverview();
    EXPECT_TRUE(m.AllShown());
    EXPECT_TRUE(shown);
    // The overview asked the services for its parent exactly once.
    EXPECT_EQ(services.Count(QStringLiteral("DialogParent")), 1);
    EXPECT_EQ(services.HelpTopics, QStringList{QStringLiteral("Parameter_Overview")});

    // Without help from the shell the entry is disabled.
    services.Help = false;
    // The test calls UpdateHookedEntries after changing the flag; the help entry then takes its
    // state from services.Help.
    PRMVIEW1->UpdateHookedEntries();
    EXPECT_FALSE(PRMVIEW1->HelpContents1->isEnabled());
}

TEST_F(ServicesTest, SearchDialogLivesUnderTheServicesParent) {
    TSearchIt *s = SearchItWindow();
    EXPECT_EQ(s->parentWidget(), owner.get());
    EXPECT_EQ(SearchItWindow(), s) << "one dialog";
    EXPECT_EQ(services.Count(QStringLiteral("DialogParent")), 1);

    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("SearchIt"), 0,
                   [](QDialog &d) { static_cast<TSearchIt &>(d).CloseB->click(); });
    RunParameterSearch();
    EXPECT_TRUE(m.AllShown());

    // Freed with its parent; the next one is made anew.
    owner.reset();
    // Resetting owner frees the search dialog with it, and with Parent now null the next call must
    // build a new dialog that has no parent.
    services.Parent = nullptr;
    TSearchIt *again = SearchItWindow();
    EXPECT_EQ(again->parentWidget(), nullptr);
}

TEST_F(ServicesTest, WizardAsksThePreludeAndRefreshesTheStatusBar) {
    CommOnline = true;
    ConnectionType = 1;
    services.Calls.clear();
    {
        SCOPED_TRACE("the prelude says stop: no wizard");
        // A prelude that returns false stops the command after the event log entry and the prelude
        // call, whose argument is empty.
        services.Prelude = [](const QString &) { return false; };
        ScriptedMessages m;
        QuickSetupCommand();
        EXPECT_TRUE(m.AllShown());
        EXPECT_EQ(services.Calls, (QStringList{QStringLiteral("AddToEventLog: Quick setup activated"),
                                               QStringLiteral("NetworkPrelude: ")}))
            << "the usual question, nothing else asked";
    }
    services.Calls.clear();
    // With no prelude set the wizard is shown, so a null prelude does not stop it.
    services.Prelude = nullptr;
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("QuickSetup"), 0, [&](QDialog &d) {
        EXPECT_EQ(d.parentWidget(), owner.get());
        auto &w = static_cast<TQuickSetup &>(d);
        EXPECT_TRUE(w.HelpButton->isEnabled());
        w.HelpButton->click();
    });
    QuickSetupCommand();
    EXPECT_TRUE(m.AllShown());
    EXPECT_EQ(services.Calls.value(1), QStringLiteral("NetworkPrelude: "));
    EXPECT_EQ(services.Calls.last(), QStringLiteral("UpdateStatusBar")) << "after the wizard closed";
    EXPECT_EQ(services.Count(QStringLiteral("DialogParent")), 1);
    EXPECT_EQ(services.HelpTopics, QStringList{QStringLiteral("QuickSetup")});
    CommOnline = false;
    ConnectionType = 0;
}
