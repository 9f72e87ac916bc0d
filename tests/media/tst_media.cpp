#include <QFile>
#include <QPoint>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>
#include <stdexcept>

#include "media/devices.h"
#include "media/media.h"
#include "media/support/http_file_server.h"
#include "media/support/media_files.h"
#include "media/support/poll_until.h"
#include "media/support/test_devices.h"

namespace {

using Points = QList<QPoint>;

// Pictures of a white source: content is near white, borders black.
bool isWhite(const lumora::Frame& f, QPoint p) {
    const uint8_t* px = &f.pixels[(size_t(p.y()) * size_t(f.width) + size_t(p.x())) * 4];
    return px[0] > 200 && px[1] > 200 && px[2] > 200 && px[3] == 255;
}
bool isBlack(const lumora::Frame& f, QPoint p) {
    const uint8_t* px = &f.pixels[(size_t(p.y()) * size_t(f.width) + size_t(p.x())) * 4];
    return px[0] < 40 && px[1] < 40 && px[2] < 40 && px[3] == 255;
}

bool waitForPicture(Media& media, int timeoutMs = 10000) {
    return testkit::pollUntil([&] { media.poll(); },
                              [&] { return media.frames > 0 || !media.running; }, timeoutMs) &&
           media.running;
}

bool waitForEnd(Media& media, int timeoutMs) {
    return testkit::pollUntil([&] { media.poll(); }, [&] { return !media.running; }, timeoutMs);
}

// Polls in real time until no picture has come for quietMs.
bool waitUntilStarved(Media& media, int quietMs, int timeoutMs) {
    int64_t seen = media.frames;
    QElapsedTimer quiet;
    quiet.start();
    return testkit::pollUntil(
        [&] {
            media.poll();
            if (media.frames != seen) {
                seen = media.frames;
                quiet.restart();
            }
        },
        [&] { return !media.running || quiet.elapsed() > quietMs; }, timeoutMs);
}

GstPadProbeReturn dropBuffers(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

// Makes a running source stop delivering, as an unplugged camera does.
void silence(GstElement* source) {
    lumora::PadPtr pad(gst_element_get_static_pad(source, "src"));
    QVERIFY(pad);
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, dropBuffers, nullptr, nullptr);
}

QString fileUri(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

}  // namespace

class TstMedia : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString wideClip;    // 320 × 180 with sound, 2 s
    QString narrowClip;  // 320 × 240 without sound, 1 s

    testkit::DeviceSpec camera(const std::string& caps,
                               const std::string& element = "videotestsrc is-live=true") {
        return {"Cámara de prueba", "Video/Source", caps, element};
    }

    // The device as the monitor lists it, with one reference for the caller.
    GstDevice* monitoredCamera(const testkit::DeviceSpec& spec) {
        testkit::setTestDevices({spec});
        lumora::CaptureDevices found = lumora::listCaptureDevices();
        GstDevice* chosen = nullptr;
        for (GstDevice* device : found.video)
            if (!chosen && lumora::deviceDisplayName(device) == QString::fromStdString(spec.name))
                chosen = GST_DEVICE(gst_object_ref(device));
        for (GstDevice* device : found.audio)
            if (lumora::deviceDisplayName(device) == QString::fromStdString(spec.name))
                qWarning("camera listed among audio devices");
        lumora::releaseDevices(found.video);
        lumora::releaseDevices(found.audio);
        testkit::setTestDevices({});
        return chosen;
    }

    std::unique_ptr<Media> openSource(const QString& kind, int width, int height,
                                      const QString& caps = QString()) {
        if (kind == QLatin1String("camera")) {
            GstDevice* device = monitoredCamera(
                camera(caps.toStdString(), "videotestsrc is-live=true pattern=white"));
            if (!device) return nullptr;
            auto media = std::make_unique<Media>(width, height, device, "", true, false);
            gst_object_unref(device);
            return media;
        }
        const QString& clip = kind == QLatin1String("wide") ? wideClip : narrowClip;
        return std::make_unique<Media>(width, height, nullptr, fileUri(clip).toStdString(), false,
                                       false);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Keep the device monitor away from any sound server of the machine.
        qputenv("PULSE_SERVER", ("unix:" + dir.filePath("no-sound-server")).toUtf8());
        gst_init(nullptr, nullptr);
        testkit::registerTestDeviceProvider();
        wideClip = dir.filePath("wide.webm");
        narrowClip = dir.filePath("narrow.webm");
        QCOMPARE(testkit::writeClip(wideClip, {320, 180, 60, true, "white"}), QString());
        QCOMPARE(testkit::writeClip(narrowClip, {320, 240, 30, false, "white"}), QString());
    }

    void testPatternFillsTheProgramFormat_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("landscape") << 1920 << 1080;
        QTest::newRow("vertical") << 1080 << 1920;
    }
    void testPatternFillsTheProgramFormat() {
        QFETCH(int, width);
        QFETCH(int, height);
        Media media(width, height, nullptr, "", true, false);
        QVERIFY(!media.camera);
        QVERIFY(waitForPicture(media));
        QCOMPARE(media.frame.width, width);
        QCOMPARE(media.frame.height, height);
        QCOMPARE(media.frame.pixels.size(), size_t(width) * size_t(height) * 4);
        const QString info = QString::fromStdString(media.info);
        const QString head =
            QStringLiteral(
                "fuente=videotestsrc (prueba) pedido=video/x-raw primer cuadro caps=video/x-raw, "
                "format=(string)RGBA, width=(int)%1, height=(int)%2")
                .arg(width)
                .arg(height);
        QVERIFY2(info.startsWith(head), qPrintable(info));
        QVERIFY2(info.contains(QLatin1String(" fuente caps=video/x-raw")), qPrintable(info));
        // Colour bars: the first is light grey, the second yellow.
        const int y = height / 3;
        const int bar = width / 7;
        const uint8_t* first = &media.frame.pixels[(size_t(y) * width + bar / 2) * 4];
        const uint8_t* second = &media.frame.pixels[(size_t(y) * width + bar + bar / 2) * 4];
        QVERIFY(first[0] > 150 && first[1] > 150 && first[2] > 150);
        QVERIFY(second[0] > 150 && second[1] > 150 && second[2] < 60);
        QCOMPARE(media.info.find("primer cuadro", media.info.find("primer cuadro") + 1),
                 std::string::npos);
    }

    void deviceCameraGetsTheBestSize_data() {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("aspect outweighs area")
            << "video/x-raw,width=1440,height=1080; video/x-raw,width=1280,height=720"
            << "video/x-raw, width=(int)1280, height=(int)720" << 1280 << 720;
        QTest::newRow("closest 16:9")
            << "video/x-raw,width=640,height=480; video/x-raw,width=1280,height=720;"
               " video/x-raw,width=1920,height=1080"
            << "video/x-raw, width=(int)1920, height=(int)1080" << 1920 << 1080;
        // The monitor leaves out devices without caps, so this one is made directly.
        QTest::newRow("no caps") << ""
                                 << "video/x-raw" << 0 << 0;
        QTest::newRow("only non-system memory")
            << "video/x-raw(memory:DMABuf),width=1280,height=720"
            << "video/x-raw" << 0 << 0;
    }
    void deviceCameraGetsTheBestSize() {
        QFETCH(QString, caps);
        QFETCH(QString, requested);
        QFETCH(int, width);
        QFETCH(int, height);
        GstDevice* device = caps.isEmpty() ? testkit::makeTestDevice(camera(""))
                                           : monitoredCamera(camera(caps.toStdString()));
        QVERIFY2(device, "the device monitor did not list the test camera");
        Media media(1920, 1080, device, "", true, false);
        gst_object_unref(device);
        QVERIFY(media.camera);
        const QString info = QString::fromStdString(media.info);
        const QString head = QStringLiteral(
                                 "fuente=videotestsrc (dispositivo) nombre=Cámara de prueba "
                                 "device-index=-1 pedido=") +
                             requested;
        QVERIFY2(info.startsWith(head), qPrintable(info));
        QVERIFY(waitForPicture(media));
        QCOMPARE(media.frame.width, 1920);
        QCOMPARE(media.frame.height, 1080);

        lumora::PadPtr pad(gst_element_get_static_pad(media.source, "src"));
        lumora::CapsPtr negotiated(gst_pad_get_current_caps(pad.get()));
        QVERIFY(negotiated);
        const GstStructure* s = gst_caps_get_structure(negotiated.get(), 0);
        int w = 0;
        int h = 0;
        QVERIFY(gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h));
        if (width) {
            QCOMPARE(w, width);
            QCOMPARE(h, height);
        }
        QVERIFY2(QString::fromStdString(media.info)
                     .contains(QStringLiteral(" fuente caps=") +
                               QString::fromStdString(lumora::capsText(negotiated.get()))),
                 media.info.c_str());
    }

    void deviceInfoCarriesItsIndex() {
        GstDevice* device = monitoredCamera({"Capturadora HDMI", "Video/Source",
                                             "video/x-raw,width=1280,height=720",
                                             "lumoratestcamera device-index=3"});
        QVERIFY(device);
        Media media(1920, 1080, device, "", true, false);
        gst_object_unref(device);
        QVERIFY(waitForPicture(media));
        const QString info = QString::fromStdString(media.info);
        QVERIFY2(info.startsWith(QStringLiteral(
                     "fuente=lumoratestcamera (dispositivo) nombre=Capturadora HDMI "
                     "device-index=3 pedido=video/x-raw, width=(int)1280, height=(int)720 "
                     "primer cuadro caps=video/x-raw, format=(string)RGBA, width=(int)1920, "
                     "height=(int)1080")),
                 qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral(" fuente caps=video/x-raw")) &&
                     info.contains(QStringLiteral("width=(int)1280, height=(int)720")),
                 qPrintable(info));
    }

    void picturesAreLetterboxed_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Points>("bars");
        QTest::addColumn<Points>("picture");
        // 4:3 in 1920 × 1080: 1440 wide, 240 black on each side.
        const Points sideBars{{100, 540}, {1820, 540}, {230, 100}, {1690, 1000}};
        const Points middle{{960, 540}, {250, 540}, {1670, 540}, {960, 5}, {960, 1075}};
        QTest::newRow("4:3 camera in 16:9") << "camera" << 1920 << 1080 << sideBars << middle;
        QTest::newRow("4:3 file in 16:9") << "narrow" << 1920 << 1080 << sideBars << middle;
        // 16:9 in 1080 × 1920: 607 high, about 656 black above and below.
        QTest::newRow("16:9 file in vertical")
            << "wide" << 1080 << 1920 << Points{{540, 300}, {540, 1620}, {5, 640}, {1075, 1280}}
            << Points{{540, 960}, {540, 672}, {540, 1248}, {5, 960}, {1075, 960}};
    }
    void picturesAreLetterboxed() {
        QFETCH(QString, kind);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Points, bars);
        QFETCH(Points, picture);
        std::unique_ptr<Media> media =
            openSource(kind, width, height, QStringLiteral("video/x-raw,width=640,height=480"));
        QVERIFY(media);
        QVERIFY(waitForPicture(*media));
        QCOMPARE(media->frame.width, width);
        QCOMPARE(media->frame.height, height);
        for (const QPoint& p : bars)
            QVERIFY2(isBlack(media->frame, p),
                     qPrintable(QStringLiteral("bar at %1,%2").arg(p.x()).arg(p.y())));
        for (const QPoint& p : picture)
            QVERIFY2(isWhite(media->frame, p),
                     qPrintable(QStringLiteral("picture at %1,%2").arg(p.x()).arg(p.y())));
    }

    void fileEndStopsCleanlyAndKeepsTheLastPicture_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sound");
        QTest::newRow("with sound") << "wide" << true;
        QTest::newRow("without sound") << "narrow" << false;
    }
    void fileEndStopsCleanlyAndKeepsTheLastPicture() {
        QFETCH(QString, kind);
        QFETCH(bool, sound);
        std::unique_ptr<Media> media = openSource(kind, 1920, 1080);
        QElapsedTimer clock;
        clock.start();
        size_t largestQueue = 0;
        QVERIFY(testkit::pollUntil(
            [&] {
                media->poll();
                largestQueue = std::max(largestQueue, media->audio.size());
            },
            [&] { return !media->running; }, 15000));
        // Well before any stall rule could have ended it.
        QVERIFY(clock.elapsed() < 8000);
        QCOMPARE(QString::fromStdString(media->error), QString());
        QVERIFY2(media->frames >= 15, qPrintable(QString::number(media->frames)));
        QCOMPARE(media->frame.width, 1920);
        QVERIFY(isWhite(media->frame, {960, 540}));
        if (sound) {
            // Two seconds of a sine that nobody takes: the newest second stays.
            QVERIFY(largestQueue <= 96000);
            QVERIFY2(media->audio.size() > 80000, qPrintable(QString::number(media->audio.size())));
            QCOMPARE(media->audio.size() % 2, size_t(0));
            float loudest = 0;
            for (float v : media->audio) loudest = std::max(loudest, std::fabs(v));
            QVERIFY(loudest > 0.5f && loudest <= 1.0f);
        } else {
            QCOMPARE(largestQueue, size_t(0));
        }
        const int64_t frames = media->frames;
        media->poll();
        QCOMPARE(media->frames, frames);
        QVERIFY(!media->frame.pixels.empty());
    }

    void networkStreamPlays() {
        QFile file(wideClip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        testkit::HttpFileServer server(file.readAll(), "video/webm");
        QVERIFY(server.listen());
        Media media(1920, 1080, nullptr, server.url("clip.webm").toStdString(), false, false);
        QVERIFY(!media.camera);
        QVERIFY2(waitForPicture(media), media.error.c_str());
        QVERIFY2(QString::fromStdString(media.info)
                     .startsWith("fuente=uridecodebin (uri) primer cuadro caps=video/x-raw"),
                 media.info.c_str());
        QVERIFY(media.info.find("pedido=") == std::string::npos);
        QVERIFY(waitForEnd(media, 15000));
        QCOMPARE(QString::fromStdString(media.error), QString());
        QVERIFY(!media.audio.empty());
        QVERIFY(server.requests >= 1);
    }

    void stallRules_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("stopsAtFour");
        QTest::newRow("camera") << "camera" << true;
        QTest::newRow("test pattern") << "test" << false;
        QTest::newRow("frozen network stream") << "network" << false;
    }
    void stallRules() {
        QFETCH(QString, kind);
        QFETCH(bool, stopsAtFour);
        std::unique_ptr<testkit::HttpFileServer> server;
        std::unique_ptr<Media> media;
        if (kind == QLatin1String("camera")) {
            media = openSource(kind, 1280, 720, QStringLiteral("video/x-raw,width=640,height=360"));
        } else if (kind == QLatin1String("test")) {
            media = std::make_unique<Media>(1280, 720, nullptr, "", true, false);
        } else {
            QFile file(wideClip);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray body = file.readAll();
            server = std::make_unique<testkit::HttpFileServer>(body, "video/webm");
            server->holdAfter(body.size() / 2);
            QVERIFY(server->listen());
            media = std::make_unique<Media>(1280, 720, nullptr,
                                            server->url("frozen.webm").toStdString(), false, false);
        }
        QVERIFY(media);
        QVERIFY2(waitForPicture(*media), media->error.c_str());
        if (kind != QLatin1String("network")) silence(media->source);
        QVERIFY(waitUntilStarved(*media, 600, 10000));
        QVERIFY2(media->running, media->error.c_str());

        const int64_t last = media->lastFrameUs;
        media->poll(last + 4'000'000);
        QVERIFY(media->running);
        media->poll(last + 4'000'001);
        if (stopsAtFour) {
            QVERIFY(!media->running);
            QCOMPARE(QString::fromStdString(media->error),
                     QStringLiteral("Cámara sin cuadros; se vuelve a abrir"));
        } else {
            QVERIFY(media->running);
            media->poll(last + 10'000'000);
            QVERIFY(media->running);
            media->poll(last + 10'000'001);
            QVERIFY(!media->running);
            QCOMPARE(QString::fromStdString(media->error),
                     QStringLiteral("Fuente sin frames durante 10 segundos"));
        }
        QVERIFY(!media->frame.pixels.empty());
    }

    void pipelineErrorStopsWithItsText() {
        // A port that was just free: the connection is refused while streaming.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        Media media(1920, 1080, nullptr,
                    QStringLiteral("http://127.0.0.1:%1/clip.webm").arg(port).toStdString(), false,
                    false);
        QVERIFY(waitForEnd(media, 10000));
        const QString error = QString::fromStdString(media.error);
        QVERIFY2(error.startsWith(QStringLiteral("Fuente sin señal: ")), qPrintable(error));
        QVERIFY2(error.endsWith(QLatin1Char(']')) && error.contains(QLatin1String(" [")),
                 qPrintable(error));
        QVERIFY(media.frame.pixels.empty());
        QCOMPARE(media.frames, int64_t(0));
    }

    void constructionFailures_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("message");
        QTest::newRow("no handler for the scheme") << "nosuchscheme://clip"
                                                   << ""
                                                   << "No se pudo iniciar fuente";
        QTest::newRow("missing file")
            << QUrl::fromLocalFile(dir.filePath("missing.webm")).toString() << ""
            << "No se pudo iniciar fuente";
        QTest::newRow("device makes no element") << ""
                                                 << ""
                                                 << "Falta componente de fuente multimedia";
        QTest::newRow("device offers no raw video") << ""
                                                    << "audiotestsrc"
                                                    << "Fuente no ofrece video raw compatible";
    }
    void constructionFailures() {
        QFETCH(QString, uri);
        QFETCH(QString, element);
        QFETCH(QString, message);
        GstDevice* device =
            uri.isEmpty() ? testkit::makeTestDevice(camera("", element.toStdString())) : nullptr;
        QString thrown;
        try {
            Media media(1920, 1080, device, uri.toStdString(), device != nullptr, false);
        } catch (const std::runtime_error& e) {
            thrown = QString::fromUtf8(e.what());
        }
        if (device) gst_object_unref(device);
        QCOMPARE(thrown, message);
    }

    void aMediaWithoutPipelineOnlyHoldsAPicture() {
        Media media;
        QVERIFY(!media.running);
        media.frame = lumora::Frame(4, 2);
        media.poll();
        QCOMPARE(media.frame.width, 4);
        QVERIFY(media.error.empty());
    }
};

QTEST_GUILESS_MAIN(TstMedia)
#include "tst_media.moc"
