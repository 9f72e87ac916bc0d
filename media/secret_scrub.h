#pragma once

#include <QString>

// Process-wide list of secrets that must never reach the log: the stream keys
// of running destinations. GStreamer's own warnings and errors may carry a
// whole ingest URL, so every log line is passed through scrubSecrets before it
// is written. Thread-safe: registration happens on the GUI thread and in
// teardown tasks, scrubbing on any thread that logs.
namespace lumora {

// Counted: the same key used by two destinations stays hidden until both
// registrations are gone. Empty secrets are ignored.
void registerSecret(const QString& secret);
void unregisterSecret(const QString& secret);

// `text` with every registered secret replaced by "****", in its plain and
// its percent-encoded form.
QString scrubSecrets(const QString& text);

// One registration held for the lifetime of its owner. Movable, not copyable.
class ScrubbedSecret {
public:
    ScrubbedSecret() = default;
    explicit ScrubbedSecret(const QString& secret);
    ~ScrubbedSecret();
    ScrubbedSecret(ScrubbedSecret&& other) noexcept;
    ScrubbedSecret& operator=(ScrubbedSecret&& other) noexcept;
    ScrubbedSecret(const ScrubbedSecret&) = delete;
    ScrubbedSecret& operator=(const ScrubbedSecret&) = delete;

private:
    QString secret;
};

}  // namespace lumora
