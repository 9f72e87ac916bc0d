#pragma once

#include <QString>
#include <QUrl>
#include <array>

// The rules behind a stream destination row, apart from its widgets: the
// ingest presets, the server and key checks, the ingest URL and the log line
// that describes a start without revealing the key. Pure functions, GUI
// thread (they only use QtCore).
namespace lumora {

struct IngestPreset {
    // Row name, shown untranslated; also the suffix of its key-store entry.
    const char* name;
    // Server address without the key.
    const char* server;
};

// The four rows in their fixed order.
const std::array<IngestPreset, 4>& ingestPresets();

// Key-store name of a destination's stream key: "stream-" + name.
QString streamKeyName(const QString& destinationName);

// The trimmed server text as a URL: valid, scheme "rtmp" or "rtmps" (as the
// URL parser reports it, so "RTMP://" is lowered), a host, and no user part,
// query or fragment. Throws std::runtime_error("Servidor RTMP/RTMPS
// inválido. Separa la clave del servidor.").
QUrl checkServer(const QString& text);

// The trimmed key; empty, or holding white space, "?" or "#", throws
// std::runtime_error("Clave de transmisión inválida").
QString checkKey(const QString& text);

// The fully encoded server, "/" unless it already ends with one, the key.
QString streamTarget(const QUrl& server, const QString& key);

// "Salida <name>: servidor=<encoded server> clave: <n> caracteres".
QString destinationLogLine(const QString& name, const QUrl& server, const QString& key);

}  // namespace lumora
