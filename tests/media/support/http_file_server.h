#pragma once

#include <QByteArray>
#include <QTcpServer>

// A tiny HTTP server on 127.0.0.1 that answers every GET with one body. It
// can stop after part of the body and keep the connection open, the way a
// network stream that freezes looks to its reader. Serves from the event loop
// of the thread that owns it.
namespace testkit {

class HttpFileServer : public QObject {
    Q_OBJECT

public:
    HttpFileServer(QByteArray body, QByteArray contentType);

    // Sends only the first `bytes` of the body; the connection stays open.
    void holdAfter(qint64 bytes) { limit = bytes; }
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QString& path) const;
    int requests = 0;

private:
    QTcpServer server;
    QByteArray body;
    QByteArray contentType;
    qint64 limit = -1;
};

}  // namespace testkit
