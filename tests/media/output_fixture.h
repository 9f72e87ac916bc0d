/*
 * Lets a test send a stream over real connections and then inspect the file that arrived. Pump
 * makes pictures and sound and feeds them to the outputs; these publish to the address of an
 * IngestServer, or to a TlsFront that passes the decrypted stream on to it; probe() then reads the
 * recording. Helpers that can fail return false, an empty path or a Probe whose ok is false, and
 * put the reason in a string. Certificates must be made before the TLS front starts, and the
 * servers' files last only as long as the objects that own them.
 */
#pragma once

// Real parts for the output tests: a private nginx RTMP ingest server that
// records what it receives, a stunnel TLS front with a certificate made by
// the test, ffprobe to read what arrived, and a pump that feeds outputs at
// 30 frames per second on the real clock, as the frame loop does.

#include <glib.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <vector>

#include "media/output.h"
#include "media/output_feed.h"
#include "render/frame.h"

namespace fixture {

// Full path of a tool, or empty with `why` naming the package to install.
inline QString tool(const QString& name, const QString& package, QString* why) {
    // The search path is tried first, then the sbin folders, which an ordinary user's PATH often
    // leaves out although servers such as nginx are installed there.
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    if (path.isEmpty() && why)
        *why = name + QStringLiteral(" not found: install the Debian package ") + package;
    return path;
}

// A port on 127.0.0.1 that was free a moment ago.
inline int freePort() {
    // Port 0 makes the system choose a free port. The probe stops listening when it is destroyed
    // on return, which leaves the port for the server to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Each attempt uses a new socket. A refused connection fails at once, so the 50 ms pause keeps the
// loop from spinning. The successful connection is dropped straight away, and the server sees it
// as a client that came and left.
inline bool waitForPort(int port, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (s.waitForConnected(200)) return true;
        QThread::msleep(50);
    }
    return false;
}

// Runs a program to its end, blocking for at most 60 seconds. `out` and `err` are filled only on
// success; on failure the error output goes into `why` together with the command line.
inline bool run(const QString& program, const QStringList& args, QString* why,
                QByteArray* out = nullptr, QByteArray* err = nullptr) {
    QProcess p;
    p.start(program, args);
    // waitForFinished is also false for a program that could not be started. A crash is tested
    // separately because the exit code means nothing then.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (why)
            *why = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) +
                   QStringLiteral(" failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    if (out) *out = p.readAllStandardOutput();
    if (err) *err = p.readAllStandardError();
    return true;
}

// nginx with its RTMP module on 127.0.0.1, application "live", recording every
// published stream to <dir>/rec/<stream name>.flv.
class IngestServer {
public:
    int port = 0;
    QString recordDir;

    ~IngestServer() { stop(); }

    // Writes a configuration into the temporary folder, starts nginx on it and returns once the
    // port accepts connections. `why` must not be null, as the failures below write to it
    // unchecked.
    bool start(QString* why) {
        const QString nginx = tool(QStringLiteral("nginx"), QStringLiteral("nginx"), why);
        if (nginx.isEmpty()) return false;
        const QString module = QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");
        if (!QFileInfo::exists(module)) {
            *why = module + QStringLiteral(" not found: install libnginx-mod-rtmp");
            return false;
        }
        recordDir = dir.path() + QStringLiteral("/rec");
        QDir().mkpath(recordDir);
        // Workers of a root nginx write as another user.
        QFile::setPermissions(recordDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther);
        // Chosen before the configuration is written, since the listen line needs the number.
        port = freePort();
        const QString conf = dir.path() + QStringLiteral("/nginx.conf");
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        // With "daemon off" and "master_process off" nginx stays one process, our direct child, so
        // the process id that kill() uses is the server itself. "record_unique off" keeps a suffix
        // off the file name, which is what lets recorded() work out the path from the key.
        f.write(QStringLiteral("daemon off;\n"
                               "master_process off;\n"
                               "pid %1/nginx.pid;\n"
                               "error_log %1/error.log info;\n"
                               "load_module %2;\n"
                               "events { worker_connections 64; }\n"
                               "rtmp { server { listen 127.0.0.1:%3; chunk_size 4096;\n"
                               "  application live { live on; record all; record_path %4;\n"
                               "    record_unique off; } } }\n")
                    .arg(dir.path(), module, QString::number(port), recordDir)
                    .toUtf8());
        // Closing flushes the buffered text, so nginx finds the whole configuration when it
        // starts.
        f.close();
        process.setProcessChannelMode(QProcess::MergedChannels);
        // -p and -e keep nginx's relative paths and its early error messages inside the temporary
        // folder instead of the system's.
        process.start(nginx,
                      {QStringLiteral("-p"), dir.path(), QStringLiteral("-e"),
                       dir.path() + QStringLiteral("/error.log"), QStringLiteral("-c"), conf});
        // A started process may still exit over its configuration, so only an open port counts as
        // success.
        if (!process.waitForStarted(5000) || !waitForPort(port, 10000)) {
            *why = QStringLiteral("nginx did not start: ") + QString::fromUtf8(process.readAll()) +
                   errorLog();
            return false;
        }
        return true;
    }

    // A crash, as a server or network failure looks to the sender.
    void kill() {
        // processId() is 0 when nothing runs, and a signal to process 0 would hit the test's own
        // process group, hence the check. The leading :: selects the system function, since a
        // plain kill would name this method.
        if (process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            process.waitForFinished(5000);
        }
    }

    // Asks nginx to end and falls back to kill() after 5 seconds. When nothing runs it does
    // nothing, so the destructor may follow an explicit stop() or kill().
    void stop() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) kill();
        }
    }

    // The key is the stream name, and therefore also the name of the recording: url("a") is
    // recorded as a.flv.
    QString url(const QString& key) const {
        return QStringLiteral("rtmp://127.0.0.1:%1/live/%2").arg(port).arg(key);
    }

    QString recorded(const QString& key) const {
        return recordDir + QLatin1Char('/') + key + QStringLiteral(".flv");
    }

    // Waits until the recording of `key` exists and has stopped growing.
    bool waitRecorded(const QString& key, int timeoutMs) const {
        QElapsedTimer t;
        t.start();
        // A missing file has size 0 and does not count as stable. Sizes 0, 900, 900, 900, 900,
        // 900, 900 give stable values 0, 0, 1, 2, 3, 4, 5, so the wait ends after about half a
        // second without growth.
        qint64 last = -1;
        int stable = 0;
        while (t.elapsed() < timeoutMs) {
            const qint64 size = QFileInfo(recorded(key)).size();
            stable = (size > 0 && size == last) ? stable + 1 : 0;
            if (stable >= 5) return true;
            last = size;
            // qWait keeps the event loop running, so timers and signals in this thread still work
            // while the file is being finished.
            QTest::qWait(100);
        }
        return false;
    }

    QString errorLog() const {
        QFile f(dir.path() + QStringLiteral("/error.log"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private:
    // Declared before the process, so it is destroyed after it. The recordings are deleted with it
    // and must be read while the server object exists.
    QTemporaryDir dir;
    QProcess process;
};

// A CA and a server certificate for 127.0.0.1 signed by it.
class TestCertificates {
public:
    // Set by make() and valid while this object lives. The TLS front presents certFile with
    // keyFile; caFile is what a client must trust to accept them.
    QString caFile, certFile, keyFile;

    // Three steps, each needing the files of the one before: a self-signed CA, a server key with a
    // signing request, and the CA's signature on that request. The && chain stops at the first
    // failure and leaves its reason in `why`.
    bool make(QString* why) {
        const QString openssl = tool(QStringLiteral("openssl"), QStringLiteral("openssl"), why);
        if (openssl.isEmpty()) return false;
        const QString d = dir.path() + QLatin1Char('/');
        caFile = d + QStringLiteral("ca.pem");
        certFile = d + QStringLiteral("server.pem");
        keyFile = d + QStringLiteral("server.key");
        QFile ext(d + QStringLiteral("ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        ext.write(
            "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
            "extendedKeyUsage=serverAuth\n");
        ext.close();
        // Shared by both key-making steps. -nodes leaves the keys without a passphrase, so neither
        // openssl nor stunnel stops to ask for one.
        const QStringList ec = {
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        return run(openssl,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                       QStringList{QStringLiteral("-keyout"), d + QStringLiteral("ca.key"),
                                   QStringLiteral("-out"), caFile, QStringLiteral("-days"),
                                   QStringLiteral("2"), QStringLiteral("-subj"),
                                   QStringLiteral("/CN=Lumora Test CA"), QStringLiteral("-addext"),
                                   QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                   QStringLiteral("-addext"),
                                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   why) &&
               run(openssl,
                   QStringList{QStringLiteral("req")} + ec +
                       QStringList{QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"),
                                   d + QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                   QStringLiteral("/CN=127.0.0.1")},
                   why) &&
               run(openssl,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    d + QStringLiteral("server.csr"), QStringLiteral("-CA"), caFile,
                    QStringLiteral("-CAkey"), d + QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), certFile,
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    d + QStringLiteral("ext.cnf")},
                   why);
    }

private:
    QTemporaryDir dir;
};

// stunnel on 127.0.0.1 terminating TLS in front of a plain RTMP port.
class TlsFront {
public:
    int port = 0;

    // Ends stunnel before the members are destroyed, so its folder is not removed while it is
    // still running.
    ~TlsFront() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) process.kill();
        }
    }

    // make() must have succeeded on `certs`, whose files are named in the configuration.
    // `backendPort` is where the decrypted stream goes, normally the ingest server's port.
    bool start(int backendPort, const TestCertificates& certs, QString* why) {
        QString stunnel = tool(QStringLiteral("stunnel4"), QStringLiteral("stunnel4"), why);
        if (stunnel.isEmpty()) return false;
        port = freePort();
        const QString conf = dir.path() + QStringLiteral("/stunnel.conf");
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        // "foreground = yes" keeps stunnel as our direct child, so ending the process ends the
        // server, and the empty "pid =" means no pid file is written.
        f.write(QStringLiteral("foreground = yes\npid =\ndebug = 5\noutput = %1/stunnel.log\n"
                               "[rtmps]\naccept = 127.0.0.1:%2\nconnect = 127.0.0.1:%3\n"
                               "cert = %4\nkey = %5\n")
                    .arg(dir.path(), QString::number(port), QString::number(backendPort),
                         certs.certFile, certs.keyFile)
                    .toUtf8());
        f.close();
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(stunnel, {conf});
        if (!process.waitForStarted(5000) || !waitForPort(port, 10000)) {
            *why = QStringLiteral("stunnel did not start: ") + QString::fromUtf8(process.readAll());
            return false;
        }
        return true;
    }

private:
    QTemporaryDir dir;
    QProcess process;
};

// What ffprobe reports about a file: its container and one entry per stream.
struct Probe {
    // Stays false on each early return of probe(), with the reason in `error`.
    bool ok = false;
    QString error;
    QString format;
    double durationS = 0;
    QJsonObject video, audio;

    // ffprobe writes its counts as JSON strings, so they are converted from text. The frame count
    // is there only after probe() ran with countFrames true, the packet count only with false; the
    // other one reads 0.
    int videoFrames() const {
        return video.value(QStringLiteral("nb_read_frames")).toString().toInt();
    }
    int videoPackets() const {
        return video.value(QStringLiteral("nb_read_packets")).toString().toInt();
    }
};

// `countFrames` decodes the whole file (every frame must decode); otherwise
// only the packets are counted.
inline Probe probe(const QString& file, bool countFrames) {
    Probe p;
    const QString ffprobe = tool(QStringLiteral("ffprobe"), QStringLiteral("ffmpeg"), &p.error);
    if (ffprobe.isEmpty()) return p;
    QByteArray out, err;
    if (!run(ffprobe,
             {QStringLiteral("-v"), QStringLiteral("error"),
              countFrames ? QStringLiteral("-count_frames") : QStringLiteral("-count_packets"),
              QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
              QStringLiteral("-of"), QStringLiteral("json"), file},
             &p.error, &out, &err))
        return p;
    // Any decoding complaint means the file is damaged.
    if (!err.trimmed().isEmpty()) {
        p.error = QStringLiteral("ffprobe: ") + QString::fromUtf8(err);
        return p;
    }
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    p.format = root.value(QStringLiteral("format"))
                   .toObject()
                   .value(QStringLiteral("format_name"))
                   .toString();
    p.durationS = root.value(QStringLiteral("format"))
                      .toObject()
                      .value(QStringLiteral("duration"))
                      .toString()
                      .toDouble();
    // With several streams of one type the last one wins. A type that is absent leaves its object
    // empty, and its counts are then 0.
    for (const QJsonValue& s : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = s.toObject();
        if (o.value(QStringLiteral("codec_type")) == QLatin1String("video"))
            p.video = o;
        else if (o.value(QStringLiteral("codec_type")) == QLatin1String("audio"))
            p.audio = o;
    }
    p.ok = true;
    return p;
}

// Turns ffprobe's fractions into numbers: "30000/1001" gives about 29.97. "0/0", which stands for
// an unknown rate, gives 0 instead of a division by zero, as does text that is not two parts.
inline double rate(const QString& fraction) {
    const QStringList parts = fraction.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[1].toDouble() == 0) return 0;
    return parts[0].toDouble() / parts[1].toDouble();
}

// Feeds outputs like the frame loop: one moving picture and one block of a
// 440 Hz tone every 33 333 µs of the monotonic clock, with time stamps from
// the schedule. Returns the number of frames fed.
class Pump {
public:
    // The schedule starts here, not at the first run(). If run() begins one second later, about 30
    // frames are already due and are fed without waiting for the clock.
    Pump(int width, int height) : width(width), height(height) {
        clockBaseUs = nextFrameUs = g_get_monotonic_time();
    }

    // Builds the next picture and its sound, and advances `count` and `phase`, so each call gives
    // different content.
    lumora::OutputFeed frame() {
        lumora::Frame picture(width, height);
        // The bar moves 8 pixels a frame and starts again at the left: with width 640, frame 79 is
        // at 632 and frame 80 at 0.
        const int bar = (count * 8) % width;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * width * 4;
            // Cut off at the right edge: with width 640 and the bar at 600, it covers 600 to 639
            // and not up to 679, which would run into the next row.
            for (int x = bar; x < std::min(width, bar + width / 8); ++x) {
                row[x * 4 + 0] = 230;
                row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / height);
                row[x * 4 + 2] = 40;
            }
        }
        // 48000 samples a second at 30 frames make 1600 per frame, stored as interleaved left and
        // right values, hence 3200.
        std::vector<float> sound(3200);
        for (int i = 0; i < 1600; ++i) {
            // `phase` counts the samples of earlier blocks. One block holds about 14.67 periods of
            // the tone, so starting from zero each time would put a jump at every block border.
            const float v = 0.3f * std::sin(2.0 * M_PI * 440.0 * (phase + i) / 48000.0);
            sound[2 * i] = sound[2 * i + 1] = v;
        }
        phase += 1600;
        ++count;
        return lumora::OutputFeed::wrap(std::move(picture), std::move(sound));
    }

    // Feeds every output in `outputs` that still runs, `frames` times, or
    // until `stop` says so.
    int run(const std::vector<Output*>& outputs, int frames,
            const std::function<bool()>& stop = {}) {
        int fed = 0;
        for (; fed < frames; ++fed) {
            // Asked before each frame, so a stop that is true from the start feeds nothing and
            // returns 0.
            if (stop && stop()) break;
            int64_t now = g_get_monotonic_time();
            // Sleeps in steps of at most 2 ms and reads the clock again after each. The Qt event
            // loop does not run during this wait.
            while (now < nextFrameUs) {
                QThread::usleep(
                    static_cast<unsigned long>(std::min<int64_t>(nextFrameUs - now, 2000)));
                now = g_get_monotonic_time();
            }
            // The time stamp is the planned time, not the present one, so late wake-ups do not
            // show in the stream. Counted from the clock base and turned into nanoseconds, the
            // first three frames get 0, 33,333,000 and 66,666,000. A second run() carries on from
            // there.
            const int64_t frameTime = nextFrameUs;
            nextFrameUs += 33'333;
            // The inputs drop their oldest picture when the encoder falls
            // behind, as they must live. A loaded test machine is not a
            // live service: wait for room so every picture is counted.
            for (Output* o : outputs) waitForRoom(o);
            // Made once per round and handed to each output, so they all receive the same picture,
            // sound and time stamp.
            const lumora::OutputFeed f = frame();
            for (Output* o : outputs) o->feed(f, (frameTime - clockBaseUs) * 1000);
        }
        return fed;
    }

    int width, height;
    int count = 0;

private:
    // Returns at once for an output without a video source or one that is not running, as its
    // queue would not drain.
    static void waitForRoom(Output* o) {
        if (!o->videoSrc || !o->running) return;
        const int64_t deadline = g_get_monotonic_time() + 10'000'000;
        // Must be 64 bits wide: g_object_get writes through the pointer using the property's own
        // type, and the compiler cannot check it.
        guint64 level = 0;
        for (;;) {
            g_object_get(o->videoSrc, "current-level-buffers", &level, nullptr);
            // Goes on when at most one picture is queued. After 10 seconds it gives up and the
            // frame is fed anyway, so a stuck encoder slows the test but cannot hang it here.
            if (level < 2 || g_get_monotonic_time() > deadline) return;
            QThread::usleep(1000);
        }
    }

    int64_t clockBaseUs = 0;
    int64_t nextFrameUs = 0;
    int64_t phase = 0;
};

}  // namespace fixture
