// Streaming outputs against a real local ingest: nginx with its RTMP module
// records what arrives, stunnel puts TLS in front of it for RTMPS, and
// ffprobe checks the received FLV.

#include <gio/gio.h>
#include <gst/gst.h>

#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <mutex>

#include "media/output.h"
#include "media/secret_scrub.h"
#include "output_fixture.h"

namespace {

const QRegularExpression outputFailure(
    QStringLiteral("^Fallo de salida \\(codigo \\d+\\)\\. Revisa destino, permisos y codecs\\.$"));

// GStreamer warnings and errors, as the program's log handler sees them.
struct GstLines {
    std::mutex mutex;
    QStringList lines;
};
GstLines& gstLines() {
    static GstLines l;
    return l;
}

void collectGstLine(GstDebugCategory*, GstDebugLevel level, const gchar*, const gchar*, gint,
                    GObject*, GstDebugMessage* message, gpointer) {
    if (level > GST_LEVEL_INFO) return;
    std::lock_guard<std::mutex> lock(gstLines().mutex);
    gstLines().lines << QString::fromUtf8(gst_debug_message_get(message));
}

// Replaces GIO's default TLS database for this process while it lives.
class TrustOnly {
public:
    explicit TrustOnly(const QString& caFile) {
        backend = g_tls_backend_get_default();
        original = g_tls_backend_get_default_database(backend);
        GError* err = nullptr;
        GTlsDatabase* db = g_tls_file_database_new(caFile.toUtf8().constData(), &err);
        if (err) {
            error = QString::fromUtf8(err->message);
            g_error_free(err);
            return;
        }
        g_tls_backend_set_default_database(backend, db);
        g_object_unref(db);
    }
    ~TrustOnly() {
        g_tls_backend_set_default_database(backend, original);
        if (original) g_object_unref(original);
    }
    QString error;

private:
    GTlsBackend* backend = nullptr;
    GTlsDatabase* original = nullptr;
};

// Sends `frames` pictures, ends the stream cleanly and drops the output.
void streamAndEnd(Output& out, fixture::Pump& pump, int frames) {
    QCOMPARE(pump.run({&out}, frames), frames);
    QVERIFY2(out.running, out.error.c_str());
    QVERIFY2(out.drain(5'000'000), out.error.c_str());
}

}  // namespace

class TstOutputRtmp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        gst_init(nullptr, nullptr);
        gst_debug_set_default_threshold(GST_LEVEL_WARNING);
        gst_debug_add_log_function(collectGstLine, nullptr, nullptr);
        QString why;
        if (fixture::tool(QStringLiteral("ffprobe"), QStringLiteral("ffmpeg"), &why).isEmpty())
            QFAIL(qPrintable(why));
    }

    // What the platform receives: H.264 and AAC at the program size, 30
    // pictures per second, every picture pushed, for as long as was sent.
    void streamArrivesWhole() {
        fixture::IngestServer server;
        QString why;
        QVERIFY2(server.start(&why), qPrintable(why));
        const QString key = QStringLiteral("k7Qz-2mXb-Lp9w-Rt4v");
        {
            Output out(640, 360, true, server.url(key).toStdString(), 6'000'000, false, key);
            fixture::Pump pump(640, 360);
            streamAndEnd(out, pump, 90);
            if (QTest::currentTestFailed()) return;
            QVERIFY(out.ended);
            QCOMPARE(out.videoFrames, uint64_t(90));
        }
        QVERIFY2(server.waitRecorded(key, 10000), qPrintable(server.errorLog()));
        const fixture::Probe p = fixture::probe(server.recorded(key), false);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.video.value("codec_name").toString(), QStringLiteral("h264"));
        QCOMPARE(p.audio.value("codec_name").toString(), QStringLiteral("aac"));
        QCOMPARE(p.video.value("width").toInt(), 640);
        QCOMPARE(p.video.value("height").toInt(), 360);
        const double fps = fixture::rate(p.video.value("avg_frame_rate").toString());
        QVERIFY2(std::abs(fps - 30.0) < 0.5,
                 QJsonDocument(p.video).toJson(QJsonDocument::Compact).constData());
        QCOMPARE(p.videoPackets(), 90);
        QCOMPARE(p.audio.value("sample_rate").toString(), QStringLiteral("48000"));
        QVERIFY2(std::abs(p.durationS - 3.0) < 0.15, qPrintable(QString::number(p.durationS)));
    }

    // Certificates are checked: with the test's own CA trusted inside this
    // process the stream arrives over TLS; with the system's trust only, the
    // destination fails with the output error and nothing is published.
    void rtmpsChecksTheCertificate() {
        fixture::TestCertificates certs;
        QString why;
        QVERIFY2(certs.make(&why), qPrintable(why));
        fixture::IngestServer server;
        QVERIFY2(server.start(&why), qPrintable(why));
        fixture::TlsFront front;
        QVERIFY2(front.start(server.port, certs, &why), qPrintable(why));
        const QString url = QStringLiteral("rtmps://127.0.0.1:%1/live/").arg(front.port);

        {
            const QString key = QStringLiteral("untrusted");
            Output out(320, 180, true, (url + key).toStdString(), 6'000'000, false, key);
            fixture::Pump pump(320, 180);
            pump.run({&out}, 300, [&] { return !out.running; });
            QVERIFY(!out.running);
            const QString err = QString::fromStdString(out.error);
            QVERIFY2(outputFailure.match(err).hasMatch(), qPrintable(err));
            QVERIFY(!QFileInfo::exists(server.recorded(key)));
        }
        {
            TrustOnly trust(certs.caFile);
            QVERIFY2(trust.error.isEmpty(), qPrintable(trust.error));
            const QString key = QStringLiteral("trusted");
            {
                Output out(320, 180, true, (url + key).toStdString(), 6'000'000, false, key);
                fixture::Pump pump(320, 180);
                streamAndEnd(out, pump, 60);
                if (QTest::currentTestFailed()) return;
            }
            QVERIFY2(server.waitRecorded(key, 10000), qPrintable(server.errorLog()));
            const fixture::Probe p = fixture::probe(server.recorded(key), false);
            QVERIFY2(p.ok, qPrintable(p.error));
            QCOMPARE(p.video.value("codec_name").toString(), QStringLiteral("h264"));
            QCOMPARE(p.audio.value("codec_name").toString(), QStringLiteral("aac"));
            QCOMPARE(p.videoPackets(), 60);
        }
    }

    // A server that dies mid-stream turns that output into the output error;
    // the recording beside it goes on and still closes cleanly with every
    // picture.
    void serverLostMidStreamKeepsTheRecording() {
        fixture::IngestServer server;
        QString why;
        QVERIFY2(server.start(&why), qPrintable(why));
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/rec.webm");
        const QString key = QStringLiteral("mid-stream");
        Output stream(320, 180, true, server.url(key).toStdString(), 6'000'000, false, key);
        Output rec(320, 180, false, file.toStdString(), 6'000'000);
        fixture::Pump pump(320, 180);
        int fed = pump.run({&stream, &rec}, 45);
        QVERIFY2(stream.running, stream.error.c_str());
        server.kill();
        fed += pump.run({&stream, &rec}, 600, [&] { return !stream.running; });
        QVERIFY2(!stream.running, "the stream did not notice the lost server");
        QVERIFY(!stream.ended);
        const QString err = QString::fromStdString(stream.error);
        QVERIFY2(outputFailure.match(err).hasMatch(), qPrintable(err));

        fed += pump.run({&stream, &rec}, 30);
        QVERIFY2(rec.running, rec.error.c_str());
        QVERIFY(rec.drain(5'000'000));
        const fixture::Probe p = fixture::probe(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoFrames(), fed);
    }

    // With the RTMP categories raised to INFO (as a technician does with
    // GST_DEBUG), GStreamer names the stream key in its own lines; every one
    // of them is clean once scrubbed, and the output's error never holds it.
    void gstreamerLinesAreScrubbedOfTheKey() {
        fixture::IngestServer server;
        QString why;
        QVERIFY2(server.start(&why), qPrintable(why));
        const QString key = QStringLiteral("ZQXJ7WK3ZQXJ7WK3ZQXJ7WK3ZQXJ7WK3ZQXJ7WK3");
        QCOMPARE(key.size(), 40);
        gst_debug_set_threshold_from_string("rtmp*:4", FALSE);
        {
            std::lock_guard<std::mutex> lock(gstLines().mutex);
            gstLines().lines.clear();
        }
        {
            Output out(320, 180, true, server.url(key).toStdString(), 6'000'000, false, key);
            fixture::Pump pump(320, 180);
            pump.run({&out}, 20);
            QVERIFY2(out.running, out.error.c_str());
            std::lock_guard<std::mutex> lock(gstLines().mutex);
            QVERIFY2(!gstLines().lines.filter(key).isEmpty(),
                     "GStreamer no longer names the key: this test proves nothing");
            for (const QString& line : gstLines().lines)
                QVERIFY2(!lumora::scrubSecrets(line).contains(key), qPrintable(line));
        }
        gst_debug_set_threshold_from_string("rtmp*:2", FALSE);
        // Stopped and gone: the key is no longer registered.
        QCOMPARE(lumora::scrubSecrets(key), key);
    }

    // Nobody listening: building still succeeds at once (the sink connects
    // from its streaming thread) and the refusal arrives as the output
    // error.
    void refusedConnectionIsReported() {
        const int port = fixture::freePort();
        const QString key = QStringLiteral("refused");
        {
            const std::string url =
                QStringLiteral("rtmp://127.0.0.1:%1/live/%2").arg(port).arg(key).toStdString();
            Output out(320, 180, true, url, 6'000'000, false, key);
            fixture::Pump pump(320, 180);
            pump.run({&out}, 300, [&] { return !out.running; });
            QVERIFY(!out.running);
            const QString err = QString::fromStdString(out.error);
            QVERIFY2(outputFailure.match(err).hasMatch(), qPrintable(err));
            QVERIFY(!err.contains(key));
        }
    }
};

QTEST_GUILESS_MAIN(TstOutputRtmp)
#include "tst_output_rtmp.moc"
