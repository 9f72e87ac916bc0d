#pragma once

#include <QString>

// The one plain-text log per user ("Lumora.log" in the application data
// folder). Usable before the window exists and from any thread: each line is
// appended whole under one process-wide mutex.
namespace lumora {

// Full path of the log file; creates its folder when needed.
QString logPath();

// Appends "yyyy-MM-dd HH:mm:ss.zzz  text\n". Never throws; a line that
// cannot be written is lost silently.
void logLine(const QString& text);

}  // namespace lumora
