/*
 * Answers each complete request head on a local TCP connection with a 200 response built from the
 * stored body and content type. Bytes gather in a buffer per connection until the blank line
 * arrives; the limit then decides whether the whole body goes out and the connection closes, or a
 * prefix goes out and it stays open.
 */
#include "media/support/http_file_server.h"

#include <QTcpSocket>

namespace testkit {

HttpFileServer::HttpFileServer(QByteArray content, QByteArray type)
    : body(std::move(content)), contentType(std::move(type)) {
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto* request = new QByteArray;
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, [request] { delete request; });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                request->append(socket->readAll());
                if (!request->contains("\r\n\r\n")) return;
                request->clear();
                ++requests;
                const bool hold = limit >= 0;
                // Content-Length gives the full size even when holding: with limit 4 and a 10-byte
                // body, the reader is left waiting for 6 bytes.
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                                  "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                  "\r\n" + (hold ? "" : "Connection: close\r\n") + "\r\n";
                socket->write(head);
                socket->write(hold ? body.left(limit) : body);
                if (!hold) socket->disconnectFromHost();
            });
        }
    });
}

QString HttpFileServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(path);
}

}  // namespace testkit
