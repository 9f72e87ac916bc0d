#include "app/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <mutex>

#include "media/secret_scrub.h"

namespace lumora {

namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

QString logPath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir + QStringLiteral("/Lumora.log");
}

// Stream keys of running destinations are cut out of every line, whoever
// wrote it (GStreamer's own messages can carry the full ingest URL).
void logLine(const QString& text) {
    try {
        const QByteArray line =
            (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
             QStringLiteral("  ") + scrubSecrets(text) + QLatin1Char('\n'))
                .toUtf8();
        std::lock_guard<std::mutex> lock(logMutex());
        QFile file(logPath());
        if (!file.open(QIODevice::Append | QIODevice::Text)) return;
        file.write(line);
    } catch (...) {
        // Logging must never take the program down.
    }
}

}  // namespace lumora
