// The quick setup: the command's roads through the selection window, the Drive Selection and the
// network prelude; the wizard's binding, fields, choices and its three ways to finish.
#include "link/errform.h"
#include "link/registers.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "link/serialsetup.h"
#include "link/statuswin.h"
#include "link/transfer.h"
#include "link/winv.h"
#include "model/drivetimers.h"
#include "model/groupbind.h"
#include "params/qsetupsel.h"
#include "tests/params/setup_fixture.h"
#include "tests/support/test_turns.h"
#include "tools/drivesim/drivesim.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// A window of the script, worked by pressing its button `name`.
std::function<void(QDialog &)> Press(const QString &name) {
    // The lambda keeps its own copy of the button name, so the step stays valid after Press
    // returns. ASSERT_NE only ends this lambda early when the button is missing, and it puts the
    // name into the failure message; the click is then skipped and the script goes on.
    return [name](QDialog &d) {
        auto *b = d.findChild<QAbstractButton *>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
    };
}

// Each text is handed to Expect or Allow as the whole message the command must show, so the
// wording, the spelling and the "\r\r" break in kTransferred must stay exactly as written.
const QString kOffline = QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?");
const QString kSelectModel = QStringLiteral("Please select a model for the Quick Setup in the next screen.");
const QString kBuildOffline = QStringLiteral("Would you like to create a Quick Setup File Offline?");
const QString kExit = QStringLiteral("Would you like to exit the Quick Setup Screen?");
const QString kTransferred = QStringLiteral(
    "Settings have been transfered to program memory!\r\rWould you like to exit the Quick Setup Screen?");
} // namespace

// The fixture adds only script helpers to SetupWindowTest; its SetUp just forwards to the base.
class QuickSetupTest : public SetupWindowTest {
protected:
    void SetUp() override { SetupWindowTest::SetUp(); }
    // The Drive Selection window of the script: its show, then Cancel or Accept.
    std::function<void(QDialog &)> DriveSelection(bool accept) {
        // The static_cast holds only because the step is registered under "CTRLMETH". FormShow
        // runs first so the window sets itself up before CtrlOK or Cancel is clicked, as it would
        // when shown.
        return [accept](QDialog &d) {
            auto &c = static_cast<TCTRLMETH &>(d);
            c.FormShow();
            (accept ? c.CtrlOK : c.Cancel)->click();
        };
    }
    // This is a reference into the fixture's services, so each read gives the current count of
    // status bar updates, not a copy taken at construction.
    int &statusBars = services.StatusBarUpdates;
};

// The script runs selection, then the model message, then a cancelled Drive Selection, and it
// lists no "QuickSetup" step. So any wizard that opened would be an unscripted window. Across
// these tests the number after a dialog's name is 1 where OFFLINE, ONLINE or an accepting button
// ends the window, and 0 where Cancel or nothing is pressed.
TEST_F(QuickSetupTest, OfflineWithACancelledDriveSelectionShowsNoWizard) {
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("QSetupSelection"), 1, Press(QStringLiteral("OFFLINE")));
    m.Expect(MsgKind::Information, kSelectModel, MsgResult::OK);
    m.ExpectDialog(QStringLiteral("CTRLMETH"), 0, DriveSelection(false));
    QuickSetupCommand(); // a wizard would be an unexpected window
    EXPECT_TRUE(m.AllShown());
    EXPECT_TRUE(Log.contains(QStringLiteral("Quick setup activated")));
    EXPECT_EQ(statusBars, 1) << "the status bar after the Drive Selection";
}

// Each road pairs a trace label with a function that fills a fresh script. The loop below runs the
// command once per road, so the scripts never share expectations.
TEST_F(QuickSetupTest, RoadsThatEndBeforeTheWizard) {
    struct Road {
        const char *what;
        std::function<void(ScriptedMessages &)> script;
    } roads[] = {
        {"Cancel",
         [](ScriptedMessages &m) {
             m.ExpectDialog(QStringLiteral("QSetupSelection"), 0, Press(QStringLiteral("Cancel")));
         }},
        {"Escape is Cancel",
         [](ScriptedMessages &m) {
             // Escape is sent straight to the dialog, and QuickSetupMode is checked inside the
             // step, while the selection window is still the one acting. Mode 0 is the same state
             // that Cancel leaves.
             m.ExpectDialog(QStringLiteral("QSetupSelection"), 0, [](QDialog &d) {
                 QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                 QApplication::sendEvent(&d, &esc);
                 EXPECT_EQ(QuickSetupMode, 0);
             });
         }},
        {"OFFLINE, Abort",
         [](ScriptedMessages &m) {
             // Abort on the model message ends the road before the Drive Selection, so that window
             // is not scripted.
             m.ExpectDialog(QStringLiteral("QSetupSelection"), 1, Press(QStringLiteral("OFFLINE")));
             m.Expect(MsgKind::Information, kSelectModel, MsgResult::Abort);
         }},
        {"ONLINE, going online leaves the link offline",
         [](ScriptedMessages &m) {
             m.ExpectDialog(QStringLiteral("QSetupSelection"), 1, Press(QStringLiteral("ONLINE")));
             // Yes calls the GoOnline hook. Here the hook only counts the call and leaves
             // CommOnline false, so the command stops without a wizard.
             m.Expect(MsgKind::Confirmation, kOffline, MsgResult::Yes);
         }},
        {"ONLINE, No, No",
         [](ScriptedMessages &m) {
             m.ExpectDialog(QStringLiteral("QSetupSelection"), 1, Press(QStringLiteral("ONLINE")));
             m.Expect(MsgKind::Confirmation, kOffline, MsgResult::No);
             // No to both questions means the link is not taken online and no offline file is
             // built, so nothing follows.
             m.Expect(MsgKind::Confirmation, kBuildOffline, MsgResult::No);
         }},
    };
    // Only one road answers Yes to the offline question, so the hook must run exactly once over
    // all five roads.
    int wentOnline = 0;
    SetupHooks.GoOnline = [&wentOnline] { ++wentOnline; };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.what);
        ScriptedMessages m;
        road.script(m);
        QuickSetupCommand();
        EXPECT_TRUE(m.AllShown());
    }
    EXPECT_EQ(wentOnline, 1);

    // A transfer running: only the log line.
    TransferBusy = true;
    Log.clear();
    QuickSetupCommand();
    EXPECT_EQ(Log, QStringList{QStringLiteral("Quick setup activated")});
    TransferBusy = false;
}

TEST_F(QuickSetupTest, RoadsThatReachTheWizard) {
    // Unlike the previous test, this hook sets CommOnline, so the "Yes" road goes on to the
    // wizard.
    SetupHooks.GoOnline = [] { CommOnline = true; };
    {
        SCOPED_TRACE("OFFLINE, a model chosen");
        ScriptedMessages m;
        m.ExpectDialog(QStringLiteral("QSetupSelection"), 1, Press(QStringLiteral("OFFLINE")));
        m.Expect(MsgKind::Information, kSelectModel, MsgResult::OK);
        m.ExpectDialog(QStringLiteral("CTRLMETH"), 1, DriveSelection(true));
        m.ExpectDialog(QStringLiteral("QuickSetup"), 0);
        QuickSetupCommand();
        EXPECT_TRUE(m.AllShown());
    }
    {
        SCOPED_TRACE("ONLINE, No, then built offline");
        ScriptedMessages m;
        m.ExpectDialog(QStringLiteral("QSetupSelection"), 1, Press(QStringLiteral("ONLINE")));
        m.Expect(MsgKind::Confirmation, kOffline, MsgResult::No);
        m.Expect(MsgKind::Confirmation, kBuildOffline, MsgResult::Yes);
        // After the Yes to an offline build, a model is chosen just as on the OFFLINE road, and
        // only then does the wizard open.
        m.ExpectDialog(QStringLiteral("CTRLMETH"), 1, DriveSelection(true));
        m.ExpectDialog(QStringLiteral("QuickSetup"), 0);
        QuickSetupCommand();
        EXPECT_TRUE(m.AllShown());
    }
    {
        SCOPED_TRACE("ONLINE, Yes: the link comes online");
        ScriptedMessages m;
        m.ExpectDialog(QStringLiteral("QSetupSelection"), 1, Press(QStringLiteral("ONLINE")));
        m.Expect(MsgKind::Confirmation, kOffline, MsgResult::Yes);
        // With the link online there is no Drive Selection step: the wizard follows the
        // confirmation directly. Its fields are checked inside the step, so the check sees them
        // before any user input. B007 shows "10.0", one decimal for its scale of 10. The title
        // keeps its trailing space.
        m.ExpectDialog(QStringLiteral("QuickSetup"), 0, [](QDialog &d) {
            // The wizard is filled before it is shown.
            auto &w = static_cast<TQuickSetup &>(d);
            EXPECT_EQ(qobject_cast<QLineEdit *>(w.DataControl(QStringLiteral("B007")))->text(),
                      QStringLiteral("10.0"));
            EXPECT_EQ(w.windowTitle(), QStringLiteral("Quick Setup "));
        });
        QuickSetupCommand();
        EXPECT_TRUE(m.AllShown());
        EXPECT_TRUE(CommOnline);
    }
    {
        SCOPED_TRACE("online in network mode: the prelude says stop, then go");
        // With ConnectionType 1 the command first asks the prelude and goes on only when it
        // returns true. The first call returns false against an empty script, so any window would
        // be unexpected. After go is set, the second call opens the wizard. Both calls are
        // counted.
        ConnectionType = 1;
        bool go = false;
        int preludes = 0;
        services.Prelude = [&](const QString &) {
            ++preludes;
            return go;
        };
        ScriptedMessages m;
        QuickSetupCommand();
        go = true;
        m.ExpectDialog(QStringLiteral("QuickSetup"), 0);
        QuickSetupCommand();
        EXPECT_TRUE(m.AllShown());
        EXPECT_EQ(preludes, 2);
    }
}

// FormShow is called more than once to show that it re-reads its state each time. ONLINE is
// enabled only once a GoOnline hook exists, and QuickSetupMode is reset from 2 to 0 on every show.
TEST_F(QuickSetupTest, SelectionWindow) {
    TQSetupSelection w;
    w.FormShow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quick Setup Selection"));
    EXPECT_EQ(w.Title->text(), QStringLiteral("Welcome to the K7 configuration wizard"));
    EXPECT_EQ(w.OFFLINE->toolTip(), QStringLiteral("Create quick setup file offline"));
    EXPECT_EQ(w.ONLINE->toolTip(), QStringLiteral("Setup Drive Online"));
    EXPECT_EQ(w.Cancel->toolTip(), QStringLiteral("Exit Quick Setup Selection"));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint) << "no border icons";
    EXPECT_FALSE(w.ONLINE->isEnabled()) << "going online is the main window's command";
    SetupHooks.GoOnline = [] {};
    w.FormShow();
    EXPECT_TRUE(w.ONLINE->isEnabled());
    QuickSetupMode = 2;
    w.FormShow();
    EXPECT_EQ(QuickSetupMode, 0) << "cancelled until a button says otherwise";
}

// The binding ties each data control to its parameter. The control's "Tag" property indexes
// ParamList from 1, and FieldCode of that record must equal the control's object name. Titles read
// "code space name". Unit labels exist for some lists, such as A050, but not for B009.
TEST_F(QuickSetupTest, BindingGivesTitlesUnitsAndTags) {
    auto w = OpenWizard();
    EXPECT_EQ(w->TitleLabel(QStringLiteral("A050"))->text(), QStringLiteral("A050 ") + Param('A', 50).Name);
    EXPECT_EQ(w->TitleLabel(QStringLiteral("B009"))->text(), QStringLiteral("B009 ") + Param('B', 9).Name);
    EXPECT_EQ(w->UnitLabel(QStringLiteral("B005"))->text(), QStringLiteral("Hz"));
    EXPECT_EQ(w->UnitLabel(QStringLiteral("B009")), nullptr) << "lists other than the terminals have no unit";
    EXPECT_NE(w->UnitLabel(QStringLiteral("A050")), nullptr);
    for (QWidget *c : w->DataControls()) {
        ASSERT_NE(c, nullptr);
        const int tag = c->property("Tag").toInt();
        ASSERT_GE(tag, 1) << c->objectName().toStdString();
        EXPECT_EQ(FieldCode(*ParamList[tag]), c->objectName());
    }
    // The counts fix the wizard's layout: 30 bound controls, 26 applications ending with "Stoker
    // Drives", and 6 pages titled "Step 1" to "Step 6".
    EXPECT_EQ(w->DataControls().size(), 30u);
    EXPECT_EQ(w->APP->count(), 26);
    EXPECT_EQ(w->APP->itemText(25), QStringLiteral("Stoker Drives"));
    EXPECT_EQ(w->WizardPages->count(), 6);
    EXPECT_EQ(w->WizardPages->tabText(5), QStringLiteral("Step 6"));

    // A long name is cut to 60 characters with its code.
    Param('A', 59).Name = QString(70, QLatin1Char('x'));
    w->BindWizardControls();
    EXPECT_EQ(w->TitleLabel(QStringLiteral("A059"))->text(),
              QStringLiteral("A059 ") + QString(55, QLatin1Char('x')));
}

// Renumbering A172 to 180 gives a record with no control. The saved copy keeps the original name
// so the expected log text can be built from it.
TEST_F(QuickSetupTest, RecordsWithoutAPlaceAreSkippedAndLogged) {
    // A record a flash file could bring: A180 has no place in any window.
    ParamRec &r = Param('A', 172);
    const ParamRec saved = r;
    r.Number = 180;
    auto w = OpenWizard();
    EXPECT_TRUE(Log.contains(QStringLiteral("Parameter A180 ") + saved.Name +
                             QStringLiteral(" has no place in the quick setup, not shown")));
    EXPECT_EQ(WizardEdit(*w, QStringLiteral("B007"))->text(), QStringLiteral("10.0")) << "the wizard goes on";

    // A list with no text for the control mode shows "-" disabled, once logged.
    ParamRec &s1 = Param('A', 50);
    // Choices are numbered from 1 to ChoiceCount. Clearing index 0 of every choice leaves the list
    // no text it can show for that mode, which gives the "-" case.
    for (int i = 1; i <= s1.ChoiceCount; ++i)
        s1.ChoiceModes[i][0] = false;
    // The log is cleared before FormShow, so the single "A050" line shows that the missing text is
    // logged once per show, not once per item.
    Log.clear();
    w->FormShow();
    QComboBox *list = WizardList(*w, QStringLiteral("A050"));
    EXPECT_EQ(list->currentText(), QStringLiteral("-"));
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(Log.filter(QStringLiteral("A050")).size(), 1);
}

TEST_F(QuickSetupTest, NavigationButtonsAndTabs) {
    auto w = OpenWizard();
    EXPECT_EQ(w->WizardPages->currentIndex(), 0);
    EXPECT_FALSE(w->BackStep->isEnabled());
    // Five Next clicks walk Step 1 to Step 6. After that the button is disabled, so NextStepClick
    // is called directly to show that the handler itself also stops at the last page.
    for (int i = 1; i <= 5; ++i) {
        w->NextStep->click();
        EXPECT_EQ(w->WizardPages->currentIndex(), i);
    }
    EXPECT_FALSE(w->NextStep->isEnabled());
    w->NextStepClick();
    EXPECT_EQ(w->WizardPages->currentIndex(), 5) << "no step after the last";
    w->BackStep->click();
    EXPECT_EQ(w->WizardPages->currentIndex(), 4);
    EXPECT_TRUE(w->NextStep->isEnabled());
    w->WizardPages->setCurrentIndex(0);
    // BackStepClick is called directly, because BackStep is disabled on the first page; it leaves
    // the index at 0.
    w->BackStepClick();
    EXPECT_EQ(w->WizardPages->currentIndex(), 0);
    EXPECT_EQ(w->NextStep->text(), QStringLiteral("&Next Step"));
    EXPECT_EQ(w->NextStep->toolTip(), QStringLiteral("Go to the next step"));
    EXPECT_EQ(w->BackStep->toolTip(), QStringLiteral("Go one step back"));
    EXPECT_EQ(w->PrintPage->toolTip(), QStringLiteral("Print page contents"));
    EXPECT_EQ(w->HelpButton->toolTip(), QStringLiteral("Get Help!"));
    EXPECT_EQ(w->CloseButton->toolTip(), QStringLiteral("Close window"));

    // A new show starts again on Step 1 with the first application.
    w->WizardPages->setCurrentIndex(3);
    w->APPSELECT[2]->setChecked(true);
    w->FormShow();
    EXPECT_EQ(w->WizardPages->currentIndex(), 0);
    EXPECT_TRUE(w->APPSELECT[0]->isChecked());
    EXPECT_EQ(w->APP->currentIndex(), 0);
}

TEST_F(QuickSetupTest, TypedValuesAreFilteredAndClampedOnLeaving) {
    auto w = OpenWizard();
    // The scale decides the decimals shown: 10 gives one place, as in "3600.0", and 100 gives two,
    // as in "0.10".
    QLineEdit *acc = WizardEdit(*w, QStringLiteral("B007"));   // 0 .. 3600, scale 10
    QLineEdit *upper = WizardEdit(*w, QStringLiteral("B005")); // 0.1 .. 650, scale 100
    struct Case {
        QLineEdit *field;
        const char *typed;
        const char *shown;
    } cases[] = {
        {acc, "3700", "3600.0"},    {acc, "5", "5.0"},     {upper, "", "0.10"},
        {upper, "-5", "0.10"},      {acc, "1a2b", "12.0"}, // letters never get in
        {acc, "1234567", "3600.0"}, // the seventh character neither: 123456 is above the maximum
    };
    for (const Case &c : cases) {
        Enter(c.field, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // Only a transfer writes program memory, so B007 keeps the 10.0 it had when the wizard opened.
    EXPECT_EQ(Memory('B', 7), 10.0f) << "leaving a field does not touch program memory";
    // KeyLock reports whether a key may enter the field: digits may, letters may not.
    EXPECT_TRUE(w->KeyLock(acc, QStringLiteral("7")));
    EXPECT_FALSE(w->KeyLock(acc, QStringLiteral("e")));

    // The lists of the wizard drop the backspace key, the application list too; B009's does not.
    auto backspace = [](QComboBox *list) {
        list->setEditable(true); // a backspace that got through reaches the line edit
        list->setEditText(QStringLiteral("x"));
        Type(list, QStringLiteral("\b"));
        return list->currentText();
    };
    for (const char *name : {"B000", "A050", "A055"})
        EXPECT_EQ(backspace(WizardList(*w, QString::fromLatin1(name))), QStringLiteral("x")) << name;
    EXPECT_EQ(backspace(w->APP), QStringLiteral("x"));
    EXPECT_EQ(backspace(WizardList(*w, QStringLiteral("B009"))), QString());
}

TEST_F(QuickSetupTest, CloseOnTheLastStepLeavesProgramMemoryUnchanged) {
    // The array has MaxParams + 1 slots because parameters are numbered from 1; slot 0 is left
    // unused.
    std::array<float, MaxParams + 1> before{};
    for (int i = 1; i <= ParamCount; ++i)
        before[i] = ParamList[i]->ModeValues[0];
    auto w = OpenWizard();
    // One edit of each kind is made (a typed field, a list, a reference option and an application)
    // so Close is shown to discard all of them.
    Enter(WizardEdit(*w, QStringLiteral("B007")), QStringLiteral("25"));
    Pick(WizardList(*w, QStringLiteral("A050")), 3);
    w->REFERENCE[4]->click();
    w->APPSELECT[2]->click();
    w->WizardPages->setCurrentIndex(5);
    w->CloseButton->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
    for (int i = 1; i <= ParamCount; ++i)
        EXPECT_EQ(ParamList[i]->ModeValues[0], before[i]) << FieldCode(*ParamList[i]).toStdString();
    EXPECT_FALSE(ProgramModified);
}

TEST_F(QuickSetupTest, TransferCommitsWhatChangedAndTheSources) {
    // A053 holds a value for which its list has no text. The field keeps it only because the field
    // is never touched, and the transfer then leaves it unchanged.
    Memory('A', 53) = 99; // a value no text stands for: untouched, it stays
    Memory('B', 8) = 4000;
    ScriptedMessages m;
    // The warning for A0-53 is the first entry in the script, ahead of both transfer
    // confirmations.
    m.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING DISABLED : A0-53"));
    auto w = OpenWizard();
    EXPECT_TRUE(w->REFERENCE[0]->isChecked()) << "the options show program memory";
    EXPECT_TRUE(w->RUNSTOP[0]->isChecked());
    // 3700 is above the maximum, so it is clamped to 3600 on leaving and 3600 reaches memory.
    Enter(WizardEdit(*w, QStringLiteral("B007")), QStringLiteral("3700"));
    Enter(WizardEdit(*w, QStringLiteral("A061")), QStringLiteral("12.5"));
    QComboBox *s3 = WizardList(*w, QStringLiteral("A052"));
    Pick(s3, ItemOf(s3, 5));  // 05-Jog
    w->REFERENCE[3]->click(); // Communication
    w->RUNSTOP[1]->click();   // User terminals
    // Choosing a run/stop option sets the B000 list at once, before any transfer.
    EXPECT_EQ(WizardList(*w, QStringLiteral("B000"))->currentData().toInt(), 1) << "the list follows";
    m.Expect(MsgKind::Confirmation, kTransferred, MsgResult::No);
    // With No, GO1 has already committed the settings, as the checks below show, and the wizard
    // stays open. A second GO1 commits again and closes, because of the Yes.
    w->GO1->click();
    EXPECT_TRUE(w->isVisible()) << "No stays in the wizard";
    EXPECT_EQ(Memory('B', 7), 3600.0f);
    EXPECT_EQ(Memory('A', 61), 12.5f);
    EXPECT_EQ(Memory('A', 52), 5.0f);
    // The options map to list values, not to their own index. REFERENCE[3] stores 4 (see the
    // referenceValues table in the next test).
    EXPECT_EQ(Memory('B', 4), 4.0f) << "the list's own value for Communication";
    EXPECT_EQ(Memory('B', 0), 1.0f);
    EXPECT_EQ(Memory('B', 8), 4000.0f) << "an untouched field keeps its value";
    EXPECT_EQ(Memory('A', 53), 99.0f);
    EXPECT_TRUE(ProgramModified);
    EXPECT_FALSE(GroupWindowChanged);

    m.Expect(MsgKind::Confirmation, kTransferred, MsgResult::Yes);
    w->GO1->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(m.AllShown());
}

TEST_F(QuickSetupTest, SourcesAreTheValuesOfTheirListItems) {
    // Option indexes map to list values: the run options 0, 1 and 2 store 0, 1 and 2; the
    // reference options 0 to 4 store 0, 1, 2, 4 and 5. Value 3 belongs to no option.
    const int runValues[] = {0, 1, 2};
    const int referenceValues[] = {0, 1, 2, 4, 5};
    for (int option = 0; option < 5; ++option) {
        SCOPED_TRACE(option);
        auto w = OpenWizard();
        w->REFERENCE[option]->click();
        // RUNSTOP has only three options, so only the first three cases set and check B000.
        if (option < 3)
            w->RUNSTOP[option]->click();
        ScriptedMessages m;
        m.Expect(MsgKind::Confirmation, kTransferred, MsgResult::Yes);
        w->TransferClick();
        EXPECT_EQ(Memory('B', 4), float(referenceValues[option]));
        if (option < 3) {
            EXPECT_EQ(Memory('B', 0), float(runValues[option]));
        }
    }

    // A stored value no option stands for: no option chosen, and the value stays.
    Memory('B', 4) = 3; // 03-Up/Down Freq. Control (MFIT)
    auto w = OpenWizard();
    for (QRadioButton *b : w->REFERENCE)
        EXPECT_FALSE(b->isChecked());
    ScriptedMessages m;
    m.Expect(MsgKind::Confirmation, kTransferred, MsgResult::Yes);
    w->TransferClick();
    EXPECT_EQ(Memory('B', 4), 3.0f);

    // A list without the text of an option: the option cannot be chosen.
    ParamRec &ref = Param('B', 4);
    // With ChoiceCount 5 the list lacks the text that REFERENCE[4] stands for, so that option is
    // disabled while the others stay enabled.
    ref.ChoiceCount = 5; // no "05-Pulse follower"
    w = OpenWizard();
    EXPECT_FALSE(w->REFERENCE[4]->isEnabled());
    EXPECT_TRUE(w->REFERENCE[3]->isEnabled());
}

TEST_F(QuickSetupTest, ApplicationClassAndTheCustomPanel) {
    struct Case {
        int choice, application, cls;
    } cases[] = {{0, 0, 0},  {0, 1, 1}, {0, 8, 1}, {0, 12, 1}, {0, 20, 1},
                 {0, 21, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 2}};
    for (const Case &c : cases) {
        auto w = OpenWizard();
        w->APP->setCurrentIndex(c.application);
        w->APPSELECT[c.choice]->click();
        // isVisibleTo is used because the wizard itself is never shown here; it tests whether the
        // panel would be visible inside it.
        EXPECT_EQ(w->VFPanel->isVisibleTo(w.get()), c.choice == 3);
        EXPECT_EQ(w->APP->isEnabled(), c.choice == 0);
        // The class is computed on request, so it is refreshed before it is read.
        w->UpdateApplicationClass();
        EXPECT_EQ(w->ApplicationClass, c.cls) << c.choice << " " << c.application;
    }

    // A variable-torque load raises the minimum frequency to 1 Hz, unless the field was edited;
    // the hidden custom fields are committed all the same.
    ScriptedMessages m;
    // Allow rather than Expect is used because two transfers answer the same question.
    m.Allow(MsgKind::Confirmation, kTransferred, MsgResult::Yes);
    auto w = OpenWizard();
    w->APPSELECT[3]->click();
    // A129 is typed while the custom panel is visible (choice 3). Switching to choice 2 hides the
    // panel, yet the value is still committed.
    Enter(WizardEdit(*w, QStringLiteral("A129")), QStringLiteral("5"));
    w->APPSELECT[2]->click();
    EXPECT_FALSE(w->VFPanel->isVisibleTo(w.get()));
    w->TransferClick();
    // A136 was not edited in this wizard, so choice 2 raises it to 1 Hz.
    EXPECT_EQ(Memory('A', 136), 1.0f);
    EXPECT_EQ(Memory('A', 129), 5.0f);
    w = OpenWizard();
    w->APPSELECT[2]->click();
    // Once A136 is edited, the transfer keeps the typed 2.5 instead of raising it.
    Enter(WizardEdit(*w, QStringLiteral("A136")), QStringLiteral("2.5"));
    w->TransferClick();
    EXPECT_EQ(Memory('A', 136), 2.5f);
}

TEST_F(QuickSetupTest, ConfirmationOptionAsksFirst) {
    // With the option on, the transfer asks a warning first. Cancel there commits nothing and
    // leaves ProgramModified false.
    OptConfirmProgramChange = true;
    auto w = OpenWizard();
    Enter(WizardEdit(*w, QStringLiteral("B007")), QStringLiteral("20"));
    ScriptedMessages m;
    m.Expect(MsgKind::Warning,
             QStringLiteral("Settings will now be transfered to program memory!, Continue?"),
             MsgResult::Cancel);
    w->TransferClick();
    EXPECT_EQ(Memory('B', 7), 10.0f);
    EXPECT_FALSE(ProgramModified);

    bool saved = false;
    // The hook records that it ran and returns true, so the save counts as done and the exit
    // question follows.
    SetupHooks.SaveAs = [&saved] { return saved = true; };
    // FormShow refills the fields from program memory, which still holds 10, so 20 has to be typed
    // again.
    w->FormShow();
    Enter(WizardEdit(*w, QStringLiteral("B007")), QStringLiteral("20"));
    m.Expect(MsgKind::Warning,
             QStringLiteral("Settings will be transfered to program memory and saved to disk!, Continue?"),
             MsgResult::Yes);
    m.Expect(MsgKind::Confirmation, kExit, MsgResult::Yes);
    // The save path asks its own warning, which mentions the disk. It then commits, saves through
    // the hook, asks the exit question, and closes on Yes.
    w->SaveParaClick();
    EXPECT_TRUE(saved);
    EXPECT_EQ(Memory('B', 7), 20.0f);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(m.AllShown());
}

TEST_F(QuickSetupTest, TheMainWindowsCommandsHelpPrintAndThePicture) {
    auto w = OpenWizard();
    // GO2 is enabled only when a WriteAll hook exists, GO3 only when SaveAs does, and Help only
    // when services.Help is set. FormShow re-checks each of them.
    EXPECT_FALSE(w->GO2->isEnabled()) << "no write all to run";
    EXPECT_FALSE(w->GO3->isEnabled()) << "no Save as to run";
    EXPECT_TRUE(w->GO1->isEnabled());
    EXPECT_FALSE(w->HelpButton->isEnabled());
    EXPECT_EQ(w->GO1->toolTip(), QStringLiteral("Transfer parameters"));
    EXPECT_EQ(w->GO3->toolTip(), QStringLiteral("Transfer parameters and save parameters to disk"));

    int writes = 0;
    // The hook asserts ProgramModified, which proves GO2 commits the settings to program memory
    // before the write-all starts.
    SetupHooks.WriteAll = [&writes](LineTurn &) {
        ++writes;
        EXPECT_TRUE(ProgramModified) << "the settings are in program memory first";
    };
    QStringList &topics = services.HelpTopics;
    services.Help = true;
    w->FormShow();
    EXPECT_TRUE(w->GO2->isEnabled());
    EXPECT_TRUE(w->HelpButton->isEnabled());
    w->HelpButton->click();
    EXPECT_EQ(topics, QStringList{QStringLiteral("QuickSetup")});
    {
        ScriptedMessages m;
        m.Expect(MsgKind::Confirmation, kExit, MsgResult::No);
        // No to the exit question after the write keeps the wizard open, and the write has run
        // once.
        w->GO2->click();
        EXPECT_EQ(writes, 1);
        EXPECT_TRUE(w->isVisible());
    }

    // Print Page: the window without its button bar, which comes back afterwards.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("page.pdf"));
    {
        ScriptedMessages m;
        // The print dialog is scripted to accept and print to a PDF in a temporary folder, so the
        // file's existence proves the page was printed.
        m.ExpectPrintDialog(true, pdf);
        w->PrintPage->click();
    }
    EXPECT_TRUE(QFile::exists(pdf));
    // The button bar is hidden only while the page prints and must be visible again afterwards.
    EXPECT_TRUE(w->ButtonBar->isVisible());

    // The AIN picture of step 2.
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("AINVIEW"), 0);
    w->AINButton->click();
    EXPECT_TRUE(m.AllShown());
    // AINVIEW is read after its dialog step, so the title check uses the window that the button
    // opened.
    EXPECT_EQ(AINVIEW->windowTitle(), QStringLiteral("AIN"));
    EXPECT_EQ(w->AINButton->toolTip(), QStringLiteral("Click here to view AIN input terminals"));
}

// GO 2 with a write all that runs the real transfer against the simulated drive.
class QuickSetupLinkTest : public QuickSetupTest {
protected:
    // The order matters. The serial module is set up before the simulated station is added and
    // started. The port opens on the simulator's device path only after the simulator is running,
    // and a failed ASSERT stops SetUp there. The WriteAll hook sends the whole ParamList for
    // ControlMode through the turn it is given.
    void SetUp() override {
        QuickSetupTest::SetUp();
        InitSerialModule();
        ComEchoBack = false;
        ResponseDelayMs = 10;
        sim.AddStation(1, DriveType, FirmwareList[FirmwareIndex + 1]->FirmwareNo);
        sim.Start();
        ASSERT_TRUE(sim.IsOpen());
        ASSERT_TRUE(port.OpenLinkPort(sim.DevicePath()));
        CommOnline = true;
        OptConfirmDriveChange = false;
        OptScanInfoDialog = false;
        SetupHooks.Line = &line;
        SetupHooks.WriteAll = [](LineTurn &turn) { SendAllParameters(turn, ParamList, ControlMode, 0); };
    }
    // The port is closed before the simulator stops, the reverse of SetUp.
    void TearDown() override {
        port.CloseLinkPort();
        sim.Stop();
        QuickSetupTest::TearDown();
    }
    // Reads station 1's register at the parameter's Tag, that is, what the simulated drive holds.
    int Held(char group, int number) const { return sim.Register(1, Param(group, number).Tag); }

    TDriveTimers timers;
    drivesim::DriveSim sim;
    // line must be declared before port and setup: both are initialised from it, and members are
    // built in declaration order.
    LinkScheduler line; // the wizard's write-all waits for the line through it
    LinkPort &port = line.Port();
    TSerialsetup setup{line};
    TERRFORM errform;
    TStatusWin statusWin;
    TWinV winV;
};

TEST_F(QuickSetupLinkTest, WriteToTheDriveSendsTheCommittedSettings) {
    // Register B004 starts at 0, so the 5 read at the end can only come from this write.
    ASSERT_EQ(Held('B', 4), 0);
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("QuickSetup"), 1, [this](QDialog &d) {
        auto &w = static_cast<TQuickSetup &>(d);
        w.REFERENCE[4]->click(); // Pulse follower
        w.RUNSTOP[2]->click();   // Communication
        // 42.5 at scale 10 reaches the drive as 425.
        Enter(WizardEdit(w, QStringLiteral("B007")), QStringLiteral("42.5"));
        Pick(WizardList(w, QStringLiteral("A051")), ItemOf(WizardList(w, QStringLiteral("A051")), 14));
        w.WizardPages->setCurrentIndex(5);
        // The log is cleared just before GO2, so RequestCount counts only the requests of this
        // write-all.
        sim.ClearLog();
        w.GO2->click();
        EXPECT_FALSE(w.isVisible()) << "Yes to the exit question";
    });
    // The exit question is listed after the dialog step but is asked during the GO2 click inside
    // it; Yes closes the wizard.
    m.Expect(MsgKind::Confirmation, kExit, MsgResult::Yes);
    QuickSetupCommand();
    EXPECT_TRUE(m.AllShown());
    EXPECT_EQ(Held('B', 4), 5) << "Pulse follower as its list's value";
    EXPECT_EQ(Held('B', 0), 2);
    EXPECT_EQ(Held('B', 7), 425);
    EXPECT_EQ(Held('A', 51), 14);
    EXPECT_GT(sim.RequestCount(), 100) << "the whole parameter set went to the drive";
    EXPECT_EQ(Memory('B', 4), 5.0f);
    EXPECT_TRUE(ProgramModified);
    // TransferBusy must be false again once the write-all has ended.
    EXPECT_FALSE(TransferBusy);
}

// A GO clicked again while GO 2's write-all runs (its requests wait and let clicks through), or
// while the drive is identified before it: the click meets the transfer's guard. Program memory
// keeps what the first GO took, nothing is saved or written again, and the exit question comes
// once, after the last write.
TEST_F(QuickSetupLinkTest, AGoClickedDuringItsOwnWriteAllMeetsTheTransfersGuard) {
    const struct {
        const char *name;
        QPushButton *TQuickSetup::*go;
        // duringTransfer picks when the second click comes: during the parameter writes, or while
        // the drive type and firmware are being read.
        bool duringTransfer; // else while the drive is identified, before the writes
    } cases[] = {
        {"GO1 during the writes", &TQuickSetup::GO1, true},
        {"GO2 during the writes", &TQuickSetup::GO2, true},
        {"GO3 during the writes", &TQuickSetup::GO3, true},
        {"GO1 while the drive is identified", &TQuickSetup::GO1, false},
        {"GO2 while the drive is identified", &TQuickSetup::GO2, false},
        {"GO3 while the drive is identified", &TQuickSetup::GO3, false},
    };
    int writeAlls = 0, saves = 0;
    // As the main window's Write all: nothing while a transfer runs, the drive identified first.
    SetupHooks.WriteAll = [&writeAlls](LineTurn &turn) {
        if (TransferBusy)
            return;
        ++writeAlls;
        if (ScanDriveProcedure(turn, 1))
            SendAllParameters(turn, ParamList, ControlMode, 0);
    };
    SetupHooks.SaveAs = [&saves] {
        ++saves;
        return true;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same memory 10.0 and register 100, so a stale 425 from an
        // earlier case cannot pass the register check.
        writeAlls = saves = 0;
        Memory('B', 7) = 10.0f;
        sim.SetRegister(1, Param('B', 7).Tag, 100);
        bool clicked = false;
        int writesAtClick = 0;
        ScriptedMessages m;
        m.ExpectDialog(QStringLiteral("QuickSetup"), 1, [&](QDialog &d) {
            auto &w = static_cast<TQuickSetup &>(d);
            // The wizard is shown before the clicks, because all of them here are sent as mouse
            // events.
            w.show();
            Enter(WizardEdit(w, QStringLiteral("B007")), QStringLiteral("42.5"));
            w.WizardPages->setCurrentIndex(5);
            QTimer click;
            // A 1 ms timer fires while the GO2 click is still being handled, because the pending
            // requests let events through.
            click.setInterval(1);
            QObject::connect(&click, &QTimer::timeout, [&] {
                // The identification's reads are short: a click in its pauses is one during it too.
                if (clicked || (c.duringTransfer && !AnyTransactionPending(line)) || !TransferBusy ||
                    sim.Log().empty())
                    return;
                const QByteArray last = sim.Log().back().frame;
                // Bytes 2 and 3 of the last request form the register, high byte first: for
                // example, 0x01 and 0x2C give 300. A frame shorter than 4 bytes gives -1, which
                // counts as not identifying.
                const int reg = last.size() >= 4 ? Byte(last[2]) << 8 | Byte(last[3]) : -1;
                const bool identifying = reg == RegDriveType || reg == RegFirmware;
                // The writes case skips identification frames and the first 16 requests. The
                // identification case clicks only while a drive type or firmware read is the
                // latest request.
                if (c.duringTransfer ? identifying || sim.RequestCount() < 16 : !identifying)
                    return;
                clicked = true;
                // The request count at the click lets the end of the test prove that over 100 more
                // requests followed it.
                writesAtClick = sim.RequestCount();
                // What a second commit would take into program memory.
                Enter(WizardEdit(w, QStringLiteral("B007")), QStringLiteral("12.5"));
                QTest::mouseClick(w.*c.go, Qt::LeftButton);
            });
            click.start();
            sim.ClearLog();
            QTest::mouseClick(w.GO2, Qt::LeftButton);
            click.stop();
            EXPECT_FALSE(w.isVisible()) << "Yes to the one exit question";
        });
        m.Expect(MsgKind::Confirmation, kExit, MsgResult::Yes);
        QuickSetupCommand();
        EXPECT_TRUE(m.AllShown());
        ASSERT_TRUE(clicked) << "the write-all was over before the click";
        EXPECT_GT(sim.RequestCount(), writesAtClick + 100) << "the click came long before the end";
        // One write-all and no save show that the second GO, GO3 included, did nothing while the
        // transfer was busy.
        EXPECT_EQ(writeAlls, 1);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(Memory('B', 7), 42.5f) << "program memory as the first GO took it";
        EXPECT_EQ(Held('B', 7), 425);
        EXPECT_FALSE(TransferBusy);
    }
}
