/*
 * Takes a request from an encrypted socket to a recorded StandInRequest and a scripted reply. The
 * constructor makes the certificate, sets up the server and starts listening; a test checks `ok`
 * before going on, and `error` tells which step failed. After trust(), clients can connect to the
 * address from base(). accept() gives each connection its own buffer, read() fills it until a
 * request is complete and asks `answer` what to do, and respond() writes the reply. Held sockets
 * wait in `held` until release(). All of this runs from signals, so the event loop must be
 * running.
 */
#pragma once

// A small HTTPS server on 127.0.0.1 that stands in for an outside service in
// the tests. It makes its own key and self-signed certificate with the
// openssl tool; trust() adds that certificate to this process's default CA
// list only. Each request is recorded and answered by `answer`, which may
// also keep the request waiting (silence, or a reply released later). GUI
// thread only.

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <utility>

struct StandInRequest {
    QByteArray method;
    QByteArray target;                     // as sent: path and query
    // A header sent twice keeps only its last value.
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;

    // The name must be given in lower case, since read() stores it that way. A missing header
    // gives an empty array.
    QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
};

struct StandInReply {
    enum Mode { Answer, Silent, Hold };
    int status = 200;
    QByteArray body;
    Mode mode = Answer;  // Silent: never answered; Hold: answered by release()
};

class TlsStandIn {
public:
    TlsStandIn() {
        if (!dir.isValid()) {
            error = QStringLiteral("no temporary folder");
            return;
        }
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // The key is left unencrypted so that it loads without a passphrase. Clients connect by IP
        // address, so the certificate has to carry that address as a subject alternative name for
        // the host check to pass.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                       keyPath, QStringLiteral("-out"), certPath});
        // waitForFinished() also returns false if the tool could not be started, so a missing
        // openssl ends here too.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            error = QStringLiteral(
                        "the openssl tool (Debian package openssl) could not make the stand-in "
                        "certificate: ") +
                    openssl.errorString() + QLatin1Char(' ') +
                    QString::fromLocal8Bit(openssl.readAllStandardError());
            return;
        }
        QFile certFile(certPath), keyFile(keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the stand-in certificate");
            return;
        }
        certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
        // The algorithm given here must match the "ec" key requested above, or the key comes out
        // null.
        const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        if (certificate.isNull() || key.isNull()) {
            error = QStringLiteral("the stand-in certificate or key does not load (TLS backend?)");
            return;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(key);
        // The server asks clients for no certificate. Clients still check the server's.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(config);
        // QSslServer emits this once the TLS handshake is done, so accept() gets sockets that are
        // ready for HTTP. The lambda holds this, so the object must not move.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server,
                         [this] { accept(); });
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            error = QStringLiteral("cannot listen on 127.0.0.1: ") + server.errorString();
            return;
        }
        ok = true;
    }

    // Trusts this stand-in's certificate in this process, and nothing else.
    void trust() {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> cas = trusted();
        cas.append(certificate);
        trusted() = cas;
        config.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(config);
    }

    QString base(const QString& path = QStringLiteral("/v1/")) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    // Answers every request from now on with this status and body.
    void answerAll(int status, const QByteArray& body) {
        answer = [status, body](const StandInRequest&) {
            return StandInReply{status, body, StandInReply::Answer};
        };
    }

    // Answers every held request.
    void release(int status, const QByteArray& body) {
        // The list is emptied before any reply goes out, so a request held meanwhile waits for the
        // next release(). A client that has gone leaves a null pointer, which is skipped.
        for (const QPointer<QSslSocket>& socket : std::exchange(held, {}))
            if (socket) respond(socket, status, body);
    }

    bool ok = false;
    QString error;
    QSslCertificate certificate;
    // While unset, requests get the default reply: status 200 with an empty body.
    std::function<StandInReply(const StandInRequest&)> answer;
    // Filled before `answer` is called, so silent and held requests are recorded too.
    QList<StandInRequest> requests;

private:
    static QList<QSslCertificate>& trusted() {
        static QList<QSslCertificate> list;
        return list;
    }

    void accept() {
        // Empties the queue, as more than one connection may be waiting.
        while (server.hasPendingConnections()) {
            auto* socket = static_cast<QSslSocket*>(server.nextPendingConnection());
            // The buffer is shared with the readyRead lambda and is freed with it when the socket
            // is deleted.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QIODevice::readyRead, socket,
                             [this, socket, buffer] { read(socket, *buffer); });
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Called for each piece of data that arrives. It returns without effect until the headers and
    // then the body are complete, so a request split over several packets is recorded once.
    void read(QSslSocket* socket, QByteArray& buffer) {
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        StandInRequest request;
        // Splitting at the newline leaves a carriage return at the end of the pieces, which
        // trimmed() removes.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.header("content-length").toLongLong();
        // The blank line that ends the headers takes 4 bytes. With end at 100 and a length of 20,
        // the request is complete at 124 bytes. Without a content-length header the length is 0.
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        buffer.clear();
        requests.append(request);
        const StandInReply reply = answer ? answer(request) : StandInReply{};
        if (reply.mode == StandInReply::Silent) return;
        if (reply.mode == StandInReply::Hold) {
            held.append(socket);
            return;
        }
        respond(socket, reply.status, reply.body);
    }

    static void respond(QSslSocket* socket, int status, const QByteArray& body) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Stand-in\r\n" +
                      "Content-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written, so the reply isn't cut off. The
        // disconnect then deletes the socket.
        socket->disconnectFromHost();
    }

    QTemporaryDir dir;
    QSslServer server;
    QList<QPointer<QSslSocket>> held;
};
