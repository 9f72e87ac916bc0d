/*
 * Validates the server and the key separately, then joins them into the address to stream to.
 * streamTarget and destinationLogLine check nothing themselves, so they rely on values that have
 * passed checkServer and checkKey.
 */
#include "media/destination_rules.h"

#include <QRegularExpression>
#include <stdexcept>

namespace lumora {

const std::array<IngestPreset, 4>& ingestPresets() {
    static const std::array<IngestPreset, 4> presets{{
        {"YouTube", "rtmps://a.rtmps.youtube.com/live2"},
        {"Facebook", "rtmps://live-api-s.facebook.com:443/rtmp"},
        {"Twitch", "rtmp://live.twitch.tv/app"},
        {"Otro RTMP", "rtmp://"},
    }};
    return presets;
}

QString streamKeyName(const QString& destinationName) {
    return QStringLiteral("stream-") + destinationName;
}

QUrl checkServer(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme();
    // streamTarget appends the key at the very end, so after a query or fragment it would land
    // there instead of in the path.
    if (!url.isValid() || (scheme != QLatin1String("rtmp") && scheme != QLatin1String("rtmps")) ||
        url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        throw std::runtime_error("Servidor RTMP/RTMPS inválido. Separa la clave del servidor.");
    return url;
}

QString checkKey(const QString& text) {
    static const QRegularExpression forbidden(QStringLiteral("[\\s?#]"));
    // Trimming first forgives spaces around a pasted key; white space inside it is still refused.
    const QString key = text.trimmed();
    if (key.isEmpty() || key.contains(forbidden))
        throw std::runtime_error("Clave de transmisión inválida");
    return key;
}

QString streamTarget(const QUrl& server, const QString& key) {
    QString target = server.toString(QUrl::FullyEncoded);
    if (!target.endsWith(QLatin1Char('/'))) target += QLatin1Char('/');
    return target + key;
}

QString destinationLogLine(const QString& name, const QUrl& server, const QString& key) {
    // Passing all values in one arg call keeps percent signs in the name or the encoded server
    // from being taken as placeholders.
    return QStringLiteral("Salida %1: servidor=%2 clave: %3 caracteres")
        .arg(name, server.toString(QUrl::FullyEncoded), QString::number(key.size()));
}

}  // namespace lumora
