#pragma once
// The update check: fetches the program's small information file over HTTP(S), compares its
// version with the program's own and reports what it found. It never downloads or runs a program;
// the most it hands back is the address of a download page, and only an https one.
//
// The information file (UTF-8 text, at most MaxInfoFileSize bytes):
//     [K7 LINK UPDATE]
//     VERSION=1.22.00
//     PAGE=https://host/path
// Blank lines and lines starting with "#" or ";" are ignored, as are other keys.
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// How the check reaches the internet: the given HTTP proxy, or the system's settings.
struct UpdateProxySettings {
    bool UseProxy = false;
    QString Server;
    int Port = 8080;
    QString UserName;
    QString Password;
};
// The proxy settings every later check uses (the component keeps the last ones handed to it).
void SetUpdateProxy(const UpdateProxySettings &settings);
UpdateProxySettings UpdateProxy();

struct UpdateInfo {
    QString Version;
    QUrl Page;
};

// The information file's text read as the program's format; nothing when it is not that format or
// its download page is not https.
std::optional<UpdateInfo> ParseUpdateInfo(const QByteArray &text);
// Compares dotted version numbers ("1.21.00") part by part: <0, 0 or >0; nothing when one is no
// version number.
std::optional<int> CompareVersions(const QString &a, const QString &b);

enum class UpdateResult {
    NewerVersion, // Info holds the version and its https download page
    NoNewer,      // the same or an older version, or an information file the program cannot use
    Unreachable,  // no connection, the server did not answer in time, or the proxy refused
};

class TAutoUpgrader : public QObject {
    Q_OBJECT
public:
    explicit TAutoUpgrader(QObject *parent = nullptr);
    ~TAutoUpgrader() override;

    static constexpr qint64 MaxInfoFileSize = 16 * 1024;

    QString ProgramVersion = QStringLiteral("1.21.00");
    QUrl InfoFileUrl;
    int TimeoutMs = 20000;

    // Starts a check and returns at once; `finished` follows. False when one is already running.
    bool Check();
    // Runs a check and waits for its end while window messages are processed. When `giveUp` turns
    // true meanwhile (the program is ending), the check is stopped and counts as unreachable.
    UpdateResult CheckAndWait(const std::function<bool()> &giveUp = {});
    // Stops a running check; `finished` follows.
    void Abort();
    bool Running() const { return reply_ != nullptr; }

    UpdateResult LastResult = UpdateResult::NoNewer;
    UpdateInfo LastInfo;

signals:
    void finished(UpdateResult result);

private:
    void Finish(UpdateResult result);
    void ReplyFinished();
    QNetworkAccessManager *manager_ = nullptr;
    QNetworkReply *reply_ = nullptr;
    QTimer *guard_ = nullptr;
    bool tooLarge_ = false;
    bool timedOut_ = false;
};
