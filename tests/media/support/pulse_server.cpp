/*
 * Runs a private pulseaudio process and the command-line tools that work with it. start() launches
 * the server inside a temporary folder, waits for its socket and then points this process at it
 * through PULSE_SERVER. recordingStreams() and play() start client programs whose own environment
 * names the same socket, so they rely on a successful start(). speak() is independent of the
 * server and only produces a sound file for play().
 */
#include "media/support/pulse_server.h"

#include <sys/prctl.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

namespace testkit {

PulseServer::PulseServer() = default;

// Sends SIGTERM and allows 5 s for an orderly exit before killing the process. The body runs
// before the members are destroyed, so the temporary folder still exists while the server shuts
// down.
PulseServer::~PulseServer() {
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(5000)) {
            server.kill();
            server.waitForFinished(2000);
        }
    }
}

QString PulseServer::socketPath() const { return dir.filePath(QStringLiteral("native")); }

bool PulseServer::start(QString* why) {
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (binary.isEmpty()) {
        *why = QStringLiteral("pulseaudio not found: install the pulseaudio package");
        return false;
    }
    if (!dir.isValid()) {
        *why = QStringLiteral("no temporary folder for the PulseAudio runtime");
        return false;
    }
    // Runtime paths and HOME all lead into the temporary folder, which keeps this server's state
    // apart from the user's own sound session.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.filePath(QStringLiteral("pulse")));
    env.insert(QStringLiteral("HOME"), dir.path());
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    // The server goes with the test even when the test dies.
    server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // With -n the default startup script is skipped, so the null sink and the socket module are
    // what gets loaded. The idle time of -1 keeps the server up while no client is connected.
    server.start(binary,
                 {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                  QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
                  QStringLiteral("--log-target=stderr"),
                  QStringLiteral("--load=module-null-sink sink_name=") + sinkName(),
                  QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                      socketPath()});
    if (!server.waitForStarted(5000)) {
        *why = QStringLiteral("pulseaudio did not start: ") + server.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // A started process is not yet a listening one, so the socket file is the sign of readiness.
    // An early exit ends the wait at once instead of using up the 10 s.
    while (!QFileInfo::exists(socketPath())) {
        if (server.state() == QProcess::NotRunning || clock.elapsed() > 10000) {
            *why = QStringLiteral("pulseaudio did not open its socket: ") +
                   QString::fromLocal8Bit(server.readAll());
            return false;
        }
        QThread::msleep(20);
    }
    // Changes the environment of the test process itself, and only after the socket exists, so a
    // failed start leaves the variable as it was.
    qputenv("PULSE_SERVER", ("unix:" + socketPath()).toUtf8());
    return true;
}

QProcessEnvironment PulseServer::clientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socketPath());
    return env;
}

// Counts the non-blank lines of the short listing. One stream gives its line plus the empty piece
// after the final newline, which adds 0, so the result is 1.
int PulseServer::recordingStreams() const {
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (binary.isEmpty()) return -1;
    QProcess pactl;
    pactl.setProcessEnvironment(clientEnvironment());
    pactl.start(binary, {QStringLiteral("list"), QStringLiteral("short"),
                         QStringLiteral("source-outputs")});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) return -1;
    int streams = 0;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n'))
        streams += line.trimmed().isEmpty() ? 0 : 1;
    return streams;
}

// Returns once paplay has started, not when the sound ends. The caller owns the process and must
// keep it alive during playback, because destroying a running QProcess kills it.
std::unique_ptr<QProcess> PulseServer::play(const QString& file, QString* why) const {
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    if (binary.isEmpty()) {
        *why = QStringLiteral("paplay not found: install the pulseaudio-utils package");
        return nullptr;
    }
    auto player = std::make_unique<QProcess>();
    player->setProcessEnvironment(clientEnvironment());
    player->setProcessChannelMode(QProcess::MergedChannels);
    player->start(binary, {QStringLiteral("--device=") + sinkName(), file});
    if (!player->waitForStarted(5000)) {
        *why = QStringLiteral("paplay did not start: ") + player->errorString();
        return nullptr;
    }
    return player;
}

bool speak(const QString& text, const QString& wavPath, QString* why) {
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (binary.isEmpty()) {
        *why = QStringLiteral("espeak-ng not found: install the espeak-ng package");
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        binary, {QStringLiteral("-v"), QStringLiteral("es"), QStringLiteral("-w"), wavPath, text});
    // The size check also catches a zero exit code with no useful output: a missing file has size
    // 0 and a bare WAV header is 44 bytes.
    if (!process.waitForFinished(30000) || process.exitCode() != 0 ||
        QFileInfo(wavPath).size() < 1000) {
        *why = QStringLiteral("espeak-ng failed: ") + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

}  // namespace testkit
