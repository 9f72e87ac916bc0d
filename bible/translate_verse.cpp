/*
 * Sends one passage to the OpenAI responses endpoint and reports the translated text or a single
 * general error. Each call creates its own network manager, which is released once the result is
 * known. The key is checked before a request is built; a refused key reports through the event
 * loop, just as a finished request does. outputText then pulls the translation out of the reply's
 * nested JSON.
 */
#include "bible/translate_verse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/i18n.h"
#include "bible/service_url.h"

namespace bible {

namespace {

// The texts of the "output_text" entries of every "content" array of the
// "output" array, in order, joined without separators.
QString outputText(const QByteArray& body) {
    QString text;
    // A body that is not valid JSON gives an empty object, so both loops find nothing and the
    // result is an empty string, which the caller treats as failure.
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    for (const QJsonValue item : root.value(QLatin1String("output")).toArray())
        for (const QJsonValue part : item.toObject().value(QLatin1String("content")).toArray()) {
            const QJsonObject entry = part.toObject();
            if (entry.value(QLatin1String("type")).toString() == QLatin1String("output_text"))
                text += entry.value(QLatin1String("text")).toString();
        }
    return text;
}

QString failed() { return T("No se pudo traducir el versículo (revisa la API key de OpenAI)"); }

}  // namespace

void translateVerse(QObject* parent, const QString& key, const QString& text, const QString& target,
                    std::function<void(QString, QString)> done) {
    auto* network = new QNetworkAccessManager(parent);
    // The callbacks need a living context object. Without a parent the manager serves as one, and
    // it lives until its deleteLater takes effect.
    QObject* context = parent ? parent : network;

    for (const QChar c : key) {
        // Control characters would split the header block: never sent.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Queued so that done runs after translateVerse has returned, never inside the call.
            QMetaObject::invokeMethod(
                context,
                [network, done = std::move(done)] {
                    network->deleteLater();
                    done(QString(), failed());
                },
                Qt::QueuedConnection);
            return;
        }
    }

    QNetworkRequest request(serviceUrl(openaiBase(), QStringLiteral("responses")));
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(translateTimeoutMs);
    // Redirects are followed only within the same scheme, host and port, so the Authorization
    // header does not travel to another server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);

    const QJsonObject body{
        {QStringLiteral("model"), QStringLiteral("gpt-4.1-mini")},
        {QStringLiteral("instructions"),
         QStringLiteral("Translate this Bible passage faithfully into ") + target +
             QStringLiteral(". Return only the translated passage, no commentary.")},
        {QStringLiteral("input"), text},
        {QStringLiteral("max_output_tokens"), 800},
        {QStringLiteral("store"), false},
    };
    QNetworkReply* reply =
        network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QObject::connect(
        reply, &QNetworkReply::finished, context, [reply, network, done = std::move(done)] {
            // A reply that was aborted, for instance by the time-out, may already be closed, and
            // reading a closed device only produces a warning.
            const QByteArray data = reply->isOpen() ? reply->readAll() : QByteArray();
            const QString translation =
                reply->error() == QNetworkReply::NoError ? outputText(data).trimmed() : QString();
            // This code runs inside a signal of reply, so deletion has to wait for the event loop.
            reply->deleteLater();
            network->deleteLater();
            // Network errors, unexpected JSON and blank translations all arrive here as an empty
            // string and share one message.
            if (translation.isEmpty())
                done(QString(), failed());
            else
                done(translation, QString());
        });
}

}  // namespace bible
