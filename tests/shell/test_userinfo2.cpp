// The Report Info dialog: editable or read-only, Cancel told apart from Accept and Close, and a
// text that stays between uses.
#include "shell/userinfo2.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// UserInformation2() hands back the same dialog each time, and its text stays between uses.
// TearDown therefore clears the text and resets both globals so nothing carries into the next
// test.
class ReportInfoTest : public ::testing::Test {
protected:
    void TearDown() override {
        ReportInfoReadOnly = false;
        ReportInfoCancelled = false;
        UserInformation2().hide();
        UserInformation2().USERBLOCK->clear();
    }
    // Hides first so each call is a new show, which clears ReportInfoCancelled.
    static void Show() {
        TUserInformation2 &d = UserInformation2();
        d.hide();
        d.show();
        QApplication::processEvents();
    }
};
} // namespace

TEST_F(ReportInfoTest, EditableWithAcceptAndCancel) {
    // Set beforehand so the check proves that show clears it.
    ReportInfoCancelled = true;
    Show();
    TUserInformation2 &d = UserInformation2();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Report Information"));
    EXPECT_FALSE(ReportInfoCancelled) << "cleared at show";
    EXPECT_TRUE(d.F3OK->isVisible());
    EXPECT_TRUE(d.ESCCANCEL->isVisible());
    EXPECT_FALSE(d.CloseB->isVisible());
    EXPECT_FALSE(d.USERBLOCK->isReadOnly());
    EXPECT_EQ(d.F3OK->text(), QStringLiteral("&Accept"));
    EXPECT_EQ(d.ESCCANCEL->toolTip(), QStringLiteral("Discard changes"));
    EXPECT_EQ(d.CloseB->toolTip(), QStringLiteral("Close user information screen"));

    d.USERBLOCK->setPlainText(QStringLiteral("Motor 3, hall B"));
    d.F3OK->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(ReportInfoCancelled);
    // Accept stores nothing elsewhere: the text simply stays in the memo.
    EXPECT_EQ(d.USERBLOCK->toPlainText(), QStringLiteral("Motor 3, hall B"))
        << "the text stays for the reports";

    Show();
    d.ESCCANCEL->click();
    EXPECT_TRUE(ReportInfoCancelled);

    Show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &esc);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(ReportInfoCancelled) << "Esc is Cancel";
}

// Read-only shows Close alone and makes the memo read-only. Escape then acts as Close, not as
// Cancel.
TEST_F(ReportInfoTest, ReadOnlyShowsCloseOnly) {
    ReportInfoReadOnly = true;
    Show();
    TUserInformation2 &d = UserInformation2();
    EXPECT_FALSE(d.F3OK->isVisible());
    EXPECT_FALSE(d.ESCCANCEL->isVisible());
    EXPECT_TRUE(d.CloseB->isVisible());
    EXPECT_TRUE(d.USERBLOCK->isReadOnly());
    d.CloseB->click();
    EXPECT_FALSE(ReportInfoCancelled);
    Show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &esc);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(ReportInfoCancelled) << "with only Close shown, Esc closes as Close";
}

// The dialog is not shown here. MaxText is 1600: a 1700-character paste is cut to it, and one more
// key is refused.
TEST_F(ReportInfoTest, TextIsCutTo1600Characters) {
    TUserInformation2 &d = UserInformation2();
    d.USERBLOCK->clear();
    QApplication::clipboard()->setText(QString(1700, QLatin1Char('x')));
    d.USERBLOCK->paste();
    EXPECT_EQ(d.USERBLOCK->toPlainText().size(), TUserInformation2::MaxText);
    QTest::keyClick(d.USERBLOCK, Qt::Key_Y);
    EXPECT_EQ(d.USERBLOCK->toPlainText(), QString(1600, QLatin1Char('x')));
}
