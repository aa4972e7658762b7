#pragma once
// A small HTTP server on 127.0.0.1 for the tests of the update check. It answers every request with
// what the test set, or stays silent, and keeps what it was asked.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    LocalHttpServer();
    quint16 Port() const { return server_.serverPort(); }
    QUrl Url(const QString &path = QStringLiteral("/k7link.txt")) const;

    int status = 200;
    QByteArray body;
    bool sendLength = true; // false: the body ends when the connection closes
    bool silent = false;    // accept and never answer
    // Acting as a proxy: ask for credentials (407) until a request carries this header value.
    QByteArray proxyAuthorization;

    int requests = 0;
    QList<QByteArray> received; // each request's head, as it came

private:
    void Serve(QTcpSocket *socket);
    QTcpServer server_;
};
