/*
 * Reads a service's base address from the settings, accepts it only in a strict https form and
 * joins relative paths to it. The stored value and the fallback both pass through normalBase, so a
 * missing or unusable setting yields the fallback.
 */
#include "bible/service_url.h"

#include <QSettings>

namespace bible {

QUrl normalBase(const QString& base) {
    QUrl url(base.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    QString path = url.path();
    // serviceUrl only concatenates: without the slash, "/v1" and "responses" would become
    // "/v1responses".
    if (!path.endsWith(QLatin1Char('/'))) url.setPath(path + QLatin1Char('/'));
    return url;
}

QUrl serviceBase(const char* settingKey, const char* fallback) {
    const QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"));
    const QUrl stored = normalBase(settings.value(QLatin1String(settingKey)).toString());
    return stored.isEmpty() ? normalBase(QLatin1String(fallback)) : stored;
}

QUrl apiBibleBase() { return serviceBase(apiBibleBaseKey, apiBibleDefaultBase); }

QUrl openaiBase() { return serviceBase(openaiBaseKey, openaiDefaultBase); }

QUrl serviceUrl(const QUrl& base, const QString& path) {
    return QUrl(base.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
}

}  // namespace bible
