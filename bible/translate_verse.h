#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace bible {

// Transfer time-out of a verse translation request.
inline constexpr int translateTimeoutMs = 20000;

// Translates a Bible passage into target (a lower-case language name)
// through the OpenAI responses endpoint at the "openai_base_url" base.
// done(translation, error) runs later on the GUI thread, once: a non-empty
// translation and an empty error, or an empty translation and a translated
// error text. Nothing runs after parent is destroyed. The key goes only into
// the Authorization header. GUI thread only.
void translateVerse(QObject* parent, const QString& key, const QString& text, const QString& target,
                    std::function<void(QString, QString)> done);

}  // namespace bible
