// Output construction, pushing and the clean end of a recording, on real
// GStreamer pipelines writing WebM files that ffprobe reads back.

#include <gst/gst.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "media/output.h"
#include "media/output_feed.h"
#include "output_fixture.h"
#include "support/thrown_by.h"

// Two kinds of failure are told apart here: what the constructor refuses arrives as an exception
// and is read with thrownBy, while what goes wrong later clears running and fills error. The tests
// build their own outputs and share just the temporary directory.
class TstOutput : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Gives a path and creates nothing. The directory is shared by the whole class, so tests use
    // different names to keep their recordings apart.
    std::string file(const char* name) {
        return (dir.path() + QLatin1Char('/') + name).toStdString();
    }

private Q_SLOTS:
    void initTestCase() {
        gst_init(nullptr, nullptr);
        QVERIFY(dir.isValid());
    }

    void profileLimits_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<bool>("accepted");
        // Each row changes one value of an accepted 64 × 64 profile at 6'000'000, so a wrong
        // verdict points to a single limit.
        QTest::newRow("width 4096") << 4096 << 64 << 6'000'000 << true;
        QTest::newRow("width 4097") << 4097 << 64 << 6'000'000 << false;
        QTest::newRow("height 4096") << 64 << 4096 << 6'000'000 << true;
        QTest::newRow("height 4097") << 64 << 4097 << 6'000'000 << false;
        QTest::newRow("width 0") << 0 << 64 << 6'000'000 << false;
        QTest::newRow("height -1") << 64 << -1 << 6'000'000 << false;
        QTest::newRow("bitrate 500 000") << 64 << 64 << 500'000 << true;
        QTest::newRow("bitrate 499 999") << 64 << 64 << 499'999 << false;
        QTest::newRow("bitrate 20 000 000") << 64 << 64 << 20'000'000 << true;
        QTest::newRow("bitrate 20 000 001") << 64 << 64 << 20'000'001 << false;
    }
    void profileLimits() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bitrate);
        QFETCH(bool, accepted);
        // Both families check the profile the same way.
        for (bool h264 : {false, true}) {
            // The H.264 family is pointed at a local file too, so neither pass depends on a
            // network.
            const std::string path = file(h264 ? "profile.flv" : "profile.webm");
            const QString err = thrownBy([&] {
                Output out(width, height, false, path, bitrate, h264);
                // A failing check in here leaves the lambda and not the test function, which goes
                // on to the comparison of err below.
                QVERIFY(out.running);
                QCOMPARE(out.width, width);
                QCOMPARE(out.height, height);
            });
            // An empty string means that nothing was thrown, which is what accepted rows expect.
            QCOMPARE(err, accepted ? QString() : QStringLiteral("Perfil de salida invalido"));
        }
    }

    void streamLocationNeedsRtmpScheme_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("rtmp") << "rtmp://127.0.0.1:9/live/key" << true;
        QTest::newRow("rtmps") << "rtmps://127.0.0.1:9/live/key" << true;
        // The scheme is compared by case, so capital letters are refused although the rest of the
        // location is the same as in the accepted rows.
        QTest::newRow("capital RTMP") << "RTMP://127.0.0.1:9/live/key" << false;
        QTest::newRow("capital Rtmps") << "Rtmps://127.0.0.1:9/live/key" << false;
        QTest::newRow("http") << "http://127.0.0.1:9/live/key" << false;
        QTest::newRow("no scheme") << "127.0.0.1/live/key" << false;
        QTest::newRow("empty") << "" << false;
    }
    void streamLocationNeedsRtmpScheme() {
        QFETCH(QString, location);
        QFETCH(bool, accepted);
        // Nothing listens on port 9: building must not wait for the network,
        // the sink only connects once pictures flow.
        const QString err = thrownBy([&] {
            Output out(64, 64, true, location.toStdString(), 6'000'000);
            QVERIFY(out.running);
            QVERIFY(out.error.empty());
        });
        QCOMPARE(err, accepted ? QString() : QStringLiteral("Destino debe usar RTMP o RTMPS"));
    }

    void recordingNeedsAPath() {
        // Size and bitrate are acceptable, which leaves the empty path as the reason for the
        // exception.
        QCOMPARE(thrownBy([] { Output out(64, 64, false, "", 6'000'000); }),
                 QStringLiteral("Selecciona archivo de grabacion"));
    }

    void unwritableRecordingCannotStart() {
        // The path is not empty, so it passes the check above; the missing directory shows up when
        // the pipeline is started, still inside the constructor.
        QCOMPARE(
            thrownBy([] { Output out(64, 64, false, "/nonexistent-dir/rec.webm", 6'000'000); }),
            QStringLiteral("No se pudo iniciar salida"));
    }

    void makeNamesTheMissingComponent() {
        QCOMPARE(thrownBy([] { Output::make("lumora-no-such-element"); }),
                 QStringLiteral("Componente no disponible: lumora-no-such-element"));
        GstElement* q = Output::make("queue");
        QVERIFY(q);
        // A new element carries a floating reference. Sinking it makes the reference ours, so that
        // the unref releases the element.
        gst_object_unref(gst_object_ref_sink(q));
    }

    void recordingStoppedAtOnceIsAValidFile_data() {
        QTest::addColumn<int>("frames");
        QTest::newRow("no picture") << 0;
        QTest::newRow("one picture") << 1;
    }
    void recordingStoppedAtOnceIsAValidFile() {
        QFETCH(int, frames);
        const std::string path = file(frames ? "once1.webm" : "once0.webm");
        Output rec(320, 180, false, path, 6'000'000);
        fixture::Pump pump(320, 180);
        pump.run({&rec}, frames);
        // drain() both asks for the end and waits for it, so a separate finish() is not needed; a
        // true result goes together with ended set and running cleared.
        QVERIFY(rec.drain(5'000'000));
        QVERIFY(rec.ended);
        QVERIFY(!rec.running);
        QVERIFY(rec.error.empty());
        const fixture::Probe p = fixture::probe(QString::fromStdString(path), true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY2(p.format.contains(QLatin1String("webm")), qPrintable(p.format));
        QCOMPARE(p.video.value("codec_name").toString(), QStringLiteral("vp8"));
        QCOMPARE(p.audio.value("codec_name").toString(), QStringLiteral("vorbis"));
        // Stopped before its first frame, the file holds one black picture.
        QCOMPARE(p.videoFrames(), std::max(frames, 1));
    }

    // The file holds exactly the pictures pushed, at the program size and
    // 30 per second, with sound of the same length.
    void recordingHoldsEveryPicturePushed() {
        const std::string path = file("full.webm");
        Output rec(640, 360, false, path, 6'000'000);
        fixture::Pump pump(640, 360);
        QCOMPARE(pump.run({&rec}, 75), 75);
        QVERIFY2(rec.running, rec.error.c_str());
        QCOMPARE(rec.videoFrames, uint64_t(75));
        // 48000 samples a second over 30 pictures a second give 1600 sample frames per picture, so
        // 75 pictures carry 120000 of them, or 2.5 seconds.
        QCOMPARE(rec.audioFrames, uint64_t(75 * 1600));
        QVERIFY(rec.drain(5'000'000));
        const fixture::Probe p = fixture::probe(QString::fromStdString(path), true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoFrames(), 75);
        QCOMPARE(p.video.value("width").toInt(), 640);
        QCOMPARE(p.video.value("height").toInt(), 360);
        QCOMPARE(p.audio.value("sample_rate").toString(), QStringLiteral("48000"));
        QCOMPARE(p.audio.value("channels").toInt(), 2);
        // 75 / 30 = 2.5 seconds; the tolerance of 0.1 is three pictures long.
        QVERIFY2(std::abs(p.durationS - 2.5) < 0.1, qPrintable(QString::number(p.durationS)));
    }

    // Output time starts at the output's own first frame, whatever the frame
    // loop's clock reads then.
    void timeStampsStartAtTheFirstFrame() {
        const std::string path = file("late.webm");
        Output rec(160, 90, false, path, 6'000'000);
        fixture::Pump pump(160, 90);
        const int64_t start = 3'600'000'000'000;  // an hour into the run
        for (int i = 0; i < 30; ++i) {
            const lumora::OutputFeed f = pump.frame();
            // The clock advances by just under a thirtieth of a second per picture. Were the raw
            // clock used for time stamps, the first picture would sit an hour into the file and
            // the duration check below would fail.
            rec.feed(f, start + i * 33'333'000);
            if (i == 0) {
                // The first feed fixes the origin. videoPts then already holds the time of the
                // next picture, one duration after zero.
                QCOMPARE(rec.startNs, start);
                QCOMPARE(rec.videoPts, Output::videoDurationNs);
            }
            // Keeps the real pace close to the stamped one, so the pipeline is not handed thirty
            // pictures in one burst.
            QThread::msleep(33);
        }
        QVERIFY(rec.drain(5'000'000));
        const fixture::Probe p = fixture::probe(QString::fromStdString(path), true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.videoFrames(), 30);
        QVERIFY2(std::abs(p.durationS - 1.0) < 0.1, qPrintable(QString::number(p.durationS)));
    }

    void finishingStopsPushing() {
        Output rec(160, 90, false, file("finishing.webm"), 6'000'000);
        fixture::Pump pump(160, 90);
        pump.run({&rec}, 5);
        rec.finish();
        QVERIFY(rec.finishing);
        // The pump still offers five more pictures, but after finish() the output ignores them:
        // the counters stay at 5 pictures and 5 * 1600 = 8000 sample frames.
        pump.run({&rec}, 5);
        QCOMPARE(rec.videoFrames, uint64_t(5));
        QCOMPARE(rec.audioFrames, uint64_t(5 * 1600));
        // A second finish sends nothing more and changes nothing.
        rec.finish();
        QVERIFY(rec.drain(5'000'000));
        QVERIFY(rec.ended);
    }

    void pictureOfAnotherSizeStopsTheOutput() {
        Output rec(160, 90, false, file("size.webm"), 6'000'000);
        fixture::Pump wrong(320, 180);
        // The mismatch is found before anything is pushed, so neither the picture nor its sound is
        // counted.
        wrong.run({&rec}, 1);
        QVERIFY(!rec.running);
        QCOMPARE(rec.error, std::string("El formato cambio durante salida"));
        QCOMPARE(rec.videoFrames, uint64_t(0));
        QCOMPARE(rec.audioFrames, uint64_t(0));
    }

    // A file that stops being writable mid-recording arrives as the output
    // error, with GStreamer's error code in it.
    void runtimeFailureBecomesOutputError() {
        // On Linux this device can be opened but refuses writes with "no space left". The
        // constructor therefore succeeds and the failure appears while the pipeline runs.
        const QString full = QStringLiteral("/dev/full");
        if (!QFileInfo::exists(full)) QFAIL("/dev/full is missing");
        Output rec(320, 180, false, full.toStdString(), 6'000'000);
        fixture::Pump pump(320, 180);
        // 150 pictures are an upper bound; the condition ends the run as soon as the output has
        // noticed the failure.
        pump.run({&rec}, 150, [&] { return !rec.running; });
        QVERIFY(!rec.running);
        // ended stands for a finished file, so a failure must clear running without setting it.
        QVERIFY(!rec.ended);
        const QString err = QString::fromStdString(rec.error);
        QVERIFY2(
            QRegularExpression(
                QStringLiteral(
                    "^Fallo de salida \\(codigo \\d+\\)\\. Revisa destino, permisos y codecs\\.$"))
                .match(err)
                .hasMatch(),
            qPrintable(err));
    }

    // One wrapped frame feeds several outputs; none of them sees another's
    // time stamps and the memory lives until the last one is done with it.
    void oneFrameFeedsSeveralOutputs() {
        const std::string a = file("shared-a.webm"), b = file("shared-b.webm");
        auto first = std::make_unique<Output>(160, 90, false, a, 6'000'000);
        fixture::Pump pump(160, 90);
        pump.run({first.get()}, 15);
        auto second = std::make_unique<Output>(160, 90, false, b, 6'000'000);
        // The second output joins after 15 pictures and from here gets the same wrapped frames as
        // the first.
        pump.run({first.get(), second.get()}, 30);
        QVERIFY(first->drain(5'000'000));
        QVERIFY(second->drain(5'000'000));
        // The pump's clock moves 33'333'000 ns per picture, so the second output starts 15 *
        // 33'333'000 = 499'995'000 ns after the first.
        QCOMPARE(second->startNs, first->startNs + 15 * 33'333'000);
        const fixture::Probe pa = fixture::probe(QString::fromStdString(a), true);
        const fixture::Probe pb = fixture::probe(QString::fromStdString(b), true);
        QVERIFY2(pa.ok && pb.ok, qPrintable(pa.error + pb.error));
        // The first file holds 15 + 30 = 45 pictures, the second the 30 it was given, one second's
        // worth, counted from its own start.
        QCOMPARE(pa.videoFrames(), 45);
        QCOMPARE(pb.videoFrames(), 30);
        QVERIFY2(std::abs(pb.durationS - 1.0) < 0.1, qPrintable(QString::number(pb.durationS)));
    }
};

// Needs no display: this main creates a core application without a GUI.
QTEST_GUILESS_MAIN(TstOutput)
#include "tst_output.moc"
