// The main window's Keypad launcher and the safety warning before it.
#include "link/netscan.h"
#include "model/drivesize.h"
#include "panels/panel.h"
#include "platform/treecombo.h"
#include "shell/warning.h"
#include "tests/shell/mainroad_fixture.h"
#include "trend/oscil.h"

#include <QCheckBox>
#include <QTest>
#include <QTreeWidgetItem>

namespace {
// Fixture for the Keypad entry; its helpers read the stored warning choice and script the keypad's
// appearance.
class KeypadLauncher : public MainRoadTest {
protected:
    // Reads L28 of section PRG; the default "missing" lets a test tell an absent value from any
    // written one, "0" included.
    static QString StoredL28() {
        SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        return store.ReadString(QStringLiteral("PRG"), QStringLiteral("L28"), QStringLiteral("missing"));
    }
    // Scripts the keypad as the next dialog, closed with result 0, and checks it is the same
    // OPERATOR window each time.
    static void ExpectKeypad(ScriptedMessages &msgs) {
        msgs.ExpectDialog(QStringLiteral("OPERATOR"), 0, [](QDialog &d) { EXPECT_EQ(&d, OPERATOR); });
    }
};

// Offline only the keypad is scripted, so the launcher must open it with no warning first; opening
// it offline leaves PanelOffline set.
TEST_F(KeypadLauncher, OfflineOpensTheKeypadWithoutWarning) {
    ASSERT_NE(OPERATOR, nullptr);
    EXPECT_EQ(OPERATOR->parent(), nullptr) << "a window of its own";
    ScriptedMessages msgs;
    ExpectKeypad(msgs);
    main->Keypad->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(PanelOffline);

    // TransferBusy is global, so it is cleared right after this check to keep it out of what
    // follows.
    TransferBusy = true;
    main->Keypad->trigger(); // nothing while a transfer runs
    TransferBusy = false;
}

// Online the warning comes before the keypad, which is why OptOperatorWarning must be on at the
// start.
TEST_F(KeypadLauncher, WarningTickedAndClosedIsNotShownAgain) {
    GoOnline();
    ASSERT_TRUE(OptOperatorWarning);
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("Warning"), 0, [](QDialog &d) {
        auto &w = static_cast<TWarning &>(d);
        w.FormShow();
        EXPECT_FALSE(w.DontShow->isChecked());
        EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
        // Ticking DontShow and closing with CloseBtn both turns the option off and writes "0" as
        // L28.
        w.DontShow->setChecked(true);
        w.CloseBtn->click();
    });
    ExpectKeypad(msgs);
    main->Keypad->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_FALSE(PanelOffline);
    EXPECT_FALSE(OptOperatorWarning);
    EXPECT_EQ(StoredL28(), QStringLiteral("0"));

    // With only the keypad scripted, the ticked choice must now skip the warning.
    ScriptedMessages again;
    ExpectKeypad(again);
    main->Keypad->trigger();
    EXPECT_TRUE(again.AllShown());
}

TEST_F(KeypadLauncher, WarningClosedOtherwiseKeepsTheSettingUnwritten) {
    GoOnline();
    // Removing and flushing L28 first makes "missing" the expected reading unless the launcher
    // writes it.
    SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    store.Remove(QStringLiteral("PRG"), QStringLiteral("L28"));
    store.Flush();
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("Warning"), 0, [](QDialog &d) {
        auto &w = static_cast<TWarning &>(d);
        w.FormShow();
        w.DontShow->setChecked(true);
        // Rejecting instead of pressing CloseBtn still turns the option off in memory but leaves
        // the stored value untouched.
        w.reject();
    });
    ExpectKeypad(msgs);
    main->Keypad->trigger();
    EXPECT_FALSE(OptOperatorWarning) << "for this session";
    EXPECT_EQ(StoredL28(), QStringLiteral("missing"));
}

TEST_F(KeypadLauncher, AltKOpensTheKeypadWithoutAmbiguity) {
    // Static because a lambda must capture nothing to convert to a QtMessageHandler function
    // pointer, so it reaches the list and the previous handler as statics.
    static QStringList warnings;
    static QtMessageHandler old = nullptr;
    warnings.clear();
    // Handed on: the checks of the test main and Qt's own output still see every message.
    old = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &m) {
        warnings << m;
        if (old)
            old(type, context, m);
    });
    ScriptedMessages msgs;
    ExpectKeypad(msgs);
    main->activateWindow();
    // The Alt+K shortcut only reaches an active window, so the key click waits for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::keyClick(main.get(), Qt::Key_K, Qt::AltModifier);
    // The previous handler is put back right after the key click, so later output no longer lands
    // in the list.
    qInstallMessageHandler(old);
    EXPECT_TRUE(msgs.AllShown());
    // Qt logs a message containing "Ambiguous" when one shortcut belongs to several actions; none
    // may appear.
    for (const QString &w : warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("Ambiguous"))) << w.toStdString();
}

// The Trending command and the tree's ": Trend Recorder": the trend window made at start-up,
// modal over the main window, then the status bar is refreshed.
class TrendLauncher : public MainRoadTest {};

// The trend window exists before any launch, as a window-modal child of the main window.
TEST_F(TrendLauncher, TrendingOpensTheTrendWindowAndRefreshesTheStatusBar) {
    ASSERT_NE(Oscilloscope, nullptr);
    EXPECT_EQ(Oscilloscope->parentWidget(), main.get());
    EXPECT_EQ(Oscilloscope->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(main->TrendRecorder->isEnabled());
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("Oscilloscope"), 0, [](QDialog &d) {
        EXPECT_EQ(&d, Oscilloscope);
        EXPECT_TRUE(TrendOffline);
        DriveType = 401; // as a playback of another model leaves it
        // The keypad, open beside the window, goes with it.
        OPERATOR->show();
        Oscilloscope->CloseB->trigger();
        EXPECT_FALSE(OPERATOR->isVisible());
    });
    // DriveType changes while the window is open, so the text for 401 proves the bar is refreshed
    // after the window returns.
    main->TrendRecorder->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_EQ(main->StatusPanel2->text(), QLatin1Char(' ') + DriveTypeToText(401));

    TransferBusy = true;
    main->TrendRecorder->trigger(); // nothing while a transfer runs
    TransferBusy = false;

    // Once online the same launcher opens the window with TrendOffline cleared.
    GoOnline();
    ScriptedMessages online;
    online.ExpectDialog(QStringLiteral("Oscilloscope"), 0, [](QDialog &) { EXPECT_FALSE(TrendOffline); });
    main->TrendRecorder->trigger();
    EXPECT_TRUE(online.AllShown());
}

TEST_F(TrendLauncher, GoOnATrendRecorderEntryOpensItForThatDrive) {
    // Reset is asserted set before it is called; then station 012 and an entry labelled x1 are
    // added.
    ConnectionType = 2;
    NetworkScanned = true;
    ASSERT_TRUE(MainNetworkTree.Reset);
    MainNetworkTree.Reset();
    MainNetworkTree.AddDrive(QStringLiteral("012 K7: 200V: 0.5HP/ 0.4 kW"), NodeChildTexts(12));
    MainNetworkTree.AddDrive(QStringLiteral("x1 K7"), {QStringLiteral("x1: Trend Recorder")});
    QTreeWidgetItem *root = main->NetworkRoot();
    ASSERT_NE(root, nullptr);
    QTreeWidgetItem *entry = nullptr;
    // Finds the first drive's Trend Recorder entry by its exact text.
    for (int i = 0; i < root->child(0)->childCount(); ++i)
        if (root->child(0)->child(i)->text(0) == QStringLiteral("012: Trend Recorder"))
            entry = root->child(0)->child(i);
    ASSERT_NE(entry, nullptr);
    // 7 is a sentinel: it stays only if nothing selects a drive.
    StationAddress = 7;
    ScriptedMessages msgs;
    // An entry that yields no station address does nothing.
    main->NETWORK->Pick(root->child(1)->child(0));
    main->GoNetwork->trigger();
    EXPECT_EQ(StationAddress, 7);

    main->NETWORK->Pick(entry);
    // "012" gives station 12, already set when the trend window opens.
    msgs.ExpectDialog(QStringLiteral("Oscilloscope"), 0, [](QDialog &) { EXPECT_EQ(StationAddress, 12); });
    main->GoNetwork->trigger();
    EXPECT_TRUE(msgs.AllShown());
}
} // namespace
