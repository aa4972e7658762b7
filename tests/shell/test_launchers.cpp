// The main window's Keypad launcher and the safety warning before it.
#include "panels/panel.h"
#include "shell/warning.h"
#include "tests/shell/mainroad_fixture.h"

#include <QCheckBox>
#include <QTest>

namespace {
class KeypadLauncher : public MainRoadTest {
protected:
    static QString StoredL28() {
        SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
        return store.ReadString(QStringLiteral("PRG"), QStringLiteral("L28"), QStringLiteral("missing"));
    }
    static void ExpectKeypad(ScriptedMessages &msgs) {
        msgs.ExpectDialog(QStringLiteral("OPERATOR"), 0, [](QDialog &d) { EXPECT_EQ(&d, OPERATOR); });
    }
};

TEST_F(KeypadLauncher, OfflineOpensTheKeypadWithoutWarning) {
    ASSERT_NE(OPERATOR, nullptr);
    EXPECT_EQ(OPERATOR->parent(), nullptr) << "a window of its own";
    ScriptedMessages msgs;
    ExpectKeypad(msgs);
    main->Keypad->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_TRUE(PanelOffline);

    TransferBusy = true;
    main->Keypad->trigger(); // nothing while a transfer runs
    TransferBusy = false;
}

TEST_F(KeypadLauncher, WarningTickedAndClosedIsNotShownAgain) {
    GoOnline();
    ASSERT_TRUE(OptOperatorWarning);
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("Warning"), 0, [](QDialog &d) {
        auto &w = static_cast<TWarning &>(d);
        w.FormShow();
        EXPECT_FALSE(w.DontShow->isChecked());
        EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
        w.DontShow->setChecked(true);
        w.CloseBtn->click();
    });
    ExpectKeypad(msgs);
    main->Keypad->trigger();
    EXPECT_TRUE(msgs.AllShown());
    EXPECT_FALSE(PanelOffline);
    EXPECT_FALSE(OptOperatorWarning);
    EXPECT_EQ(StoredL28(), QStringLiteral("0"));

    ScriptedMessages again;
    ExpectKeypad(again);
    main->Keypad->trigger();
    EXPECT_TRUE(again.AllShown());
}

TEST_F(KeypadLauncher, WarningClosedOtherwiseKeepsTheSettingUnwritten) {
    GoOnline();
    SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    store.Remove(QStringLiteral("PRG"), QStringLiteral("L28"));
    store.Flush();
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("Warning"), 0, [](QDialog &d) {
        auto &w = static_cast<TWarning &>(d);
        w.FormShow();
        w.DontShow->setChecked(true);
        w.reject();
    });
    ExpectKeypad(msgs);
    main->Keypad->trigger();
    EXPECT_FALSE(OptOperatorWarning) << "for this session";
    EXPECT_EQ(StoredL28(), QStringLiteral("missing"));
}

TEST_F(KeypadLauncher, AltKOpensTheKeypadWithoutAmbiguity) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler old = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { warnings << m; });
    ScriptedMessages msgs;
    ExpectKeypad(msgs);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::keyClick(main.get(), Qt::Key_K, Qt::AltModifier);
    qInstallMessageHandler(old);
    EXPECT_TRUE(msgs.AllShown());
    for (const QString &w : warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("Ambiguous"))) << w.toStdString();
}
} // namespace
