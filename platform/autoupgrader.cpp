/*
 * Runs one update check at a time against the configured information file, with a fresh network
 * manager each time. The download is capped in size and in time, the text is parsed and its
 * version compared with ProgramVersion, and the outcome is reported through `finished`. The proxy
 * settings shared through SetUpdateProxy are read when a check starts. Check starts the request;
 * ReplyFinished, Abort and the guard timer all end in Finish, which records LastResult before
 * emitting.
 */
#include "platform/autoupgrader.h"

#include "platform/system.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

namespace {
UpdateProxySettings CurrentProxy;

// The system's own proxy settings, asked for each request.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
        return systemProxyForQuery(query);
    }
};
} // namespace

void SetUpdateProxy(const UpdateProxySettings &settings) {
    CurrentProxy = settings;
}

UpdateProxySettings UpdateProxy() {
    return CurrentProxy;
}

std::optional<int> CompareVersions(const QString &a, const QString &b) {
    static const QRegularExpression form(QStringLiteral("^\\d{1,4}(\\.\\d{1,4}){0,3}$"));
    if (!form.match(a).hasMatch() || !form.match(b).hasMatch())
        return std::nullopt;
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const int x = i < pa.size() ? pa.at(i).toInt() : 0;
        const int y = i < pb.size() ? pb.at(i).toInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The first meaningful line must be the header, and any later line without a key before "="
// rejects the whole file. Unknown keys are skipped, and a repeated key keeps its last value.
std::optional<UpdateInfo> ParseUpdateInfo(const QByteArray &text) {
    if (text.size() > TAutoUpgrader::MaxInfoFileSize || text.contains('\0'))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    bool header = false;
    UpdateInfo info;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (!header) {
            if (line.compare(QLatin1String("[K7 LINK UPDATE]"), Qt::CaseInsensitive) != 0)
                return std::nullopt;
            header = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return std::nullopt;
        const QString key = line.left(eq).trimmed().toUpper();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("VERSION"))
            info.Version = value;
        else if (key == QLatin1String("PAGE"))
            info.Page = QUrl(value, QUrl::StrictMode);
    }
    // Comparing the version with itself checks only its form: anything not in dotted-number form
    // gives nothing.
    if (!header || !CompareVersions(info.Version, info.Version))
        return std::nullopt;
    // Only a secure page is ever shown to the user.
    if (!info.Page.isValid() || info.Page.scheme() != QLatin1String("https") || info.Page.host().isEmpty() ||
        !info.Page.userInfo().isEmpty())
        return std::nullopt;
    return info;
}

TAutoUpgrader::TAutoUpgrader(QObject *parent) : QObject(parent) {
    guard_ = new QTimer(this);
    guard_->setSingleShot(true);
    connect(guard_, &QTimer::timeout, this, &TAutoUpgrader::Abort);
}

// Disconnecting first keeps the abort from calling ReplyFinished on an object that is being
// destroyed.
TAutoUpgrader::~TAutoUpgrader() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

bool TAutoUpgrader::Check() {
    if (reply_)
        return false;
    // The flags and LastInfo from an earlier check must not leak into this one's result.
    tooLarge_ = false;
    timedOut_ = false;
    LastInfo = UpdateInfo();
    const QString scheme = InfoFileUrl.scheme();
    if (!InfoFileUrl.isValid() || InfoFileUrl.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Reported from the event loop, as a real check would be.
        QTimer::singleShot(0, this, [this] {
            LastResult = UpdateResult::Unreachable;
            emit finished(LastResult);
        });
        return true;
    }
    // A fresh manager per check: the proxy settings of the moment, no connection kept from before.
    if (manager_)
        manager_->deleteLater();
    manager_ = new QNetworkAccessManager(this);
    const UpdateProxySettings proxy = CurrentProxy;
    if (proxy.UseProxy)
        manager_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.Server,
                                         static_cast<quint16>(proxy.Port), proxy.UserName, proxy.Password));
    else
        manager_->setProxyFactory(new SystemProxyFactory);

    QNetworkRequest request(InfoFileUrl);
    // The download is refused if a redirect leads from https to http, and the redirect chain is
    // limited.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(TimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("K7Link/") + ProgramVersion);
    reply_ = manager_->get(request);
    // A reported total that is too large stops the transfer before the body arrives. An unknown
    // total is not positive, so only the received count can trip the limit then.
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (reply_ && (received > MaxInfoFileSize || total > MaxInfoFileSize)) {
            tooLarge_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, &TAutoUpgrader::ReplyFinished);
    guard_->start(TimeoutMs);
    return true;
}

void TAutoUpgrader::ReplyFinished() {
    // reply_ is cleared first so Running() is false and a new Check is allowed as soon as
    // `finished` fires. deleteLater defers the deletion, so the reply can still be read below.
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    guard_->stop();
    reply->deleteLater();
    const QNetworkReply::NetworkError error = reply->error();
    // An oversized file is treated as one the program cannot use, not as a failed connection.
    if (tooLarge_) {
        Finish(UpdateResult::NoNewer);
        return;
    }
    // timedOut_ is set by Abort, whether the guard timer or a caller triggered it.
    if (timedOut_ || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        Finish(UpdateResult::Unreachable);
        return;
    }
    if (error != QNetworkReply::NoError) {
        // A server that answered without the file has no newer version to offer; a server or proxy
        // that could not be reached is another matter.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
                              !(error >= QNetworkReply::ProxyConnectionRefusedError &&
                                error <= QNetworkReply::UnknownProxyError);
        Finish(answered ? UpdateResult::NoNewer : UpdateResult::Unreachable);
        return;
    }
    // One byte more than the limit is read, so that an oversized body fails the size test in
    // ParseUpdateInfo.
    const QByteArray body = reply->read(MaxInfoFileSize + 1);
    const std::optional<UpdateInfo> info = ParseUpdateInfo(body);
    if (!info) {
        Finish(UpdateResult::NoNewer);
        return;
    }
    const std::optional<int> order = CompareVersions(info->Version, ProgramVersion);
    // A malformed ProgramVersion also gives NoNewer, and LastInfo then stays empty.
    if (!order || *order <= 0) {
        Finish(UpdateResult::NoNewer);
        return;
    }
    LastInfo = *info;
    Finish(UpdateResult::NewerVersion);
}

void TAutoUpgrader::Finish(UpdateResult result) {
    LastResult = result;
    emit finished(result);
}

void TAutoUpgrader::Abort() {
    if (!reply_)
        return;
    timedOut_ = true;
    reply_->abort();
}

// If a check is already running, Check returns false and this waits for that check's `finished`
// instead.
UpdateResult TAutoUpgrader::CheckAndWait(const std::function<bool()> &giveUp) {
    bool done = false;
    const QMetaObject::Connection c = connect(this, &TAutoUpgrader::finished, this, [&done] { done = true; });
    Check();     // when one runs already, its end is waited for
    // Without the timer, an idle wait might not wake to ask `giveUp`. It ticks every 100 ms only
    // when a `giveUp` was given.
    QTimer poll; // wakes the wait now and then to ask `giveUp`
    if (giveUp)
        poll.start(100);
    // After Abort, `finished` comes through ReplyFinished as Unreachable, which sets `done`.
    WaitUntil([&] {
        if (!done && giveUp && giveUp())
            Abort();
        return done;
    });
    disconnect(c);
    return LastResult;
}
