#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>

#include "bible/ref.h"

namespace bible {

// Client of API.Bible (REST, version 1): the Bibles of a language and one
// passage as plain text. The window owns one for the whole run. Requests
// start and callbacks run on the GUI thread; several may be in flight, each
// with its own callback, which never runs after the client is destroyed.
// The operator's key goes only into the "api-key" header; it is never logged
// and never part of an error text.
class Api : public QObject {
    Q_OBJECT

public:
    // Transfer time-out of every request.
    static constexpr int timeoutMs = 15000;

    // The base address comes from the "apibible_base_url" setting, falling
    // back to the real service.
    explicit Api(QObject* parent = nullptr);
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    // An unusable base (not https, no host...) is ignored.
    void setBaseUrl(const QUrl& base);
    QUrl baseUrl() const { return base; }

    // GET base + path. done(object, error) runs later, exactly once: the
    // reply's JSON object and an empty error, or an empty object and a
    // translated error text.
    void get(const QString& path, const QString& key,
             std::function<void(QJsonObject, QString)> done);

    // (Bible id, "name (abbreviation)") in the service's order.
    void bibles(const QString& key, const QString& language,
                std::function<void(QList<std::pair<QString, QString>>, QString)> done);

    // done(text, error): the passage's text with its white space collapsed,
    // or an empty text and an error. A reference that cannot be asked for
    // is answered at once, without a request.
    void passage(const QString& key, const QString& bibleId, const Ref& ref,
                 std::function<void(QString, QString)> done);

private:
    QNetworkAccessManager network;
    QUrl base;
};

}  // namespace bible
