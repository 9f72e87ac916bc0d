#pragma once

#include <gst/gst.h>

#include <QHash>
#include <QString>
#include <cstdint>

namespace lumora {

// Rate limit for repeated GStreamer messages: at most 5 lines per source
// location in a 60-second window; the number dropped is reported when that
// location speaks again after its window. Not thread-safe by itself:
// gstLogToFile serialises it.
class GstRepeatFilter {
public:
    struct Verdict {
        bool write = false;  // log this message
        int omitted = 0;     // > 0: first log the summary of this many dropped ones
    };

    Verdict admit(const QString& key, int64_t nowSeconds);

private:
    struct Entry {
        int64_t start = 0;
        int count = 0;
    };
    QHash<QString, Entry> seen;
};

// The two line formats of GStreamer messages in the log.
QString gstMessageLine(int level, const char* category, const char* file, int line,
                       const char* function, const char* message);
QString gstSummaryLine(int omitted, const QString& key);

}  // namespace lumora

// GStreamer log function installed next to the default handler; called from
// any GStreamer thread.
void gstLogToFile(GstDebugCategory* category, GstDebugLevel level, const gchar* file,
                  const gchar* function, gint line, GObject* object, GstDebugMessage* message,
                  gpointer userData);
