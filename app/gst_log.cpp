/*
 * Writes GStreamer's log messages to the program's own log and thins out repeats. gstLogToFile
 * builds a key from file and line, asks one process-wide filter for a verdict, then writes the
 * summary of dropped messages, if there are any, before the message itself. Its lock spans all of
 * this, so a summary stays next to its message.
 */
#include "app/gst_log.h"

#include <QDateTime>
#include <mutex>

#include "app/log.h"

namespace lumora {

GstRepeatFilter::Verdict GstRepeatFilter::admit(const QString& key, int64_t nowSeconds) {
    Entry& entry = seen[key];
    Verdict verdict;
    // A window opened at second 100 covers 100 to 159, and 160 opens the next. A new entry starts
    // at 0, so with epoch seconds a first message takes the else branch.
    if (nowSeconds - entry.start <= 59) {
        ++entry.count;
        if (entry.count > 5) return verdict;
    } else {
        // count includes the five written ones: 12 messages give 7 omitted.
        if (entry.count > 5) verdict.omitted = entry.count - 5;
        entry.start = nowSeconds;
        entry.count = 1;
    }
    verdict.write = true;
    return verdict;
}

QString gstMessageLine(int level, const char* category, const char* file, int line,
                       const char* function, const char* message) {
    return QStringLiteral("GST %1 %2 %3:%4 %5 : %6")
        .arg(level)
        .arg(QString::fromUtf8(category ? category : ""))
        .arg(QString::fromUtf8(file ? file : ""))
        .arg(line)
        .arg(QString::fromUtf8(function ? function : ""))
        .arg(QString::fromUtf8(message ? message : ""));
}

QString gstSummaryLine(int omitted, const QString& key) {
    return QStringLiteral("GST (%1 repeticiones omitidas de %2)").arg(omitted).arg(key);
}

}  // namespace lumora

void gstLogToFile(GstDebugCategory* category, GstDebugLevel level, const gchar* file,
                  const gchar* function, gint line, GObject*, GstDebugMessage* message, gpointer) {
    static std::mutex mutex;
    static lumora::GstRepeatFilter filter;
    std::lock_guard<std::mutex> lock(mutex);
    const QString key = QStringLiteral("%1:%2").arg(QString::fromUtf8(file ? file : "")).arg(line);
    const auto verdict = filter.admit(key, QDateTime::currentSecsSinceEpoch());
    if (verdict.omitted > 0) lumora::logLine(lumora::gstSummaryLine(verdict.omitted, key));
    if (!verdict.write) return;
    lumora::logLine(lumora::gstMessageLine(
        static_cast<int>(level), category ? gst_debug_category_get_name(category) : "", file, line,
        function, message ? gst_debug_message_get(message) : ""));
}
