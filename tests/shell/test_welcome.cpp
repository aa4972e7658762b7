// The first run and the welcome window: the update question, the first-run panel, the default
// class, the six actions and the "Show welcome screen" box.
#include "model/vardrive.h"
#include "platform/settings.h"
#include "shell/autoupdatenote.h"
#include "shell/initmode.h"
#include "shell/proxy.h"
#include "shell/welcome.h"
#include "tests/support/scripted_messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// The PRG section of this key holds the flags the tests read and remove.
const QString Key = QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP");

QString Prg(const char *item) {
    return SettingsStore(Key).ReadString(QStringLiteral("PRG"), QLatin1String(item),
                                         QStringLiteral("<none>"));
}

// Finds a child of the dialog by object name and records a failure if none exists; an empty name
// matches any child of the type.
template <class T> T *Child(QDialog &d, const char *name) {
    T *w = d.findChild<T *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Saves and restores three options, and removes four PRG flags so each test starts with them
// absent. Each action hook records its 1-based number in ran, and the program setup hook records
// 100.
class WelcomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = {FirstRun, OptCheckUpdates, OptClass50Hz};
        SettingsStore store(Key);
        for (const char *v : {"K71PZRQ", "L4", "L24", "L50"})
            store.Remove(QStringLiteral("PRG"), QLatin1String(v));
        store.Flush();
        for (int i = 1; i <= TWelc::ActionCount; ++i)
            WelcomeCommandHooks[i] = [this, i] { ran << i; };
        WelcomeProgramSetupHook = [this] { ran << 100; };
    }
    void TearDown() override {
        FirstRun = saved[0];
        OptCheckUpdates = saved[1];
        OptClass50Hz = saved[2];
        WelcomeCommandHooks = {};
        WelcomeProgramSetupHook = nullptr;
        InitModeDefaultClass = false;
    }
    // The callback records whether update checks were on when the sequence called it: 1 on, 0 off,
    // -1 never called.
    void Run() {
        RunWelcomeSequence([this] { updateCheckStarted = OptCheckUpdates ? 1 : 0; });
    }
    std::array<bool, 3> saved{};
    TWelc welc;
    TINITMODE initmode;
    TProxyForm proxy;
    QList<int> ran;
    int updateCheckStarted = -1;
};
} // namespace

TEST_F(WelcomeTest, FirstRunAsksAboutUpdatesThenWelcomesWithItsPanel) {
    FirstRun = true;
    OptCheckUpdates = true;
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("AutoUpdateSelection"), 0, [](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Automatic Updates"));
        EXPECT_EQ(Child<QLabel>(d, "SoftwareTitle")->text(), QStringLiteral("K7 Link Software"));
        // True before the run, cleared as the question shows.
        EXPECT_FALSE(OptCheckUpdates) << "cleared on show";
        EXPECT_TRUE(Child<QRadioButton>(d, "R2")->isChecked());
        EXPECT_EQ(Prg("K71PZRQ"), QStringLiteral("0")) << "cleared as soon as the timer fired";
        // Closed without choosing R1, so update checks stay off and L50 stays "0".
        Child<QPushButton>(d, "CloseB")->click(); // without choosing Yes
    });
    m.ExpectDialog(QStringLiteral("Welc"), 0, [](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Welcome"));
        EXPECT_EQ(Prg("L50"), QStringLiteral("0"));
        auto *panel = Child<QWidget>(d, "FirstStartupPanel");
        // The empty name matches the first QStackedWidget found.
        EXPECT_EQ(Child<QStackedWidget>(d, "")->currentWidget(), panel);
        EXPECT_TRUE(Child<QCheckBox>(d, "ShowWelcome")->isChecked());
        Child<QPushButton>(d, "BitBtn1")->click();
    });
    Run();
    EXPECT_TRUE(m.AllShown());
    EXPECT_EQ(Prg("L50"), QStringLiteral("0"));
    // ShowWelcome was left checked, so L4 is stored as "1".
    EXPECT_EQ(Prg("L4"), QStringLiteral("1"));
    EXPECT_EQ(updateCheckStarted, 0) << "update checks stay off: the panel is hidden";
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(WelcomeTest, FirstRunYesAndTheProxyLink) {
    FirstRun = true;
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("AutoUpdateSelection"), 0, [&m](QDialog &d) {
        // The proxy dialog is expected from inside the question, where its link is activated. The
        // welcome is expected only after Close, in the order the program shows them.
        m.ExpectDialog(QStringLiteral("ProxyForm"), 0);
        static_cast<TAutoUpdateSelection &>(d).URL->linkActivated(QStringLiteral("proxy"));
        Child<QRadioButton>(d, "R1")->setChecked(true);
        Child<QPushButton>(d, "CloseB")->click();
        m.ExpectDialog(QStringLiteral("Welc"), 0,
                       [](QDialog &w) { Child<QPushButton>(w, "BitBtn1")->click(); });
    });
    Run();
    EXPECT_TRUE(m.AllShown());
    // Choosing R1 stores L50 as "1" and turns OptCheckUpdates on before the callback runs.
    EXPECT_EQ(Prg("L50"), QStringLiteral("1"));
    EXPECT_TRUE(OptCheckUpdates);
    EXPECT_EQ(updateCheckStarted, 1);
}

TEST_F(WelcomeTest, LaterRunsShowTheWelcomeWithoutTheQuestionOrThePanel) {
    FirstRun = false;
    OptCheckUpdates = true;
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("Welc"), 0, [](QDialog &d) {
        EXPECT_EQ(Child<QStackedWidget>(d, "")->currentWidget(), Child<QWidget>(d, "Actions"));
        Child<QCheckBox>(d, "ShowWelcome")->setChecked(false);
        Child<QPushButton>(d, "BitBtn1")->click();
    });
    Run();
    EXPECT_EQ(Prg("L4"), QStringLiteral("0")) << "the next start takes the start-up questions road";
    // Later runs leave K71PZRQ and L50 unwritten.
    EXPECT_EQ(Prg("K71PZRQ"), QStringLiteral("<none>"));
    EXPECT_EQ(Prg("L50"), QStringLiteral("<none>"));
    EXPECT_EQ(updateCheckStarted, 1);
}

TEST_F(WelcomeTest, EachActionRunsItsCommandAfterTheWindowClosed) {
    FirstRun = false;
    const char *names[] = {"Online", "NewProject", "OPENFILE", "QUICKSTART", "VISUAL", "Recover"};
    for (int i = 0; i < TWelc::ActionCount; ++i) {
        for (bool picture : {false, true}) {
            ran.clear();
            ScriptedMessages m;
            // Each action is tried by its button and by its picture, a tool button named after it
            // with "Image" appended.
            m.ExpectDialog(QStringLiteral("Welc"), 0, [&, i, picture](QDialog &d) {
                if (picture) {
                    auto *p = Child<QToolButton>(d, (QByteArray(names[i]) + "Image").constData());
                    EXPECT_EQ(p->toolTip(), QStringLiteral("Click here to activate"));
                    p->click();
                } else {
                    Child<QPushButton>(d, names[i])->click();
                }
                EXPECT_TRUE(ran.isEmpty()) << "not while the window is open";
                // WelcomeChoice holds the action's 1-based number while the window is still open;
                // its command runs only after the window closes.
                EXPECT_EQ(WelcomeChoice, i + 1);
            });
            Run();
            EXPECT_EQ(ran, QList<int>({i + 1})) << names[i];
            EXPECT_EQ(Prg("L4"), QStringLiteral("1"));
        }
    }
    const char *hints[] = {"Setup communication with the drive.",
                           "Start a new project",
                           "Open a project",
                           "Quick setup wizard",
                           "Visual setup",
                           "Recover drive"};
    for (int i = 0; i < TWelc::ActionCount; ++i)
        EXPECT_EQ(welc.Buttons[i]->toolTip(), QLatin1String(hints[i]));
}

TEST_F(WelcomeTest, ActionsWithoutTheirCommandAreDisabled) {
    // Hook 3 belongs to the third action, so Buttons[2] and Pictures[2] (0-based) are disabled and
    // Buttons[3] is not. With no program setup hook, BitBtn28 is disabled as well.
    WelcomeCommandHooks[3] = nullptr;
    WelcomeProgramSetupHook = nullptr;
    FirstRun = true;
    welc.FormShow();
    EXPECT_FALSE(welc.Buttons[2]->isEnabled());
    EXPECT_FALSE(welc.Pictures[2]->isEnabled());
    EXPECT_TRUE(welc.Buttons[3]->isEnabled());
    EXPECT_FALSE(welc.BitBtn28->isEnabled());
}

TEST_F(WelcomeTest, StartUsingProgramAsksForTheDefaultClass) {
    FirstRun = true;
    OptClass50Hz = false;
    welc.FormShow();
    ASSERT_TRUE(welc.FirstStartupPanelShown());
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("INITMODE"), 0, [](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Select Default Class"));
        EXPECT_TRUE(InitModeDefaultClass);
        auto *hz50 = Child<QRadioButton>(d, "Motor_50Hz");
        EXPECT_EQ(hz50->text(), QStringLiteral("50Hz, 220/440V Class"));
        EXPECT_EQ(Child<QRadioButton>(d, "Motor_60Hz")->text(), QStringLiteral("60Hz, 230/460V Class"));
        // OptClass50Hz is false, so 60Hz is the class selected on show.
        EXPECT_TRUE(Child<QRadioButton>(d, "Motor_60Hz")->isChecked()) << "the class in force";
        // In this default-class form, Accept replaces F3OK and ESCCANCEL; the drive initialisation
        // form below does the opposite.
        EXPECT_TRUE(Child<QPushButton>(d, "F3OK")->isHidden());
        EXPECT_TRUE(Child<QPushButton>(d, "ESCCANCEL")->isHidden());
        hz50->setChecked(true);
        Child<QPushButton>(d, "Accept")->click();
    });
    welc.StartUsing->click();
    EXPECT_TRUE(m.AllShown());
    EXPECT_FALSE(welc.FirstStartupPanelShown());
    // Accept hides the first-run panel and stores K71PZRQ as "0" and L24 as "1".
    EXPECT_EQ(Prg("K71PZRQ"), QStringLiteral("0"));
    EXPECT_EQ(Prg("L24"), QStringLiteral("1"));
    EXPECT_FALSE(OptClass50Hz) << "the option keeps its value until Program Setup reads the settings";
    // Accept in this form leaves InitModeCancelled true, unlike F3OK in the drive initialisation
    // form.
    EXPECT_TRUE(InitModeCancelled);

    // Program Setup: the panel goes, the window stays.
    welc.FormShow();
    // BitBtn28 runs the program setup hook once, recorded as 100, and hides the panel again.
    welc.BitBtn28->click();
    EXPECT_EQ(ran, QList<int>({100}));
    EXPECT_FALSE(welc.FirstStartupPanelShown());
}

TEST_F(WelcomeTest, ShowWelcomeBoxIsStoredHoweverTheWindowCloses) {
    FirstRun = false;
    for (int way = 0; way < 2; ++way) {
        welc.FormShow();
        welc.show();
        // Escape with the box unchecked, then close() with it checked: L4 follows the box either
        // way.
        welc.ShowWelcome->setChecked(way == 1);
        if (way == 0) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&welc, &esc);
        } else {
            welc.close();
        }
        EXPECT_FALSE(welc.isVisible());
        EXPECT_EQ(Prg("L4"), way == 1 ? QStringLiteral("1") : QStringLiteral("0"));
        // A window closed without an action leaves WelcomeChoice at 0.
        EXPECT_EQ(WelcomeChoice, 0);
    }
}

// The same dialog with InitModeDefaultClass false: its own title and texts, 50Hz preselected from
// OptClass50Hz, and Accept hidden. F3OK with 60Hz chosen clears InitModeCancelled and sets
// InitModeKind to 1.
TEST(InitModeDialog, DriveInitialisationForm) {
    TINITMODE d;
    InitModeDefaultClass = false;
    OptClass50Hz = true;
    d.FormShow();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Initialize Drive"));
    EXPECT_EQ(d.Motor_50Hz->text(), QStringLiteral("50Hz Motor Operation"));
    EXPECT_EQ(d.Label1->text(), QStringLiteral("All drive parameters will be set to factory default."));
    EXPECT_TRUE(d.Motor_50Hz->isChecked());
    EXPECT_TRUE(d.Accept->isHidden());
    EXPECT_TRUE(InitModeCancelled);
    d.Motor_60Hz->setChecked(true);
    d.F3OK->click();
    EXPECT_FALSE(InitModeCancelled);
    EXPECT_EQ(InitModeKind, 1);
    d.FormShow();
    d.ESCCANCEL->click();
    EXPECT_TRUE(InitModeCancelled);
    // This test has no fixture, so it resets the option itself.
    OptClass50Hz = false;
}
