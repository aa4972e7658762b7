// The update check against a local server: what counts as a newer version, and every way an
// information file or a server can let it down.
#include "platform/autoupgrader.h"
#include "platform/system.h"
#include "tests/support/local_http.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Builds an information file in the layout ParseUpdateInfo accepts: the header line, then a
// VERSION and a PAGE line, each ended by a newline. The page defaults to an https link, so most
// cases vary only the version.
QByteArray Info(const QByteArray &version, const QByteArray &page = "https://updates.k7.test/download") {
    return "[K7 LINK UPDATE]\nVERSION=" + version + "\nPAGE=" + page + "\n";
}

// Each test gets its own LocalHttpServer and a TAutoUpgrader aimed at it, so received requests and
// results never carry over between tests.
class UpgraderTest : public ::testing::Test {
protected:
    // Proxy variables are removed so that the request goes straight to the local server and not
    // through a proxy the environment names. Default-constructed settings are passed to
    // SetUpdateProxy to undo any proxy an earlier test chose.
    void SetUp() override {
        for (const char *v :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            qunsetenv(v);
        SetUpdateProxy(UpdateProxySettings());
        up.InfoFileUrl = server.Url();
        // A two-second limit keeps a check that goes wrong from stalling the whole suite.
        up.TimeoutMs = 2000;
    }
    // SetUpdateProxy is not tied to this fixture's objects, so a proxy set by a test must be reset
    // here, even when the test stopped at a failed assertion.
    void TearDown() override { SetUpdateProxy(UpdateProxySettings()); }
    LocalHttpServer server;
    TAutoUpgrader up;
};
} // namespace

TEST(UpdateInfoFormat, VersionsCompareByNumber) {
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {{"1.21.00", "1.21.00", 0},  {"1.22.00", "1.21.00", 1}, {"1.21.01", "1.21.00", 1},
                 {"1.3.00", "1.21.00", -1},  {"2", "1.21.00", 1},       {"1.21", "1.21.00", 0},
                 {"1.21.00.1", "1.21.00", 1}};
    for (const Case &c : cases)
        EXPECT_EQ(CompareVersions(QLatin1String(c.a), QLatin1String(c.b)), c.order) << c.a << " " << c.b;
    // An unusable version compares as 0, so it can never count as newer. The cases are an empty
    // string, an empty part, a prefix, a trailing word, five parts (four are allowed) and a sign.
    for (const char *bad : {"", "1..2", "v1.22", "1.22.00 beta", "1.2.3.4.5", "-1.0"})
        EXPECT_FALSE(CompareVersions(QLatin1String(bad), QStringLiteral("1.21.00"))) << bad;
}

// The good file shows what is tolerated: a '#' comment line, a header and keys in any case, spaces
// around '=', CRLF line ends, a query in the page, and unknown keys, which are skipped.
TEST(UpdateInfoFormat, OnlyTheProgramsOwnFormatWithAnHttpsPage) {
    const auto ok =
        ParseUpdateInfo("# note\n[k7 link update]\r\nversion = 1.30.00\r\nPAGE=https://a.test/k7?x=1\r\n"
                        "OTHER=ignored\n");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Version, QStringLiteral("1.30.00"));
    EXPECT_EQ(ok->Page, QUrl(QStringLiteral("https://a.test/k7?x=1")));

    // Every entry must be refused outright, not read in part. A line without '=' is enough to
    // reject the file, and so is an HTML error page.
    const QByteArray bad[] = {
        "",
        "VERSION=1.30.00\nPAGE=https://a.test/\n",                       // no header
        "[K7 LINK UPDATE]\nPAGE=https://a.test/\n",                      // no version
        "[K7 LINK UPDATE]\nVERSION=new\nPAGE=https://a.test/\n",         // no version number
        "[K7 LINK UPDATE]\nVERSION=1.30.00\n",                           // no page
        "[K7 LINK UPDATE]\nVERSION=1.30.00\nPAGE=http://a.test/\n",      // not https
        "[K7 LINK UPDATE]\nVERSION=1.30.00\nPAGE=file:///bin/sh\n",      // not a web page
        "[K7 LINK UPDATE]\nVERSION=1.30.00\nPAGE=https:///nohost\n",     // no host
        "[K7 LINK UPDATE]\nVERSION=1.30.00\nPAGE=https://u:p@a.test/\n", // credentials in the link
        "[K7 LINK UPDATE]\nVERSION=1.30.00\ngarbage line\nPAGE=https://a.test/\n",
        "<html><body>Not found</body></html>",
        QByteArray("[K7 LINK UPDATE]\nVERSION=1.30.00\0\nPAGE=https://a.test/\n", 50),
    };
    for (const QByteArray &b : bad)
        EXPECT_FALSE(ParseUpdateInfo(b)) << b.constData();
    // The padding alone is MaxInfoFileSize bytes, so the whole file is over the limit. It is
    // refused even though '#' lines would otherwise read as a comment.
    EXPECT_FALSE(ParseUpdateInfo(Info("1.30.00") + QByteArray(TAutoUpgrader::MaxInfoFileSize, '#')));
}

// Against 1.22.00 the result is NewerVersion, but against 1.21.00 and 1.20.09 it is NoNewer. So
// the running version compares at least equal to 1.21.00 and below 1.22.00. LastInfo holds what
// was parsed from the newer file.
TEST_F(UpgraderTest, NewerSameAndOlderVersions) {
    server.body = Info("1.22.00");
    EXPECT_EQ(up.CheckAndWait(), UpdateResult::NewerVersion);
    EXPECT_EQ(up.LastInfo.Version, QStringLiteral("1.22.00"));
    EXPECT_EQ(up.LastInfo.Page, QUrl(QStringLiteral("https://updates.k7.test/download")));
    // A check sends exactly one request, and its path is the one in server.Url().
    ASSERT_EQ(server.received.size(), 1);
    EXPECT_TRUE(server.received[0].startsWith("GET /k7link.txt HTTP/1.1\r\n"));

    server.body = Info("1.21.00");
    EXPECT_EQ(up.CheckAndWait(), UpdateResult::NoNewer);
    server.body = Info("1.20.09");
    EXPECT_EQ(up.CheckAndWait(), UpdateResult::NoNewer);
}

// Whatever the file says, a page that is not https is never handed on.
TEST_F(UpgraderTest, InformationFilesThatCannotBeUsedMeanNoNewerVersion) {
    struct Case {
        const char *what;
        int status;
        QByteArray body;
        bool sendLength;
    } cases[] = {
        {"missing", 404, "not here", true},
        {"server error", 500, Info("9.00.00"), true},
        {"malformed", 200, "VERSION 9.00.00", true},
        {"http download page", 200, Info("9.00.00", "http://updates.k7.test/download"), true},
        {"oversized, with its length", 200, Info("9.00.00") + QByteArray(1 << 20, '#'), true},
        {"oversized, without a length", 200, Info("9.00.00") + QByteArray(1 << 20, '#'), false},
    };
    for (const Case &c : cases) {
        server.status = c.status;
        server.body = c.body;
        server.sendLength = c.sendLength;
        EXPECT_EQ(up.CheckAndWait(), UpdateResult::NoNewer) << c.what;
        EXPECT_TRUE(up.LastInfo.Page.isEmpty()) << c.what;
    }
}

// The probe listens on port 0 so that the system picks a free port, then closes at the brace.
// Nothing is left listening there, so the connection is refused and the check reports Unreachable.
TEST_F(UpgraderTest, UnreachableAndSilentServersEndTheCheck) {
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    up.InfoFileUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/k7link.txt").arg(closedPort));
    EXPECT_EQ(up.CheckAndWait(), UpdateResult::Unreachable);

    // Addresses that are empty, not a URL, or of a scheme other than http count as Unreachable,
    // the same as a closed port.
    for (const char *address : {"", "not a url", "ftp://127.0.0.1/k7link.txt", "file:///etc/passwd"}) {
        up.InfoFileUrl = QUrl(QLatin1String(address));
        EXPECT_EQ(up.CheckAndWait(), UpdateResult::Unreachable) << address;
    }

    // A server that takes the request and never answers: the check ends at its time-out, and the
    // event loop runs all the while.
    server.silent = true;
    up.InfoFileUrl = server.Url();
    // The 20 ms timer counts turns of the event loop during CheckAndWait: five ticks show the wait
    // did not block. The 250 ms bound leaves slack under the 300 ms limit, and one request shows
    // the silent server got no second attempt.
    up.TimeoutMs = 300;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(up.CheckAndWait(), UpdateResult::Unreachable);
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_GE(ticks, 5) << "the window keeps working while the check waits";
    EXPECT_EQ(server.requests, 1);
}

// Check returns true as soon as it starts, while the silent server keeps it Running. A second
// Check refuses with false, and finished is emitted only once. LastResult then holds the result of
// the check that did run.
TEST_F(UpgraderTest, CheckReturnsAtOnceAndRefusesASecondWhileRunning) {
    server.silent = true;
    up.TimeoutMs = 200;
    int ends = 0;
    QObject::connect(&up, &TAutoUpgrader::finished, [&ends] { ++ends; });
    EXPECT_TRUE(up.Check());
    EXPECT_TRUE(up.Running());
    EXPECT_FALSE(up.Check());
    WaitUntil([&] { return ends > 0; });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(up.LastResult, UpdateResult::Unreachable);
    EXPECT_FALSE(up.Running());
}

// The proxy is a second local server that expects a Proxy-Authorization header: Basic plus the
// base64 of user:password. The host updates.k7.test is never resolved here. The request line
// carries the absolute URL, as requests to an HTTP proxy do, and the fixture's own server sees no
// request.
TEST_F(UpgraderTest, GoesThroughTheGivenProxyWithItsCredentials) {
    LocalHttpServer proxy;
    proxy.proxyAuthorization = "Basic " + QByteArray("k7user:s3cret!").toBase64();
    proxy.body = Info("1.22.00");
    UpdateProxySettings s;
    s.UseProxy = true;
    s.Server = QStringLiteral("127.0.0.1");
    s.Port = proxy.Port();
    s.UserName = QStringLiteral("k7user");
    s.Password = QStringLiteral("s3cret!");
    SetUpdateProxy(s);
    up.InfoFileUrl = QUrl(QStringLiteral("http://updates.k7.test/k7link.txt"));
    EXPECT_EQ(up.CheckAndWait(), UpdateResult::NewerVersion);
    ASSERT_FALSE(proxy.received.isEmpty());
    EXPECT_TRUE(proxy.received.last().startsWith("GET http://updates.k7.test/k7link.txt HTTP/1.1"));
    EXPECT_EQ(server.requests, 0);

    // Wrong credentials: the proxy keeps refusing, which is a check that could not get through.
    s.Password = QStringLiteral("wrong");
    SetUpdateProxy(s);
    EXPECT_EQ(up.CheckAndWait(), UpdateResult::Unreachable);
}
