#pragma once

#include <QString>
#include <QUrl>

// Where the outside services live. Each base address is a settings value
// (so a test or a private mirror can stand in for the real service) that
// falls back to the real one. Only https bases are accepted: the operator's
// keys travel in request headers. Read on the GUI thread.
namespace bible {

// Settings keys of the two base addresses.
inline constexpr char apiBibleBaseKey[] = "apibible_base_url";
inline constexpr char openaiBaseKey[] = "openai_base_url";

// The defaults: the real services.
inline constexpr char apiBibleDefaultBase[] = "https://api.scripture.api.bible/v1/";
inline constexpr char openaiDefaultBase[] = "https://api.openai.com/v1/";

// base as a usable service base: an https URL with a host, no query, no
// fragment, no user information, its path ending in "/". Anything else gives
// an empty QUrl.
QUrl normalBase(const QString& base);

// The stored base under settingKey when it is usable, else fallback.
QUrl serviceBase(const char* settingKey, const char* fallback);

QUrl apiBibleBase();  // "apibible_base_url"
QUrl openaiBase();    // "openai_base_url"

// base + path, path being relative and already percent-encoded where needed
// (it may carry a query).
QUrl serviceUrl(const QUrl& base, const QString& path);

}  // namespace bible
