/*
 * Fetches the list of Bibles and single passages over HTTP and hands the results to callbacks.
 * bibles and passage each build a path and pass it to get, which checks the key, sends the request
 * and parses the JSON reply. An error text travels the same way as a result: callbacks must look
 * at it first, and an empty one means the request succeeded. Pending replies are tied to the Api
 * object, so destroying it drops their callbacks.
 */
#include "bible/api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "app/i18n.h"
#include "bible/service_url.h"
#include "bible/verse_rules.h"

namespace bible {

namespace {

// A key with line breaks or other control characters would split the
// request's header block; it is never sent.
bool sendableKey(const QString& key) {
    // A line feed (0x0a) or DEL (0x7f) is refused; an empty key passes and is left to the server
    // to judge.
    for (const QChar c : key)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    return true;
}

// Shared by three cases: a key that cannot be sent, HTTP 401 or 403, and a Bible id that yields no
// path.
QString keyRefused() { return T("API.Bible: clave no válida o sin permiso para esa Biblia"); }

}  // namespace

Api::Api(QObject* parent) : QObject(parent), base(apiBibleBase()) {}

// A URL that normalBase turns into an empty one is ignored and the previous base stays in use.
void Api::setBaseUrl(const QUrl& url) {
    const QUrl usable = normalBase(url.toString(QUrl::FullyEncoded));
    if (!usable.isEmpty()) base = usable;
}

void Api::get(const QString& path, const QString& key,
              std::function<void(QJsonObject, QString)> done) {
    if (!sendableKey(key)) {
        // Queued so that done runs from the event loop after get has returned, as it does for a
        // network reply.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done({}, keyRefused()); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(serviceUrl(base, path));
    request.setRawHeader("api-key", key.toUtf8());
    request.setTransferTimeout(timeoutMs);
    // The key header must not follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        // Reading a reply that is no longer open would only raise a Qt warning, so it counts as an
        // empty body.
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool failed = reply->error() != QNetworkReply::NoError;
        // The reply is still emitting its signal here, so it can't be deleted directly. Scheduling
        // it before the branches covers every way out.
        reply->deleteLater();
        if (failed) {
            // Without any HTTP answer, such as after a timeout, the status attribute is missing
            // and the message shows HTTP 0.
            if (status == 401 || status == 403)
                done({}, keyRefused());
            else
                done({}, T("API.Bible: sin respuesta") + QStringLiteral(" (HTTP ") +
                             QString::number(status) + QLatin1Char(')'));
            return;
        }
        // A body that is not a JSON object becomes an empty object with no error; bibles then
        // gives an empty list and passage reports missing text.
        done(QJsonDocument::fromJson(body).object(), QString());
    });
}

void Api::bibles(const QString& key, const QString& language,
                 std::function<void(QList<std::pair<QString, QString>>, QString)> done) {
    // Encoding keeps characters such as & in the language from adding parameters to the query.
    const QString path =
        QStringLiteral("bibles?language=") + QString::fromLatin1(QUrl::toPercentEncoding(language));
    get(path, key, [done = std::move(done)](const QJsonObject& object, const QString& error) {
        QList<std::pair<QString, QString>> list;
        // On an error the list stays empty and the message is passed on unchanged.
        if (error.isEmpty()) {
            for (const QJsonValue item : object.value(QLatin1String("data")).toArray()) {
                const QJsonObject bible = item.toObject();
                list.append({bible.value(QLatin1String("id")).toString(),
                             bible.value(QLatin1String("name")).toString() + QStringLiteral(" (") +
                                 bible.value(QLatin1String("abbreviation")).toString() +
                                 QLatin1Char(')')});
            }
        }
        done(list, error);
    });
}

void Api::passage(const QString& key, const QString& bibleId, const Ref& ref,
                  std::function<void(QString, QString)> done) {
    // This refusal calls done before passage returns, so the caller must be ready for the answer
    // by then.
    if (!askable(ref)) {
        done(QString(), T("Cita no válida"));
        return;
    }
    const QString path = passagePath(bibleId, ref);
    if (path.isEmpty()) {
        // Only an unusable Bible id gets here.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(QString(), keyRefused()); },
            Qt::QueuedConnection);
        return;
    }
    get(path, key, [done = std::move(done)](const QJsonObject& object, const QString& error) {
        if (!error.isEmpty()) {
            done(QString(), error);
            return;
        }
        const QString text = object.value(QLatin1String("data"))
                                 .toObject()
                                 .value(QLatin1String("content"))
                                 .toString()
                                 .simplified();
        // Missing fields read as an empty string and simplified() strips blank text to nothing, so
        // both end up here.
        if (text.isEmpty())
            done(QString(), T("API.Bible no devolvió texto para esa cita"));
        else
            done(text, QString());
    });
}

}  // namespace bible
