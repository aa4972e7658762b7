// The main window's menus, toolbars, status bar and launchers: every entry with its caption and
// shortcut, the command table, what is disabled, the layout kept between runs, and Go!.
#include "link/netscan.h"
#include "panels/autotune.h"
#include "panels/status.h"
#include "params/search.h"
#include "platform/treecombo.h"
#include "shell/pictures.h"
#include "shell/setup.h"
#include "tests/shell/mainroad_fixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Fixture for the menu tests; Entries flattens a list of actions into comparable strings.
class MainMenus : public MainRoadTest {
protected:
    // Each separator becomes "|", and when withShortcuts holds, a non-empty shortcut is appended
    // in parentheses, so New with Ctrl+N gives "New (Ctrl+N)"; with withShortcuts false only the
    // text is kept.
    static QStringList Entries(const QList<QAction *> &actions, bool withShortcuts = true) {
        QStringList texts;
        for (const QAction *a : actions) {
            if (a->isSeparator()) {
                texts << "|";
                continue;
            }
            QString t = a->text();
            if (withShortcuts && !a->shortcut().isEmpty())
                t += " (" + a->shortcut().toString() + ")";
            texts << t;
        }
        return texts;
    }
};
} // namespace

TEST_F(MainMenus, MenusWithTheirEntriesAndShortcuts) {
    QStringList menus;
    for (QAction *a : main->menuBar()->actions())
        menus << a->text();
    // Titles are compared exactly, mnemonic ampersands and the trailing space of "K7 Drive "
    // included.
    EXPECT_EQ(menus, (QStringList{"&File", "K7 Drive ", "&Startup", "&Help"}));
    EXPECT_EQ(Entries(main->FileMenu->actions()),
              (QStringList{"New (Ctrl+N)", "|", "Open... (F3)", "Open backup", "|", "Save (F2)", "Save as...",
                           "|", "&Project information (F4)", "|", "Program setup", "|", "Reopen file 1",
                           "Reopen file 2", "Reopen file 3", "Reopen file 4", "|", "Exit (Alt+X)"}));
    EXPECT_EQ(Entries(main->DriveMenu->actions()),
              (QStringList{"Go Online/Offline (Ctrl+O)",
                           "|",
                           "K7 drive selection (voltage and size) (Ctrl+D)",
                           "Serial setup (Ctrl+S)",
                           "|",
                           "Read all parameters from the K7 drive (Ctrl+R)",
                           "Write all parameters to the K7 drive (Ctrl+W)",
                           "|",
                           "Restore program parameters to factory default",
                           "Initialize K7 drive",
                           "|",
                           "Basic Parameters (Ctrl+B)",
                           "Advanced Parameters (Ctrl+A)",
                           "|",
                           "Overview parameter settings program memory (Ctrl+V)",
                           "Overview parameters in the K7 drive (Ctrl+Alt+V)",
                           "Modified parameter list (Ctrl+P)",
                           "|",
                           "Search for parameters (F5)",
                           "|",
                           "Compare K7 drive settings to memory (Ctrl+C)",
                           "Compare K7 drive settings to file (Ctrl+Alt+C)",
                           "|",
                           "Quick setup (Ctrl+Q)",
                           "Visual setup (Ctrl+U)"}));
    EXPECT_EQ(Entries(main->StartupMenu->actions()),
              (QStringList{"Keypad (Alt+K)", "Monitor (Alt+M)", "Diagnostics (Alt+D)", "Trending (Alt+T)",
                           "|", "Auto Tuning (Alt+A)"}));
    EXPECT_EQ(Entries(main->HelpMenu->actions()),
              (QStringList{"Help Contents (F1)", "|", "User manual (PDF)", "|", "Visit us on the web", "|",
                           "Check for updates", "|", "About"}));
    // The four HIS entries at indexes 1 to 4 stay hidden while there is no history.
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(main->HIS[size_t(n)]->isVisible()) << "no history yet";
}

TEST_F(MainMenus, ToolbarsShareTheEntriesActions) {
    QStringList bars;
    // Only the window's direct toolbar children are listed, in child order.
    for (QToolBar *b : main->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly))
        bars << b->windowTitle();
    EXPECT_EQ(bars, (QStringList{"Main", "Parameters", "Networking Menu"}));
    // Named entries must be the very QAction objects the menus use; separators have no names, so
    // they are taken from the bar itself at 1, 4, 7 and 9, which pins their positions.
    EXPECT_EQ(main->MainBar->actions(),
              (QList<QAction *>{main->New1, main->MainBar->actions()[1], main->LoadDrivefile1, main->SaveFile,
                                main->MainBar->actions()[4], main->SerialSetup1, main->Drive_Selection,
                                main->MainBar->actions()[7], main->Visualprogramming1,
                                main->MainBar->actions()[9], main->Contents1}));
    QStringList large;
    // The large buttons are compared by iconText, their short captions, not by their menu texts.
    for (QAction *a : main->ParametersBar->actions())
        large << (a->isSeparator() ? QStringLiteral("|") : a->iconText());
    EXPECT_EQ(large, (QStringList{"OFFLINE", "|", "Overview", "Parameters", "Read", "Write", "|", "Keypad",
                                  "Monitor", "Diagnostics", "Trending"}));
    EXPECT_TRUE(main->OLN->isCheckable());
    EXPECT_EQ(main->OLN->toolTip(), "Press here to go Online!");
    EXPECT_EQ(main->Drive_Selection->iconText(), "K7 drive selection");
    EXPECT_EQ(main->ParametersPopup->actions(), (QList<QAction *>{main->GroupBasic, main->GroupAdvanced}));
    // InstantPopup makes a press on the Parameters button open its popup directly, with no
    // separate arrow.
    auto *parameters =
        qobject_cast<QToolButton *>(main->ParametersBar->widgetForAction(main->dxBarLargeButton9));
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->popupMode(), QToolButton::InstantPopup);
    // The click handler is called directly; the popup is hidden again so it stays out of the later
    // checks.
    main->dxBarLargeButton9Click();
    EXPECT_TRUE(main->ParametersPopup->isVisible());
    main->ParametersPopup->hide();
    EXPECT_TRUE(main->NetworkBar->isHidden()) << "single drive";
    EXPECT_EQ(main->NETWORK->toolTip(), "Select network item and then press 'Go' button");
    EXPECT_EQ(main->size(), QSize(1016, 680));
    ASSERT_NE(main->Image1, nullptr);
    EXPECT_EQ(main->Image1->objectName(), "Image1");
}

TEST_F(MainMenus, CommandTableAndWhatWaitsForItsWindow) {
    const char *handlers[] = {"NewClick",
                              "LoadDrivefile1Click",
                              "LoadBackupfile1Click",
                              "SaveFileClick",
                              "SaveDriveFile1Click",
                              "UserInformation1Click",
                              "Programsetup1Click",
                              "ExitProgramClick",
                              "OLNClick",
                              "Drive_Selection_Click",
                              "SerialSetup1Click",
                              "Readsettingsfromdrive1Click",
                              "Writesettingstodrive1Click",
                              "RestoreDefaultClick",
                              "InitializeDriveClick",
                              "GroupBasicClick",
                              "GroupAdvancedClick",
                              "Memory1Click",
                              "DriveSettings1Click",
                              "ModifiedParametersClick",
                              "searchClick",
                              "Programsettingstodrive1Click",
                              "CompareFiletodrive1Click",
                              "QuickClick",
                              "Visualprogramming1Click",
                              "KeypadClick",
                              "MonitorPanelClick",
                              "DiagnosticsClick",
                              "TrendRecorderClick",
                              "AutotuningClick",
                              "Contents1Click",
                              "MANUAL1"};
    // Each listed handler name must map to an action; MANUAL1 is the one without the Click ending.
    for (const char *h : handlers)
        EXPECT_NE(main->CommandAction(QLatin1String(h)), nullptr) << h;
    // Lookup is by bare name: the class-qualified form and an unknown name both give nullptr.
    EXPECT_EQ(main->CommandAction("TMainForm.NewClick"), nullptr);
    EXPECT_EQ(main->CommandAction("NoSuchClick"), nullptr);
    EXPECT_EQ(main->CommandAction("OLNClick"), main->OLN);
    EXPECT_EQ(main->CommandAction("Memory1Click"), main->Memory1);

    // These commands are enabled right after start-up, before any other step of the test.
    for (const char *ready :
         {"NewClick", "InitializeDriveClick", "GroupBasicClick", "UserInformation1Click",
          "Programsetup1Click", "searchClick", "OLNClick", "QuickClick", "Visualprogramming1Click",
          "DiagnosticsClick", "KeypadClick", "AutotuningClick", "MonitorPanelClick", "TrendRecorderClick"})
        EXPECT_TRUE(main->CommandAction(QLatin1String(ready))->isEnabled()) << ready;

    // The setups come with their hooks.
    int quick = 0, visual = 0;
    main->QuickSetupHook = [&] { ++quick; };
    main->VisualSetupHook = [&] { ++visual; };
    // UpdateHookedEntries enables Quick and Visual setup once their hooks are set, and triggering
    // each runs its hook exactly once.
    main->UpdateHookedEntries();
    EXPECT_TRUE(main->Quick->isEnabled());
    EXPECT_TRUE(main->Visualprogramming1->isEnabled());
    main->Quick->trigger();
    main->Visualprogramming1->trigger();
    EXPECT_EQ(quick, 1);
    EXPECT_EQ(visual, 1);
    EXPECT_EQ(EventLog().last(), "Visual setup activated");
    main->QuickSetupHook = nullptr;
    main->VisualSetupHook = nullptr;
    // With the hooks cleared, showing the Drive menu recomputes the enabled state, so Quick turns
    // off again.
    emit main->DriveMenu->aboutToShow();
    EXPECT_FALSE(main->Quick->isEnabled());
}

TEST_F(MainMenus, StatusBarPanelsShowTheStateAndRunTheirCommands) {
    // Panel texts begin with a single space, as every expected value here shows.
    EXPECT_EQ(main->StatusPanel1->text(), " OFFLINE, SINGLE");
    EXPECT_EQ(main->StatusPanel2->text(), " 200V: 0.5HP/ 0.4 kW");
    // The class text follows OptClass50Hz, whichever way start-up left it.
    EXPECT_EQ(main->StatusPanelClass->text(), OptClass50Hz ? " 220V/440V/50Hz" : " 230V/460V/60Hz");
    EXPECT_EQ(main->StatusPanel1->toolTip(), "Serial communication status, click here to change");
    EXPECT_EQ(main->StatusPanel2->toolTip(), "Drive type selected, click here to change");
    EXPECT_EQ(main->StatusPanelClass->toolTip(), "Default voltage class selected, click here to change");
    EXPECT_EQ(main->SpeedButton6->toolTip(), "Search for parameter(s)");
    EXPECT_EQ(main->UpdatePanel->toolTip(), "Click here to update software");
    // UpdateStatusBar is what brings the changed option into the class panel.
    OptClass50Hz = true;
    main->UpdateStatusBar();
    EXPECT_EQ(main->StatusPanelClass->text(), " 220V/440V/50Hz");

    // Each dialog is scripted before the click that opens it: the first panel runs serial setup,
    // the connection answer and a cancelled drive selection, and ends with the link online.
    ScriptedMessages msgs;
    AcceptSerialSetup(msgs);
    AnswerConnected(msgs, false);
    CancelDriveSelection(msgs);
    QTest::mouseClick(main->StatusPanel1, Qt::LeftButton);
    EXPECT_TRUE(CommOnline);
    // The class panel opens the program setup and the search button opens the search dialog, both
    // rejected here.
    msgs.ExpectDialog(QStringLiteral("PSetup"), QDialog::Rejected);
    QTest::mouseClick(main->StatusPanelClass, Qt::LeftButton);
    msgs.ExpectDialog(QStringLiteral("SearchIt"), QDialog::Rejected);
    main->SpeedButton6->click();
    EXPECT_TRUE(msgs.AllShown());
}

TEST_F(MainMenus, LaunchersOfTheParameterWindowsAndTheProjectInformation) {
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("GroupB0"), 0);
    main->GroupBasic->trigger();
    EXPECT_EQ(EventLog().last(), "Basic parameter group activated");
    msgs.ExpectDialog(QStringLiteral("GroupA0"), 0);
    main->GroupAdvanced->trigger();
    // Opening Advanced Parameters from the menu leaves no parameter highlighted, shown as -1.
    EXPECT_EQ(AdvancedHighlightNumber, -1);

    // The flag is set first to show the menu entry clears it: the form opens editable, with OK and
    // Cancel visible and Close hidden.
    ProjectInfoViewOnly = true;
    msgs.ExpectDialog(QStringLiteral("UserInformation"), 0, [](QDialog &d) {
        auto &u = static_cast<TUserInformation &>(d);
        EXPECT_TRUE(u.F3OK->isVisibleTo(&u));
        EXPECT_TRUE(u.ESCCANCEL->isVisibleTo(&u));
        EXPECT_FALSE(u.CloseB->isVisibleTo(&u));
    });
    main->UserInformation1->trigger();
    EXPECT_FALSE(ProjectInfoViewOnly);

    // Search: the dialog, then the overview of what it found.
    msgs.ExpectDialog(QStringLiteral("SearchIt"), 0, [](QDialog &d) {
        // Typing a term and pressing the search button leads on to the overview of the results,
        // and the term is kept in LastSearchText.
        auto &s = static_cast<TSearchIt &>(d);
        s.SearchBox->setEditText(QStringLiteral("Motor"));
        s.SearchB->click();
    });
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    main->search->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(LastSearchText, "Motor");
}

TEST_F(MainMenus, BarLayoutIsKeptBetweenRuns) {
    main->MainBar->hide();
    {
        // The script lives in its own block so it ends before the window is destroyed and
        // restarted.
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Confirmation, QStringLiteral("End K7 Link Software?"), MsgResult::OK);
        EXPECT_TRUE(main->close());
    }
    const SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7"));
    // Closing after the confirmation writes the layout under MENU, LAYOUT in the parent key.
    EXPECT_FALSE(store.ReadString(QStringLiteral("MENU"), QStringLiteral("LAYOUT"), QString()).isEmpty());
    main.reset();
    main = StartProgram({});
    main->show();
    main->Timer1.stop();
    EXPECT_TRUE(main->MainBar->isHidden());
    EXPECT_FALSE(main->ParametersBar->isHidden());
    EXPECT_TRUE(main->NetworkBar->isHidden()) << "the network row follows the link settings";
}

TEST_F(MainMenus, GoInTheNetworkTree) {
    // A network link with a finished scan and one drive, station 001, whose five entries are
    // parameters, monitors, trend, diagnostics and firmware.
    ConnectionType = 2;
    OpenPort();
    NetworkScanned = true;
    ASSERT_TRUE(MainNetworkTree.Reset);
    MainNetworkTree.Reset();
    MainNetworkTree.AddDrive(QStringLiteral("001 K7: 200V: 0.5HP/ 0.4 kW"),
                             {QStringLiteral("001: Parameters"), QStringLiteral("001: Monitors"),
                              QStringLiteral("001: Trend Recorder"), QStringLiteral("001: Diagnostics"),
                              QStringLiteral("001: Firmware Rev.#1.29")});
    QTreeWidgetItem *root = main->NetworkRoot();
    ASSERT_NE(root, nullptr);
    QTreeWidgetItem *drive = root->child(0);
    // 7 is a sentinel station: it stays only when Go selects no drive.
    StationAddress = 7;
    ScriptedMessages msgs;
    // Nothing picked and the root: nothing at all.
    main->GoNetwork->trigger();
    main->NETWORK->Pick(root);
    main->GoNetwork->trigger();
    EXPECT_EQ(StationAddress, 7);
    // The drive's own entry and its firmware entry select the drive and open nothing.
    for (QTreeWidgetItem *item : {drive, drive->child(4)}) {
        SCOPED_TRACE(item->text(0).toStdString());
        StationAddress = 7;
        main->NETWORK->Pick(item);
        main->GoNetwork->trigger();
        // Both entries set the station to 1, the drive's "001".
        EXPECT_EQ(StationAddress, 1);
    }
    // sim has seen no request: selecting a drive alone sends nothing.
    EXPECT_EQ(sim.RequestCount(), 0);
    StationAddress = 7;

    // Diagnostics: the status window of that drive, made for this use.
    main->NETWORK->Pick(drive->child(3));
    // The status window is shown inside the script to check its live title and modality, then
    // closed so Go can return.
    msgs.ExpectDialog(QStringLiteral("StatFault"), 0, [](QDialog &d) {
        d.show();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("K7 Status and Fault Diagnoses : ONLINE"));
        EXPECT_EQ(d.windowModality(), Qt::WindowModal) << "modal over the main window only";
        d.close();
    });
    main->GoNetwork->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(StationAddress, 1);
    EXPECT_FALSE(PanelOffline);
    EXPECT_EQ(main->findChildren<TStatFault *>().size(), 0) << "freed after its use";
    StationAddress = 7;

    // Trend Recorder: the trend window on that drive.
    main->NETWORK->Pick(drive->child(2));
    msgs.ExpectDialog(QStringLiteral("Oscilloscope"), 0);
    main->GoNetwork->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(StationAddress, 1);
    StationAddress = 7;

    // Parameters: the model is switched even for the same one, then the drive's values come.
    ProgramModified = true;
    main->NETWORK->Pick(drive->child(0));
    // With unsaved changes, switching the model first asks to save; answering No discards them, so
    // ProgramModified ends false.
    msgs.Expect(MsgKind::Confirmation, QStringLiteral("Save K7 active parameter settings?"), MsgResult::No);
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    main->GoNetwork->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(StationAddress, 1);
    // Afterwards the firmware number is 129 and memory matches the drive, showing the drive's
    // values were read in.
    EXPECT_EQ(FirmwareNo, 129);
    EXPECT_FALSE(ProgramModified);
    EXPECT_EQ(MemoryDiffersFromDrive(), QStringList());
}

// The editing keys in a text field or view act on the text, never on the window's command of
// the same shortcut (Compare, Advanced Parameters, View Memory); outside the text the command's
// shortcut works.
TEST_F(MainMenus, EditingKeysInTextActOnTheText) {
    // Shortcuts only fire in the active window, so the test waits for it before any key press.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    int commands = 0;
    // The three commands own Ctrl+C, Ctrl+A and Ctrl+V; they are enabled and counted so any
    // trigger from a text field shows up in commands.
    for (QAction *a : {main->Programsettingstodrive1, main->GroupAdvanced, main->Memory1}) {
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, main.get(), [&commands] { ++commands; });
    }
    // Three extra text widgets in the status bar: editable, read-only and an editable combo box.
    auto *line = new QLineEdit(QStringLiteral("typed text"), main->statusBar());
    auto *readOnly = new QLineEdit(QStringLiteral("shown text"), main->statusBar());
    readOnly->setReadOnly(true);
    auto *combo = new QComboBox(main->statusBar());
    combo->setEditable(true);
    combo->setEditText(QStringLiteral("list text"));
    for (QWidget *w :
         {static_cast<QWidget *>(line), static_cast<QWidget *>(readOnly), static_cast<QWidget *>(combo)})
        main->statusBar()->addWidget(w);
    // Two log lines give the event log view text to select and copy.
    AddToEventLog(QStringLiteral("first"));
    AddToEventLog(QStringLiteral("second"));
    main->InfoC->show();

    const std::vector<QWidget *> texts = {main->InfoCenter, line, readOnly, combo};
    // Each widget is focused and sent select all, copy, paste and undo; the clipboard is cleared
    // first so a non-empty result comes from this widget.
    for (QWidget *w : texts) {
        SCOPED_TRACE(w->metaObject()->className());
        w->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), w);
        QApplication::clipboard()->clear();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
        EXPECT_FALSE(QApplication::clipboard()->text().isEmpty()) << "all selected and copied";
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(commands, 0);
    }
    // Pasting the whole text over itself and undoing leaves the line unchanged; the read-only
    // field and the log keep their text.
    EXPECT_EQ(line->text(), QStringLiteral("typed text")) << "pasted over itself, then undone";
    EXPECT_EQ(readOnly->text(), QStringLiteral("shown text"));
    EXPECT_TRUE(main->InfoCenter->toPlainText().contains(QStringLiteral("second")));

    // Outside any text the shortcut is the command's.
    main->InfoCenter->clearFocus();
    main->setFocus();
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("GroupA0"), 0);
    // With the focus on the window, Ctrl+A reaches Advanced Parameters, so the count rises to
    // exactly 1.
    QTest::keyClick(main.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(commands, 1);
}

TEST_F(MainMenus, AutoTuningOpensModalOverTheMainWindowWithTheOfflineFlag) {
    ScriptedMessages msgs;
    // Both flags start false, so PanelOffline seen true in the window proves the launcher set it
    // from the offline link.
    CommOnline = false;
    PanelOffline = false;
    msgs.ExpectDialog(QStringLiteral("AutoT"), 0, [this](QDialog &d) {
        d.show();
        EXPECT_TRUE(PanelOffline);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("K7 Auto Tuning : OFFLINE"));
        EXPECT_EQ(d.windowModality(), Qt::WindowModal) << "modal over the main window only";
        EXPECT_EQ(d.parentWidget(), main.get());
        EXPECT_FALSE(static_cast<TAutoT &>(d).Timer1Enabled()) << "nothing polled offline";
        d.close();
    });
    main->Autotuning->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(EventLog().contains("Auto Tuning: ACTIVATED"));
    // Exactly one auto-tuning window exists after use, and the second launch must show that same
    // one.
    ASSERT_EQ(main->findChildren<TAutoT *>().size(), 1) << "made at start-up and kept";
    TAutoT *kept = main->findChildren<TAutoT *>().front();
    // The next opening shows the same window.
    msgs.ExpectDialog(QStringLiteral("AutoT"), 0, [kept](QDialog &d) { EXPECT_EQ(&d, kept); });
    main->Autotuning->trigger();
    EXPECT_TRUE(msgs.AllShown());
}
