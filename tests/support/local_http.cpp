/*
 * Serves HTTP on a loopback port the system picks. Each accepted socket becomes a child of this
 * object, gets its own buffer (deleted along with the socket) and is deleted once it disconnects.
 * Bytes gather until a blank line ends a head; the head is counted and kept in received, and
 * unless silent is set, Serve answers it.
 */
#include "tests/support/local_http.h"

#include <QTcpSocket>

LocalHttpServer::LocalHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            auto *buffer = new QByteArray;
            connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                // Only the head and its blank line are cut off; bytes after them stay in the
                // buffer and count toward the next head.
                const QByteArray head = buffer->left(end + 4);
                buffer->remove(0, end + 4);
                ++requests;
                received << head;
                if (silent)
                    return;
                Serve(socket);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LocalHttpServer::Url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path));
}

void LocalHttpServer::Serve(QTcpSocket *socket) {
    // The head to answer is the one just appended to received by the readyRead handler.
    const QByteArray head = received.last();
    QByteArray reply;
    if (!proxyAuthorization.isEmpty() &&
        !head.contains(QByteArray("Proxy-Authorization: ") + proxyAuthorization)) {
        // The 407 leaves the connection open, so the client can repeat the request with
        // credentials on the same socket.
        reply = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                "Proxy-Authenticate: Basic realm=\"k7\"\r\nContent-Length: 0\r\n\r\n";
        socket->write(reply);
        return;
    }
    // Any status but 200 gets the reason "Error", e.g. 404 gives "HTTP/1.1 404 Error".
    reply = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") + "\r\n";
    reply += "Content-Type: text/plain\r\n";
    if (sendLength)
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += body;
    socket->write(reply);
    socket->disconnectFromHost();
}
