/*
 * Drives video and audio sources through normal endings, a stall, a stream error and failed
 * construction, then fails if GStreamer objects remain. initTestCase finds the tracer and writes
 * two clips, and noPathKeepsAReference runs runScenarios once untracked and once tracked before
 * asking survivors what is left. Sources live in their own blocks or calls, so they are destroyed
 * before the checkpoint is read. The order matters: gst_init comes before the tracer lookup, and
 * the checkpoint is read before tracking stops.
 */
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>
#include <stdexcept>

#include "media/audio_capture.h"
#include "media/media.h"
#include "media/support/media_files.h"
#include "media/support/poll_until.h"
#include "media/support/test_devices.h"

// Every path through the sources gives back each GStreamer object it made:
// GStreamer's leak tracer (GST_TRACERS=leaks, set by the test's environment)
// lists the live objects; a second round of every scenario must leave none
// behind that were not alive before it.
class TstMediaRefs : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString wideClip;
    QString narrowClip;
    // A reference of its own, taken in initTestCase and given back in cleanupTestCase.
    GstTracer* tracer = nullptr;

    static void play(Media& media, int timeoutMs) {
        // Returns on timeout as well as at the end, so callers check running and error afterwards.
        testkit::pollUntil([&] { media.poll(); }, [&] { return !media.running; }, timeoutMs);
    }

    // Only std::runtime_error counts as the expected failure; any other exception escapes to Qt
    // Test.
    static void expectThrow(const std::function<void()>& open) {
        try {
            open();
        } catch (const std::runtime_error&) {
            return;
        }
        // Leaves only this helper: the test is marked as failed, but the remaining scenarios still
        // run.
        QFAIL("construction should have failed");
    }

    void runScenarios() {
        {
            Media pattern(640, 360, nullptr, "", true, false);
            testkit::pollUntil([&] { pattern.poll(); }, [&] { return pattern.frames >= 5; }, 5000);
            QVERIFY(pattern.frames >= 5);
        }
        // 320x180 has the 16:9 shape of the 640x360 request and 320x240 does not, so both cases
        // are played.
        for (const QString& clip : {wideClip, narrowClip}) {
            Media file(640, 360, nullptr, QUrl::fromLocalFile(clip).toString().toStdString(), false,
                       false);
            play(file, 10000);
            // A timeout would leave running true and a failure would fill error, so this accepts
            // only a normal end.
            QVERIFY(!file.running && file.error.empty());
        }
        {
            GstDevice* device = testkit::makeTestDevice({"Cámara", "Video/Source",
                                                         "video/x-raw,width=320,height=240",
                                                         "lumoratestcamera device-index=1"});
            {
                Media camera(640, 360, device, "", true, false);
                testkit::pollUntil([&] { camera.poll(); }, [&] { return camera.frames >= 3; },
                                   5000);
                // Passes a time 5 s after the last frame, which stops the camera as stalled
                // without a real wait.
                camera.poll(camera.lastFrameUs + 5'000'000);
                QVERIFY(!camera.running);
            }
            // The camera is already destroyed here; without this unref the test's own reference
            // would show up as a leak.
            gst_object_unref(device);
        }
        const std::string missing =
            QUrl::fromLocalFile(dir.filePath("missing.webm")).toString().toStdString();
        // When a constructor throws, the destructor of that object does not run, so whatever was
        // made before the throw must be released by other means.
        expectThrow([&] { Media(640, 360, nullptr, missing, false, false); });
        {
            // Refused while streaming: the error arrives on the bus.
            Media refused(640, 360, nullptr, "http://127.0.0.1:9/clip.webm", false, false);
            // Unlike the missing file, this address gets through construction and fails only while
            // being polled.
            play(refused, 5000);
            QVERIFY(!refused.error.empty());
        }
        expectThrow([] { Media(640, 360, nullptr, "nosuchscheme://x", false, false); });
        // audiotestsrc produces sound, so it cannot serve as a video source even though the device
        // claims to be one.
        for (const char* element : {"", "audiotestsrc"}) {
            GstDevice* device = testkit::makeTestDevice({"Mala", "Video/Source", "", element});
            expectThrow([device] { Media(640, 360, device, "", true, false); });
            gst_object_unref(device);
        }
        {
            AudioCapture tone(nullptr);
            testkit::pollUntil([&] { tone.poll({}); }, [&] { return tone.blocks >= 3; }, 5000);
            QVERIFY(tone.blocks >= 3);
        }
        {
            AudioCapture tone(nullptr);
            testkit::pollUntil([&] { tone.poll({}); }, [&] { return tone.blocks >= 1; }, 5000);
            lumora::AudioState loud;
            loud.gain = 3.0;
            try {
                // The condition is never true, so polling at high gain lasts the full 2 s unless
                // poll throws. Either outcome will do, since only the releases are under test.
                testkit::pollUntil([&] { tone.poll(loud); }, [] { return false; }, 2000);
            } catch (const std::runtime_error&) {
            }
            // Stops explicitly before the destructor runs, so both ways of closing are taken on
            // one object.
            tone.stop("fin");
        }
        // One element gives video and another ends after two buffers. The capture may throw or
        // just stop; both are accepted.
        for (const char* element : {"", "videotestsrc", "audiotestsrc num-buffers=2"}) {
            GstDevice* device = testkit::makeTestDevice({"Micro", "Audio/Source", "", element});
            try {
                AudioCapture capture(device);
                testkit::pollUntil([&] { capture.poll({}); }, [&] { return !capture.running; },
                                   5000);
            } catch (const std::runtime_error&) {
            }
            gst_object_unref(device);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        gst_init(nullptr, nullptr);
        testkit::registerTestDeviceProvider();
        // The list and the references in it belong to the caller. The tracer kept below needs its
        // own reference, because the list's are dropped right after the loop.
        GList* active = gst_tracing_get_active_tracers();
        for (GList* item = active; item; item = item->next)
            if (!tracer && g_str_equal(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer"))
                tracer = GST_TRACER(gst_object_ref(item->data));
        g_list_free_full(active, gst_object_unref);
        QVERIFY2(tracer, "GStreamer's leak tracer is not active: run with GST_TRACERS=leaks");
        wideClip = dir.filePath("wide.webm");
        narrowClip = dir.filePath("narrow.webm");
        // An empty string means the clip was written; anything else fails the comparison and is
        // printed.
        QCOMPARE(testkit::writeClip(wideClip, {320, 180, 15, true, "white"}), QString());
        QCOMPARE(testkit::writeClip(narrowClip, {320, 240, 15, false, "white"}), QString());
    }
    void cleanupTestCase() {
        if (tracer) gst_object_unref(tracer);
    }

    // Address → type of the objects made since tracking started that are
    // still alive: the created ones without a matching removal.
    QHash<QString, QString> survivors() {
        // Qt Test runs only slots that return void, so this one is a plain helper. The structure
        // filled in here is owned by the caller and freed below, after its strings have been
        // copied.
        GstStructure* checkpoint = nullptr;
        g_signal_emit_by_name(tracer, "activity-get-checkpoint", &checkpoint);
        QHash<QString, QString> alive;
        if (!checkpoint) return alive;
        const auto entries = [&](const char* field,
                                 const std::function<void(const GstStructure*)>& each) {
            const GValue* list = gst_structure_get_value(checkpoint, field);
            // A field absent from the checkpoint gives a null list, which counts as having no
            // entries.
            for (guint i = 0; list && i < gst_value_list_get_size(list); ++i)
                each(gst_value_get_structure(gst_value_list_get_value(list, i)));
        };
        entries("objects-created-list", [&](const GstStructure* entry) {
            alive.insert(QString::fromUtf8(gst_structure_get_string(entry, "address")),
                         QString::fromUtf8(gst_structure_get_string(entry, "type-name")));
        });
        // Must follow the created list: removing first would find an empty table and leave every
        // object looking alive.
        entries("objects-removed-list", [&](const GstStructure* entry) {
            alive.remove(QString::fromUtf8(gst_structure_get_string(entry, "address")));
        });
        gst_structure_free(checkpoint);
        return alive;
    }

    void noPathKeepsAReference() {
        // A first round loads the plugins and fills GStreamer's own caches.
        runScenarios();
        // Objects made before this point are not recorded, so those left by the first round do not
        // count.
        g_signal_emit_by_name(tracer, "activity-start-tracking");
        runScenarios();
        const QHash<QString, QString> alive = survivors();
        g_signal_emit_by_name(tracer, "activity-stop-tracking");
        // The values are type names, so a failure says what kinds of object were left.
        QStringList leaked = alive.values();
        QVERIFY2(leaked.isEmpty(), qPrintable(QStringLiteral("still alive: ") + leaked.join(", ")));
    }
};

QTEST_GUILESS_MAIN(TstMediaRefs)
#include "tst_media_refs.moc"
