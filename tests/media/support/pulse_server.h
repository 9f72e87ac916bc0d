#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A private PulseAudio server for one test process: a null sink whose
// monitor is a real "Audio/Source", reached through a socket in a temporary
// runtime folder. start() points this process's PulseAudio clients
// (GStreamer's device provider and pulsesrc) at it; call it before gst_init.
namespace testkit {

class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // False with the reason when the binary is missing or the server does not come up.
    bool start(QString* why);

    static QString sinkName() { return QStringLiteral("lumora_test"); }
    // Environment for a client program (paplay) of this server.
    QProcessEnvironment clientEnvironment() const;
    // Recording streams the server has open (pactl), or -1 when pactl fails.
    int recordingStreams() const;
    // Starts playing a sound file into the null sink; null with the reason on failure.
    std::unique_ptr<QProcess> play(const QString& file, QString* why) const;

private:
    QTemporaryDir dir;
    QProcess server;
    QString socketPath() const;
};

// Writes spoken Spanish to a WAV file with espeak-ng; false with the reason.
bool speak(const QString& text, const QString& wavPath, QString* why);

}  // namespace testkit
