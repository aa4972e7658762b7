// The update panel and the two update checks against a local server: silent at start-up, with its
// messages when the user asks, and never more than a page opened, and only an https one.
#include "platform/desktop.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "shell/autoupdate.h"
#include "tests/support/local_http.h"
#include "tests/support/scripted_messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Processes events until `done` or for at most `ms`.
void WaitFor(const std::function<bool()> &done, int ms) {
    // The clock bounds the wait at ms even if done never becomes true.
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    // The repeating 10 ms timer keeps the event loop waking, so the clock is checked again even
    // when nothing else happens.
    wake.start(10);
    WaitUntil([&] { return done() || clock.elapsed() >= ms; });
}
void Wait(int ms) {
    // A condition that never holds makes this a plain wait of ms while events are processed.
    WaitFor([] { return false; }, ms);
}

QByteArray Info(const QByteArray &version, const QByteArray &page = "https://updates.k7.test/k7link") {
    // Builds the update info file the local server serves, with an https download page unless
    // another is given.
    return "[K7 LINK UPDATE]\nVERSION=" + version + "\nPAGE=" + page + "\n";
}

// The question for a newer version and its download page.
QString Question(const char *version,
                 const QString &page = QStringLiteral("https://updates.k7.test/k7link")) {
    // The message uses \r for its line breaks, and the page is placed after a blank line.
    return QStringLiteral("A newer version of K7 Link Software is available (version %1).\r"
                          "Would you like to open its download page?\r\r%2")
        .arg(QLatin1String(version), page);
}

const QString NotFound =
    QStringLiteral("A newer version was not found. You are using the most recent version of this program.");

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The proxy variables are cleared so requests to the local server go direct.
        for (const char *v :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(v);
        SetUpdateProxy(UpdateProxySettings());
        check.AutoUpgraderPro1.InfoFileUrl = server.Url();
        check.AutoUpgraderPro1.TimeoutMs = 2000;
        // The flash timer drives the check's FlashTimerTimer, which blinks the panel text.
        QObject::connect(&flash, &QTimer::timeout, [this] { check.FlashTimerTimer(); });
        // Opened pages are recorded instead of shown, and the hook reports success.
        SetOpenUrlHook([this](const QUrl &u) {
            opened << u;
            return true;
        });
    }
    void TearDown() override { SetOpenUrlHook(nullptr); }
    // The start-up road: the panel says it is checking until the timer's check ends.
    void StartupCheck() {
        panel.setText(TUpdateCheck::Checking);
        panel.show();
        // The tests read the panel straight after this call, so the timer's check has ended by the
        // time it returns.
        check.CheckUpdateStartTimerTimer();
    }
    void Click() {
        // A press and release are sent directly to the panel, so its click handler runs without a
        // real mouse.
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, panel.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, panel.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &press);
        QApplication::sendEvent(&panel, &release);
    }
    bool Red() const { return panel.palette().color(QPalette::WindowText) == QColor(Qt::red); }

    LocalHttpServer server;
    QLabel panel;
    QTimer flash;
    TUpdateCheck check{&panel, &flash};
    QList<QUrl> opened;
};
} // namespace

TEST_F(UpdateCheckTest, StartupCheckFindingANewerVersionBlinksThePanelSilently) {
    ScriptedMessages m; // no prompt at all
    // 1.22.00 is newer than the program's version, so the check finds an update.
    server.body = Info("1.22.00");
    StartupCheck();
    EXPECT_FALSE(check.ManualUpdateCheck);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.text(), QStringLiteral("Update Available"));
    EXPECT_EQ(panel.toolTip(), QStringLiteral("Click here to download update."));
    EXPECT_TRUE(Red());
    EXPECT_TRUE(flash.isActive());
    EXPECT_EQ(flash.interval(), 500);
    // 550 ms is just past one 500 ms flash tick, which blanks the text, and the next 500 ms
    // restores it.
    Wait(550);
    EXPECT_EQ(panel.text(), QString()) << "blinks";
    Wait(500);
    EXPECT_EQ(panel.text(), QStringLiteral("Update Available"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheckTest, StartupCheckWithoutANewerVersionHidesThePanelSilently) {
    ScriptedMessages m;
    struct Case {
        const char *what;
        int status;
        QByteArray body;
        bool silent;
    } cases[] = {
        {"same version", 200, Info("1.21.00"), false},
        {"missing file", 404, "", false},
        {"malformed file", 200, "1.22.00", false},
        {"http download page", 200, Info("1.22.00", "http://updates.k7.test/k7link"), false},
        {"oversized file", 200, Info("1.22.00") + QByteArray(100000, '#'), false},
        {"server that never answers", 200, "", true},
    };
    // The shorter time-out lets the never-answering server case end within 300 ms.
    check.AutoUpgraderPro1.TimeoutMs = 300;
    for (const Case &c : cases) {
        server.status = c.status;
        server.body = c.body;
        server.silent = c.silent;
        StartupCheck();
        EXPECT_FALSE(panel.isVisible()) << c.what;
        EXPECT_FALSE(flash.isActive()) << c.what;
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateCheckTest, UnreachableServerAtStartupIsSilentAndTheWindowStaysResponsive) {
    ScriptedMessages m;
    // Port 1 on the local host refuses the connection, so the check fails at once.
    check.AutoUpgraderPro1.InfoFileUrl = QUrl(QStringLiteral("http://127.0.0.1:1/k7link.txt"));
    StartupCheck();
    EXPECT_FALSE(panel.isVisible());

    // A slow server: while the check waits, a click on the panel is served at once.
    server.silent = true;
    check.AutoUpgraderPro1.InfoFileUrl = server.Url();
    check.AutoUpgraderPro1.TimeoutMs = 400;
    m.Expect(MsgKind::Plain, QStringLiteral("Automatic Update is currently running."));
    bool clicked = false;
    // The click lands 100 ms into a check that waits up to 400 ms. It is answered while the check
    // is still running and starts no request of its own.
    QTimer::singleShot(100, [&] {
        Click();
        clicked = true;
    });
    StartupCheck();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(m.AllShown());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(server.requests, 1) << "the click started no second check";
}

TEST_F(UpdateCheckTest, ClickWhileCheckingIsRefused) {
    ScriptedMessages m;
    m.Expect(MsgKind::Plain, QStringLiteral("Automatic Update is currently running."))
        .Expect(MsgKind::Plain, QStringLiteral("Automatic Update is currently running."));
    // The Checking text on a hidden panel stands for a start-up check that is still pending. Both
    // the click and the menu command are refused and start no request.
    panel.setText(TUpdateCheck::Checking); // the start-up check is still pending
    panel.hide();
    Click();
    check.STATUSPANEL4Click();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(check.ManualUpdateCheck);
    Wait(50);
    EXPECT_EQ(server.requests, 0) << "nothing started";
}

TEST_F(UpdateCheckTest, ManualCheckTellsWhatItFound) {
    ScriptedMessages m;
    // The same version.
    server.body = Info("1.21.00");
    m.Expect(MsgKind::Information, NotFound);
    check.STATUSPANEL4Click();
    EXPECT_TRUE(check.ManualUpdateCheck);
    // The click returns before the check ends, with the panel still showing Checking, and the
    // result arrives later through the event loop.
    EXPECT_EQ(panel.text(), TUpdateCheck::Checking) << "the check runs on after the click returned";
    WaitFor([&] { return m.AllShown(); }, 3000);
    EXPECT_TRUE(m.AllShown());
    EXPECT_EQ(panel.text(), QString());

    // A download page that is not https is never opened: there is nothing newer to offer.
    server.body = Info("1.30.00", "http://updates.k7.test/k7link");
    m.Expect(MsgKind::Information, NotFound);
    check.CheckforUpdatesClick();
    WaitFor([&] { return m.AllShown(); }, 3000);

    // A newer version: asked, and on Yes its https page is opened (nothing is downloaded).
    server.body = Info("1.30.00");
    m.Expect(MsgKind::Confirmation, Question("1.30.00"), MsgResult::No);
    check.CheckforUpdatesClick();
    WaitFor([&] { return m.AllShown(); }, 3000);
    // On No nothing is opened, but the panel keeps "Update Available". A later click on it asks
    // again, and Yes opens the https page.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(panel.text(), QStringLiteral("Update Available"));
    m.Expect(MsgKind::Confirmation, Question("1.30.00"), MsgResult::Yes);
    Click();
    WaitFor([&] { return m.AllShown(); }, 3000);
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://updates.k7.test/k7link"))}));

    // A host that looks like another (a Cyrillic "e" for the Latin one) is named in its ASCII form.
    server.body = Info("1.30.00", "https://updat\xd0\xb5s.k7.test/k7link");
    m.Expect(MsgKind::Confirmation,
             Question("1.30.00", QStringLiteral("https://%1.k7.test/k7link")
                                     .arg(QString::fromLatin1(QUrl::toAce(QStringLiteral("updat\u0435s"))))),
             MsgResult::No);
    check.CheckforUpdatesClick();
    WaitFor([&] { return m.AllShown(); }, 3000);
    EXPECT_TRUE(m.AllShown());
    EXPECT_TRUE(m.Shown.last().contains(QStringLiteral("https://xn--")));

    // No server.
    check.AutoUpgraderPro1.InfoFileUrl = QUrl(QStringLiteral("http://127.0.0.1:1/k7link.txt"));
    m.Expect(MsgKind::Error,
             QStringLiteral("Unable to connect to the update server. Please check your internet "
                            "connection and the proxy settings."));
    check.CheckforUpdatesClick();
    WaitFor([&] { return m.AllShown(); }, 3000);
    EXPECT_TRUE(m.AllShown());
}

TEST_F(UpdateCheckTest, ClickOnTheBlinkingPanelStopsItAndChecks) {
    ScriptedMessages m;
    server.body = Info("1.22.00");
    StartupCheck();
    ASSERT_TRUE(flash.isActive());
    m.Expect(MsgKind::Confirmation, Question("1.22.00"), MsgResult::No);
    Click();
    // The click stops the blinking first, then asks the same question as a manual check.
    EXPECT_FALSE(flash.isActive());
    WaitFor([&] { return m.AllShown(); }, 3000);
    EXPECT_TRUE(m.AllShown());
}

TEST_F(UpdateCheckTest, AddressComesFromTheSettings) {
    SettingsStore store(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"));
    store.WriteString(QStringLiteral("PROGRAM"), QStringLiteral("UPDATEINFO"), server.Url().toString());
    store.Flush();
    check.AutoUpgraderPro1.InfoFileUrl = QUrl();
    // LoadSettings takes the info file address from PROGRAM UPDATEINFO. The key is cleared
    // afterwards so later checks do not inherit it.
    check.LoadSettings();
    EXPECT_EQ(check.AutoUpgraderPro1.InfoFileUrl, server.Url());
    store.WriteString(QStringLiteral("PROGRAM"), QStringLiteral("UPDATEINFO"), QString());
    store.Flush();
}

// Quitting while the start-up check waits for a slow server does not keep the program waiting.
TEST_F(UpdateCheckTest, StartupCheckGivesUpWhenTheWindowCloses) {
    ScriptedMessages m;
    server.silent = true;
    // With a 20 s time-out, only hiding the panel at 100 ms can end the check within the 5 s
    // bound.
    check.AutoUpgraderPro1.TimeoutMs = 20000;
    QTimer::singleShot(100, [this] { panel.hide(); });
    QElapsedTimer clock;
    clock.start();
    StartupCheck();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(check.AutoUpgraderPro1.Running());
}
