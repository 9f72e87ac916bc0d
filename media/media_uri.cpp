/*
 * Uses QUrl only to validate the address and read its scheme, never to rebuild the text.
 */
#include "media/media_uri.h"

#include <QUrl>
#include <stdexcept>

namespace lumora {

std::string checkMediaUri(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    static const char* const schemes[] = {"file",  "https", "http", "rtsp",
                                          "rtsps", "rtmp",  "rtmps"};
    if (parsed.isValid()) {
        const QString scheme = parsed.scheme();
        for (const char* accepted : schemes)
            if (scheme == QLatin1String(accepted)) return url.toStdString();
    }
    throw std::runtime_error("URL multimedia no compatible");
}

}  // namespace lumora
