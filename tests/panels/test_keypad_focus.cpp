// The keypad's keyboard: whatever road activates it, Space and Enter send nothing the user did
// not aim at; a command key keeps the keyboard only right after the user pressed it.
#include "keypad_fixture.h"
#include "platform/digital.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Another window of the program takes the keyboard and, with `giveBack`, gives it back as it closes:
// the window manager then hands it to the keypad.
void AnotherWindowComesAndGoes(TOPERATOR &keypad, bool dialog, bool giveBack = true) {
    QWidget host;
    host.resize(200, 120);
    host.show();
    QDialog prompt(&host);
    QWidget *other = dialog ? static_cast<QWidget *>(&prompt) : &host;
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    ASSERT_FALSE(keypad.isActiveWindow());
    if (!giveBack)
        return;
    other->close();
    host.close();
    keypad.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&keypad));
}

TEST_F(KeypadTest, EveryActivationPutsTheKeyboardOnTheReferenceAndSpaceOrEnterSendNothing) {
    struct Case {
        const char *road;
        std::function<void()> activate;
    };
    auto press = [this](QWidget *key) {
        // The user's own press in the present activation, once a pass has shown the drive's
        // state: Space on the key, and its command goes.
        Pass();
        Focus(key);
        QTest::keyClick(key, Qt::Key_Space);
        ASSERT_TRUE(keypad->CommandWaiting());
        Pass();
        ASSERT_FALSE(keypad->CommandWaiting());
        ASSERT_EQ(QApplication::focusWidget(), key);
    };
    const std::vector<Case> cases = {
        {"opened",
         [this] {
             keypad->show();
             keypad->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(keypad.get()));
         }},
        {"shown again after RUN/STOP had the keyboard",
         [&, this] {
             keypad->show();
             press(keypad->STOP1);
             keypad->close();
             keypad->show();
             keypad->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(keypad.get()));
         }},
        {"shown again after ON from the tool bar",
         [this] {
             keypad->show();
             Focus(keypad->STOP1);
             keypad->ON1->trigger();
             Pass();
             keypad->close();
             keypad->show();
             keypad->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(keypad.get()));
         }},
        {"a dialog of another window closed after RUN/STOP",
         [&, this] {
             keypad->show();
             press(keypad->STOP1);
             AnotherWindowComesAndGoes(*keypad, true);
         }},
        {"another window closed after FWD/REV",
         [&, this] {
             keypad->show();
             press(keypad->REV1);
             AnotherWindowComesAndGoes(*keypad, false);
         }},
        {"a dialog of another window closed after RESET",
         [&, this] {
             keypad->show();
             press(keypad->RESET1);
             AnotherWindowComesAndGoes(*keypad, true);
         }},
        {"a command key given the keyboard, then the keypad deactivated and activated",
         [this] {
             keypad->show();
             Focus(keypad->STOP1);
             AnotherWindowComesAndGoes(*keypad, false);
         }},
    };
    OptConfirmRun = OptConfirmStop = OptConfirmReset = OptConfirmDirection = false;
    SerialControlOnInDrive();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        sim.SetRegister(1, 257, 0);
        sim.SetRegister(1, 288, 0);
        keypad->ReqSerialOn = false;
        c.activate();
        if (HasFatalFailure())
            return;
        Pass();
        ASSERT_TRUE(keypad->CSEQ->Active()) << "the keys would send";
        EXPECT_EQ(QApplication::focusWidget(), keypad->REF1);
        sim.ClearLog();
        for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QTest::keyClick(QApplication::focusWidget(), k);
            EXPECT_FALSE(keypad->CommandWaiting()) << "key " << int(k);
            Pass();
        }
        EXPECT_TRUE(Writes().empty());
        keypad->close();
    }
    OptConfirmRun = OptConfirmStop = OptConfirmReset = OptConfirmDirection = true;
}

} // namespace

// A reference typed without Enter goes out only when the user leaves the edit inside the keypad;
// the keyboard going to another window leaves the text and the focus where they were.
TEST_F(KeypadTest, AReferenceTypedIsSentOnlyWhenTheEditIsLeftInsideTheKeypad) {
    struct Case {
        const char *road;
        std::function<void()> leave;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"Enter", [this] { QTest::keyClick(keypad->REF1, Qt::Key_Return); }, true},
        {"Tab to the next control", [this] { QTest::keyClick(keypad->REF1, Qt::Key_Tab); }, true},
        {"another window activated", [this] { AnotherWindowComesAndGoes(*keypad, false, false); }, false},
        {"a dialog of another window activated", [this] { AnotherWindowComesAndGoes(*keypad, true, false); },
         false},
    };
    OptConfirmReference = false;
    SerialControlOnInDrive();
    Open();
    Pass();
    ASSERT_TRUE(keypad->CREF->Active()) << "the reference would go out";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        Focus(keypad->REF1);
        keypad->REF1->selectAll();
        QTest::keyClicks(keypad->REF1, QStringLiteral("45"));
        sim.ClearLog();
        c.leave();
        if (HasFatalFailure())
            return;
        Pass();
        const std::vector<Wire> expected =
            c.sent ? std::vector<Wire>{{true, 258, 4500}} : std::vector<Wire>{};
        EXPECT_EQ(Writes(), expected);
        EXPECT_EQ(keypad->REF1->text(), c.sent ? QStringLiteral("45.00") : QStringLiteral("45"));
        if (!c.sent) {
            EXPECT_EQ(keypad->focusWidget(), keypad->REF1) << "the edit keeps the keyboard";
            // Back at the keypad, leaving the edit sends what was typed.
            Focus(keypad->REF1);
            QTest::keyClick(keypad->REF1, Qt::Key_Tab);
            Pass();
            EXPECT_EQ(Writes(), (std::vector<Wire>{{true, 258, 4500}}));
        }
    }
    keypad->close();
}
