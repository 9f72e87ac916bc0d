// The window's side of the capture devices: the two choosers, connecting the
// camera slot and the audio capture, the frame loop's polling, camera reopen
// and meters, and the background teardown the window waits for when it goes.
// Real pipelines throughout: cameras of an in-process device provider, a
// private PulseAudio server whose null sink monitor is a real audio input,
// clips written with GStreamer.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/audio_capture.h"
#include "media/gst_handles.h"
#include "media/media.h"
#include "media/support/media_files.h"
#include "media/support/poll_until.h"
#include "media/support/pulse_server.h"
#include "media/support/test_devices.h"

namespace {

// Sources whose start can be refused and whose stop can be held, so a test
// can fail a camera reopen and keep a teardown busy for as long as it likes.
// "lumoragatedcamera" wraps a live videotestsrc, "lumoragatedmicrophone" a
// live audiotestsrc. The gate is entered on whichever thread changes the
// element's state: the GUI thread or a teardown task.
struct Gate {
    // Guards open, stopping and stopped. refuseStart is atomic instead, because it is read without
    // taking the lock.
    std::mutex mutex;
    std::condition_variable changed;
    // Open by default, so gated sources stop normally in tests that do not close the gate.
    bool open = true;
    int stopping = 0;  // teardowns that reached the gate
    int stopped = 0;   // teardowns that went through it
    std::atomic<bool> refuseStart{false};
};
// One gate serves both element types, so its counters add up camera and microphone teardowns.
Gate& gate() {
    static Gate g;
    return g;
}

// The parent structure has to come first: GObject casts the same pointer between the bin and the
// derived type.
struct GatedSource {
    GstBin parent;
};
// child is the factory name of the wrapped source. It sits in the class, so each registered type
// has its own value while both share the code below.
struct GatedSourceClass {
    GstBinClass parentClass;
    const char* child;
};
// Set by both class initializers to the same value, since both types derive directly from GstBin.
GstElementClass* gatedParentClass = nullptr;

// Overrides the bin's state change. Starting can be refused before the wrapped source sees the
// transition, and stopping waits at the gate before it is passed on to the bin. Other transitions
// go straight through.
GstStateChangeReturn gatedChangeState(GstElement* element, GstStateChange transition) {
    Gate& g = gate();
    // Failing without calling the parent makes the state change of the surrounding pipeline fail,
    // which is how a device that will not start looks to its user.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && g.refuseStart)
        return GST_STATE_CHANGE_FAILURE;
    if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        // The lock lasts only for this block, and waiting gives it up, so a second teardown can
        // also reach the gate and be counted while the first is held.
        std::unique_lock lock(g.mutex);
        ++g.stopping;
        // Wakes a test that waits for teardowns to arrive; the same condition variable also
        // carries the opening of the gate.
        g.changed.notify_all();
        g.changed.wait(lock, [&] { return g.open; });
    }
    const GstStateChangeReturn result = gatedParentClass->change_state(element, transition);
    // Counted after the parent has finished, so stopped means that the bin really reached NULL and
    // not merely that the gate let it go.
    if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        std::lock_guard lock(g.mutex);
        ++g.stopped;
        g.changed.notify_all();
    }
    return result;
}

// child is the class_data given at registration. The pointer is stored and not copied, so it has
// to outlive the type; the string literals passed in do.
void gatedClassInit(gpointer klass, gpointer child) {
    static_cast<GatedSourceClass*>(klass)->child = static_cast<const char*>(child);
    // The parent class is saved so that the override below can still hand transitions on to
    // GstBin.
    gatedParentClass = GST_ELEMENT_CLASS(g_type_class_peek_parent(klass));
    GST_ELEMENT_CLASS(klass)->change_state = gatedChangeState;
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Lumora gated source", "Source",
                                          "A live test source with a held stop", "Lumora tests");
}

// klass is the class of the type being created, so the same function builds a videotestsrc inside
// the camera and an audiotestsrc inside the microphone.
void gatedInit(GTypeInstance* instance, gpointer klass) {
    GstElement* source =
        gst_element_factory_make(static_cast<GatedSourceClass*>(klass)->child, nullptr);
    // A live source paces its buffers by the clock as a real device does, instead of producing
    // them as fast as they are taken.
    g_object_set(source, "is-live", TRUE, nullptr);
    // The bin takes over the new element's floating reference, so there is nothing to release for
    // source here.
    gst_bin_add(GST_BIN(instance), source);
    GstPad* target = gst_element_get_static_pad(source, "src");
    // The ghost pad shows the inner source's output as the bin's own "src", so the bin links like
    // a plain source element. The pad lookup above returned a reference, which is dropped once the
    // ghost pad has its target.
    gst_element_add_pad(GST_ELEMENT(instance), gst_ghost_pad_new("src", target));
    gst_object_unref(target);
}

// Registers a bin type and an element factory under the given names. A type name can be registered
// once per process, so this belongs in initTestCase and not in a test that runs per row.
void registerGatedSource(const char* factory, const char* typeName, const char* child) {
    GTypeInfo info{};
    info.class_size = sizeof(GatedSourceClass);
    info.class_init = gatedClassInit;
    info.class_data = child;
    info.instance_size = sizeof(GatedSource);
    info.instance_init = gatedInit;
    const GType type = g_type_register_static(GST_TYPE_BIN, typeName, &info, GTypeFlags(0));
    // Without a plugin the factory exists in this process alone, and rank NONE keeps automatic
    // element selection from picking it.
    gst_element_register(nullptr, factory, GST_RANK_NONE, type);
}

// The element text may carry properties, as in "videotestsrc is-live=true num-buffers=10". An
// empty text describes a device that is listed but cannot make its element.
testkit::DeviceSpec camera(const char* name,
                           const std::string& element = "videotestsrc is-live=true") {
    return {name, "Video/Source", "video/x-raw,width=640,height=360", element};
}
testkit::DeviceSpec microphone(const char* name, const std::string& element) {
    return {name, "Audio/Source", "audio/x-raw", element};
}

// What a device monitor of our own reports, in its order.
struct Listed {
    QStringList video;
    QStringList audio;
    QString sinkMonitor;  // the null sink's monitor, a real "Audio/Source"
};
// Asks GStreamer directly, with a new monitor on each call, so the result reflects the devices
// present now and gives the expected chooser contents without relying on the window's own lists.
Listed monitorDevices() {
    Listed listed;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    gst_device_monitor_start(monitor);
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        gchar* klass = gst_device_get_device_class(device);
        gchar* name = gst_device_get_display_name(device);
        const QString shown = QString::fromUtf8(name);
        // The two filters let in nothing but video and audio sources, so whatever is not video
        // belongs to the audio list.
        if (g_str_has_prefix(klass, "Video/Source")) {
            listed.video << shown;
        } else {
            listed.audio << shown;
            GstStructure* props = gst_device_get_properties(device);
            // The string belongs to props, so it is compared before the structure is freed. A
            // device may have no properties at all, hence the null checks.
            const char* kind = props ? gst_structure_get_string(props, "device.class") : nullptr;
            if (kind && g_str_equal(kind, "monitor")) listed.sinkMonitor = shown;
            if (props) gst_structure_free(props);
        }
        g_free(klass);
        g_free(name);
    }
    // The list holds a reference to each device, so the devices are released together with the
    // list.
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    return listed;
}

QStringList items(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

// Puts an error on the pipeline's bus as a failing element would, while the element itself keeps
// working. The message keeps its own copy of the error, which is why ours is freed here.
void postError(GstElement* element, const char* text) {
    GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, text);
    gst_element_post_message(element, gst_message_new_error(GST_OBJECT(element), error, "prueba"));
    g_error_free(error);
}

// Discards the buffers a pad passes on. The pipeline keeps running and reports no error; pictures
// just stop arriving.
GstPadProbeReturn dropBuffers(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

// The window with its modal warning boxes answered, a hook after every tick
// of its frame timer and the log lines it writes.
struct Studio {
    QStringList boxes;  // texts of the warning boxes that were dismissed
    QTimer dismisser;
    std::function<void()> afterTick = [] {};
    qint64 logStart = 0;
    std::unique_ptr<StudioWindow> window;  // last: it goes first

    Studio() {
        // Taken before the window is built, so log() also covers what the window writes while
        // starting. A log that does not exist yet counts as size 0.
        logStart = QFileInfo(StudioWindow::logPath()).size();
        window = std::make_unique<StudioWindow>();
        // Connected after the window's own tick, so it sees each tick's result.
        QObject::connect(&window->frameTimer, &QTimer::timeout, [this] { afterTick(); });
        QObject::connect(&dismisser, &QTimer::timeout, [this] {
            // A modal box runs its own event loop and blocks the call that opened it. This timer
            // still fires inside that loop, so the box is accepted and the blocked test goes on.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->accept();
            }
        });
        dismisser.start(10);
    }
    StudioWindow& w() { return *window; }

    // Picks the chooser entries by their text; false when one is missing.
    bool choose(const QString& cameraEntry, const QString& audioEntry) {
        const int c = w().cameraCombo->findText(cameraEntry);
        const int a = w().audioCombo->findText(audioEntry);
        // Both entries are looked up before either chooser is touched, so a missing one leaves the
        // selection as it was.
        if (c < 0 || a < 0) return false;
        w().cameraCombo->setCurrentIndex(c);
        w().audioCombo->setCurrentIndex(a);
        return true;
    }
    // Lets the frame timer run until done() holds.
    bool runUntil(const std::function<bool()>& done, int timeoutMs) {
        // There is no polling step to run: the window's frame timer polls the sources by itself
        // while the events are processed.
        return testkit::pollUntil([] {}, done, timeoutMs);
    }
    void runFor(int ms) {
        // The condition is never met, so the wait uses up the whole time; its false result is
        // expected and ignored.
        runUntil([] { return false; }, ms);
    }

    qint64 logSize() const { return QFileInfo(StudioWindow::logPath()).size(); }
    // What the log got since `from` (a size), or since the window was made.
    QString log(qint64 from = -1) const {
        QFile file(StudioWindow::logPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        // Offsets are byte sizes from logSize(), taken before the action under test, so earlier
        // lines with the same text are left out.
        file.seek(from < 0 ? logStart : from);
        return QString::fromUtf8(file.readAll());
    }
    QString status() const { return window->statusLabel->text(); }
};

// These are functions because T() depends on the language set at the moment of the call; a
// constant would keep the text of the start-up language.
QString tone() { return T("Señal de prueba (sin altavoces)"); }
QString silence() { return T("Sin entrada / silencio"); }
QString bars() { return T("Barras de prueba"); }
const QString sourcesOpen =
    QString::fromUtf8("Fuentes abiertas. Prepara una escena y pulsa AL AIRE.");

}  // namespace

// Tests change state shared by the whole process: the language, the provider's devices and the
// gate. cleanup() puts back the first two and the start refusal; the one test that closes the gate
// reopens it itself.
class TstWindowSources : public QObject {
    Q_OBJECT

    testkit::PulseServer pulse;
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Switches QStandardPaths to its separate test locations, before the first window is made.
        QStandardPaths::setTestModeEnabled(true);
        QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
            .setValue(QStringLiteral("onboarding_complete"), true);
        QString why;
        // Before gst_init, so GStreamer's PulseAudio clients find this server.
        QVERIFY2(pulse.start(&why), qPrintable(why));
        gst_init(nullptr, nullptr);
        testkit::registerTestDeviceProvider();
        // Registration needs an initialized GStreamer, and the factories must exist before a
        // device description names them.
        registerGatedSource("lumoragatedcamera", "LumoraGatedCamera", "videotestsrc");
        registerGatedSource("lumoragatedmicrophone", "LumoraGatedMicrophone", "audiotestsrc");
    }
    // Runs after each test function and data row, also after a failed one, so the next starts in
    // Spanish, without provider devices and with cameras allowed to start.
    void cleanup() {
        lumora_i18n::language() = QStringLiteral("es");
        testkit::setTestDevices({});
        gate().refuseStart = false;
    }

    void choosersListTestEntriesThenDevicesInMonitorOrder_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("cameraHead");
        QTest::addColumn<QStringList>("audioHead");
        QTest::newRow("Spanish") << "es" << QStringList{QString::fromUtf8("Barras de prueba")}
                                 << QStringList{
                                        QString::fromUtf8("Sin entrada / silencio"),
                                        QString::fromUtf8("Señal de prueba (sin altavoces)")};
        QTest::newRow("English") << "en" << QStringList{"Test bars"}
                                 << QStringList{"No input / silence", "Test signal (no speakers)"};
    }
    void choosersListTestEntriesThenDevicesInMonitorOrder() {
        QFETCH(QString, language);
        QFETCH(QStringList, cameraHead);
        QFETCH(QStringList, audioHead);
        // Set before the window is built, so that its fixed chooser entries are made in this
        // language.
        lumora_i18n::language() = language;
        // A microphone stands between the cameras on purpose: each chooser has to pick out its own
        // kind and still keep the order.
        testkit::setTestDevices({camera("Cámara uno"), camera("Cámara dos"),
                                 microphone("Micrófono de prueba", "audiotestsrc is-live=true"),
                                 camera("Cámara tres")});
        Studio s;
        s.w().refreshDevices();
        const Listed listed = monitorDevices();
        QVERIFY2(!listed.sinkMonitor.isEmpty(), "the monitor did not list the null sink's monitor");

        QCOMPARE(items(s.w().cameraCombo), cameraHead + listed.video);
        QCOMPARE(items(s.w().audioCombo), audioHead + listed.audio);
        // The provider's cameras keep its order; nothing crosses between the lists.
        const QStringList cams = items(s.w().cameraCombo);
        // Position 0 belongs to the test bars, so a device camera has to come later.
        QVERIFY(cams.indexOf(QString::fromUtf8("Cámara uno")) > 0);
        QVERIFY(cams.indexOf(QString::fromUtf8("Cámara uno")) <
                cams.indexOf(QString::fromUtf8("Cámara dos")));
        QVERIFY(cams.indexOf(QString::fromUtf8("Cámara dos")) <
                cams.indexOf(QString::fromUtf8("Cámara tres")));
        QVERIFY(!cams.contains(QString::fromUtf8("Micrófono de prueba")));
        const QStringList inputs = items(s.w().audioCombo);
        QVERIFY(inputs.contains(QString::fromUtf8("Micrófono de prueba")));
        QVERIFY(inputs.contains(listed.sinkMonitor));
        QVERIFY(!inputs.contains(QString::fromUtf8("Cámara uno")));
        // The choosers start with one fixed camera entry and two fixed audio entries. Chooser
        // position and device index therefore differ by 1 and by 2, and code that maps one to the
        // other relies on it.
        QCOMPARE(int(s.w().videoDevices.size()), s.w().cameraCombo->count() - 1);
        QCOMPARE(int(s.w().audioDevices.size()), s.w().audioCombo->count() - 2);

        // A refresh rebuilds both lists; the camera that is open keeps running.
        QVERIFY(s.choose(QString::fromUtf8("Cámara dos"), audioHead[0]));
        s.w().connectSources();
        const std::shared_ptr<Media> open = s.w().cameraMedia;
        QVERIFY(open && open->camera);
        // The camera that is open disappears from the provider's list, but its pipeline does not
        // depend on the list and has to go on.
        testkit::setTestDevices({camera("Cámara tres")});
        s.w().refreshDevices();
        QCOMPARE(items(s.w().cameraCombo), cameraHead + monitorDevices().video);
        QCOMPARE(s.w().cameraCombo->findText(QString::fromUtf8("Cámara dos")), -1);
        QCOMPARE(s.w().audioCombo->findText(QString::fromUtf8("Micrófono de prueba")), -1);
        const int64_t seen = open->frames;
        // More than three further pictures cannot come just from the two that the sink may still
        // hold, so the source itself is still delivering.
        QVERIFY(s.runUntil([&] { return open->frames > seen + 3; }, 10000));
        QCOMPARE(s.w().cameraMedia, open);
    }

    void connectingTwiceKeepsTheCameraButReplacesTheCapture() {
        testkit::setTestDevices({camera("Cámara uno"), camera("Cámara dos")});
        Studio s;
        QVERIFY(s.choose(QString::fromUtf8("Cámara uno"), tone()));
        s.w().connectSources();
        const std::shared_ptr<Media> first = s.w().cameraMedia;
        QVERIFY(first->camera);
        // Device index 0 is chooser position 1, behind the test bars.
        QCOMPARE(s.w().cameraIndex, 0);
        QVERIFY(s.runUntil(
            [&] { return first->frames >= 3 && s.w().capture && s.w().capture->blocks >= 3; },
            10000));

        // No collection of teardown tasks while counting them.
        s.w().frameTimer.stop();
        const size_t retiring = s.w().retiring.size();
        QVERIFY(s.w().capture->blocks >= 3);
        s.w().connectSources();
        QCOMPARE(s.w().cameraMedia, first);
        QVERIFY(first->running);
        QVERIFY(s.w().capture);
        // The old capture had counted at least three blocks, so zero shows that this is another
        // object. It stays zero as long as the stopped timer does not poll it.
        QCOMPARE(s.w().capture->blocks, uint64_t(0));   // a fresh capture
        QCOMPARE(s.w().retiring.size(), retiring + 1);  // the old capture only
        QVERIFY(s.w().captureQueue.empty());

        const QString log = s.log();
        // Both connects log the attempt, but just the first one creates a camera; the second finds
        // the same device open and running.
        QCOMPARE(log.count(QString::fromUtf8("Abrir cámara índice 0 : Cámara uno")), 2);
        QCOMPARE(log.count(QString::fromUtf8("Cámara creada: ")), 1);
        QCOMPARE(log.count(QStringLiteral("UI: ") + sourcesOpen), 2);
        QCOMPARE(s.status(), sourcesOpen);

        s.w().frameTimer.start();
        const int64_t frames = first->frames;
        QVERIFY(s.runUntil([&] { return first->frames > frames + 3 && s.w().capture->blocks >= 3; },
                           10000));
        QCOMPARE(s.w().cameraMedia, first);
    }

    void testEntriesOpenBarsToneOrNothing() {
        testkit::setTestDevices({camera("Cámara uno")});
        Studio s;
        QVERIFY(s.choose(QString::fromUtf8("Cámara uno"), silence()));
        s.w().connectSources();
        QVERIFY(s.w().cameraMedia->camera);
        QVERIFY(!s.w().capture);

        // Bars replace a device camera.
        QVERIFY(s.choose(bars(), tone()));
        s.w().connectSources();
        const std::shared_ptr<Media> pattern = s.w().cameraMedia;
        QVERIFY(!pattern->camera);
        // -1 stands for no device camera, which is the case for the bars.
        QCOMPARE(s.w().cameraIndex, -1);
        // rfind with position 0 looks at the start alone, so this is a prefix check.
        QVERIFY2(pattern->info.rfind("fuente=videotestsrc (prueba)", 0) == 0,
                 pattern->info.c_str());
        QVERIFY(s.runUntil([&] { return pattern->frames >= 10; }, 10000));
        QVERIFY(pattern->running);
        QCOMPARE(pattern->frame.width, 1920);
        QCOMPARE(pattern->frame.height, 1080);
        QVERIFY(s.w().capture);
        QVERIFY2(s.w().capture->error.empty(), s.w().capture->error.c_str());

        // With no frame due nothing takes from the queue: it fills to one second and stays there.
        size_t largest = 0;
        float loudest = 0;
        s.afterTick = [&] {
            largest = std::max(largest, s.w().captureQueue.size());
            // The newest sample is at the back. Sampling it on each tick is enough to come near
            // the tone's peak over many ticks.
            if (!s.w().captureQueue.empty())
                loudest = std::max(loudest, std::fabs(s.w().captureQueue.back()));
        };
        // Puts the next frame far in the future, so ticks keep filling the queue while no frame
        // takes from it. Half the maximum leaves room for sums with this value without overflow.
        s.w().nextFrameUs = std::numeric_limits<int64_t>::max() / 2;
        QVERIFY(s.runUntil([&] { return s.w().capture->blocks >= 70; }, 10000));
        // One second is 48000 sample frames of two channels, or 96000 floats. The largest size
        // seen shows that the limit was not passed in between either.
        QCOMPARE(largest, size_t(96000));
        QCOMPARE(s.w().captureQueue.size(), size_t(96000));
        // The tone peaks at 0.25; the small excess allows for rounding.
        QVERIFY2(loudest > 0.2f && loudest <= 0.2501f, qPrintable(QString::number(loudest)));
        s.afterTick = [] {};
        // Makes a frame due now, so the frame loop resumes instead of waiting for the far-off time
        // set above.
        s.w().nextFrameUs = g_get_monotonic_time();

        // No input: the capture goes and the bars stay.
        s.w().frameTimer.stop();
        const size_t retiring = s.w().retiring.size();
        QVERIFY(s.choose(bars(), silence()));
        s.w().connectSources();
        QVERIFY(!s.w().capture);
        QVERIFY(s.w().captureQueue.empty());
        QCOMPARE(s.w().retiring.size(), retiring + 1);
        // Bars were already open, so choosing them again keeps the same Media, just as with a
        // device camera.
        QCOMPARE(s.w().cameraMedia, pattern);
        s.w().frameTimer.start();
        s.runFor(200);
        QVERIFY(!s.w().capture);
        QVERIFY(s.w().captureQueue.empty());
    }

    void failingCameraKeepsThePreviousOne_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("notShown");
        // The rows fail at successive stages: no element is made, an element is made but gives
        // sound instead of pictures, and an element refuses to start because its file does not
        // exist. The last row repeats that refusal in English.
        QTest::newRow("makes no element")
            << "es"
            << "" << QString::fromUtf8("Cámara: Falta componente de fuente multimedia")
            << sourcesOpen;
        QTest::newRow("offers no raw video")
            << "es"
            << "audiotestsrc is-live=true"
            << QString::fromUtf8("Cámara: Fuente no ofrece video raw compatible") << sourcesOpen;
        QTest::newRow("refuses to start")
            << "es"
            << "filesrc location=/nonexistent/camara"
            << QString::fromUtf8("Cámara: No se pudo iniciar fuente") << sourcesOpen;
        QTest::newRow("refuses to start, English")
            << "en"
            << "filesrc location=/nonexistent/camara"
            << "Camera: Source could not start"
            << "Sources open. Prepare a scene and press ON AIR.";
    }
    void failingCameraKeepsThePreviousOne() {
        QFETCH(QString, language);
        QFETCH(QString, element);
        QFETCH(QString, shown);
        QFETCH(QString, notShown);
        lumora_i18n::language() = language;
        testkit::setTestDevices(
            {camera("Cámara buena"), camera("Cámara rota", element.toStdString())});
        Studio s;
        QVERIFY(s.choose(QString::fromUtf8("Cámara buena"), silence()));
        s.w().connectSources();
        const std::shared_ptr<Media> good = s.w().cameraMedia;
        QVERIFY(s.runUntil([&] { return good->frames >= 3; }, 10000));

        QVERIFY(s.choose(QString::fromUtf8("Cámara rota"), tone()));
        // The good camera has already logged its success lines; reading from here on keeps them
        // out of the checks below.
        const qint64 mark = s.logSize();
        s.w().connectSources();
        QCOMPARE(s.status(), shown);
        QCOMPARE(s.w().cameraMedia, good);
        // The chooser now points at the broken camera, device 1, but the index stays with the
        // camera that is really open. A reopen would go to the wrong device otherwise.
        QCOMPARE(s.w().cameraIndex, 0);
        QVERIFY(good->running);
        QVERIFY(s.w().capture);  // the audio half is still connected
        const QString log = s.log(mark);
        QVERIFY2(log.contains(QStringLiteral("UI: ") + shown), qPrintable(log));
        // The success text must not replace the camera's error, neither on screen nor in the log.
        QVERIFY2(!log.contains(notShown), qPrintable(log));
        QVERIFY(!log.contains(QString::fromUtf8("Cámara creada: ")));
        const int64_t frames = good->frames;
        // The failed attempt must not have disturbed the running pipeline, so new pictures have to
        // keep coming.
        QVERIFY(s.runUntil([&] { return good->frames > frames + 3; }, 10000));
        QCOMPARE(s.w().cameraMedia, good);
    }

    void failingAudioInputStillConnectsTheCamera() {
        // The empty element text makes a microphone that is listed but cannot be opened.
        testkit::setTestDevices({camera("Cámara uno"), microphone("Micrófono roto", "")});
        Studio s;
        QVERIFY(s.choose(QString::fromUtf8("Cámara uno"), QString::fromUtf8("Micrófono roto")));
        const qint64 mark = s.logSize();
        s.w().connectSources();
        QVERIFY(!s.w().capture);
        QVERIFY(s.w().cameraMedia->camera);
        // The audio error is shown first and the success text then replaces it in the status line,
        // so afterwards the error can be found in the log alone.
        QCOMPARE(s.status(), sourcesOpen);
        const QString log = s.log(mark);
        const int audio =
            log.indexOf(QString::fromUtf8("UI: Audio: Faltan componentes de captura de audio"));
        QVERIFY2(audio >= 0, qPrintable(log));
        QVERIFY(log.indexOf(QStringLiteral("UI: ") + sourcesOpen) > audio);
    }

    void choosersOutOfStepWithTheDeviceListShowAWarning() {
        testkit::setTestDevices({camera("Cámara uno")});
        Studio s;
        QVERIFY(s.choose(QString::fromUtf8("Cámara uno"), silence()));
        s.w().connectSources();
        const std::shared_ptr<Media> open = s.w().cameraMedia;
        // An entry without a device behind it: with the single camera at chooser position 1, this
        // one stands at position 2 and leads to device index 1, past the end of the list.
        s.w().cameraCombo->addItem(QStringLiteral("Cámara desconectada"));
        s.w().cameraCombo->setCurrentIndex(s.w().cameraCombo->count() - 1);
        QString expected;
        // The wording of this exception belongs to the standard library and can include index and
        // size, so it is produced by the same kind of lookup: index 1 in a list of one.
        try {
            std::vector<GstDevice*> one(1);
            (void)one.at(1);
        } catch (const std::out_of_range& e) {
            expected = QString::fromUtf8(e.what());
        }
        QPushButton* connect = nullptr;
        for (auto* b : s.w().findChildren<QPushButton*>())
            if (b->text() == T("Conectar fuentes")) connect = b;
        QVERIFY(connect);
        // Goes through the button because its handler turns the exception into a box. The click
        // returns after the dismisser has accepted that box.
        connect->click();
        QCOMPARE(s.boxes, QStringList{expected});
        QCOMPARE(s.status(), expected);
        // The lookup fails before anything is replaced, so the open camera stays.
        QCOMPARE(s.w().cameraMedia, open);
        QVERIFY(open->running);
    }

    void metersFollowTheTestTone_data() {
        QTest::addColumn<int>("gain");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<int>("in");
        QTest::addColumn<int>("out");
        // The tone peaks at 0.25: −12.04 dB, shown as 79 of the 60 dB scale;
        // doubled it peaks at 0.5, −6.02 dB, shown as 89.
        QTest::newRow("as captured") << 100 << false << 79 << 79;
        // Gain acts behind the input meter, so that one stays at 79 in all rows and just the
        // output meter moves.
        QTest::newRow("doubled") << 200 << false << 79 << 89;
        // Halved, the tone peaks at 0.125, or −18.06 dB: (60 − 18.06) / 60 is 69.9 percent, cut
        // down to 69.
        QTest::newRow("halved") << 50 << false << 79 << 69;
        QTest::newRow("muted") << 100 << true << 79 << 0;
    }
    void metersFollowTheTestTone() {
        QFETCH(int, gain);
        QFETCH(bool, muted);
        QFETCH(int, in);
        QFETCH(int, out);
        Studio s;
        QCOMPARE(s.w().meterIn->value(), 0);
        s.w().gainSlider->setValue(gain);
        if (muted) s.w().muteButton->click();
        QVERIFY(s.choose(bars(), tone()));
        s.w().connectSources();
        // The meters need some blocks before they settle, so the test waits for the expected pair
        // first and starts counting deviations afterwards.
        QVERIFY(s.runUntil(
            [&] { return s.w().meterIn->value() == in && s.w().meterOut->value() == out; }, 5000));
        int off = 0;
        s.afterTick = [&] {
            // Adds one for each tick on which either meter differs, so a short flicker within the
            // 300 ms is caught as well.
            off += s.w().meterIn->value() != in || s.w().meterOut->value() != out;
        };
        s.runFor(300);
        QCOMPARE(off, 0);
    }

    void stoppedCaptureIsDroppedAndVideoGoesOn() {
        Studio s;
        QVERIFY(s.choose(bars(), tone()));
        s.w().connectSources();
        QVERIFY(s.runUntil([&] { return s.w().capture->blocks >= 3; }, 10000));
        QVERIFY(s.w().meterIn->value() > 0);
        // The lookup returns a reference of its own, which the handle holds until the end of the
        // test.
        lumora::GstObjectPtr<GstElement> input(
            gst_bin_get_by_name(s.w().capture->pipeline.bin(), "audio-input"));
        QVERIFY(input);
        // Posted from inside the capture's pipeline, so the window sees it exactly where a lost
        // device would report.
        postError(input.get(), "Dispositivo desconectado");
        QVERIFY(s.runUntil([&] { return !s.w().capture; }, 5000));
        QCOMPARE(s.status(),
                 QString::fromUtf8("Audio detenido; video continúa. Dispositivo desconectado"));
        QVERIFY(s.w().captureQueue.empty());
        // Without a capture nothing refreshes the meters, so they have to be set back to zero or
        // they would keep showing the last level.
        QCOMPARE(s.w().meterIn->value(), 0);
        QCOMPARE(s.w().meterOut->value(), 0);
        const std::shared_ptr<Media> pattern = s.w().cameraMedia;
        const int64_t frames = pattern->frames;
        QVERIFY(s.runUntil([&] { return pattern->frames > frames + 3; }, 5000));
        QVERIFY(!s.w().capture);
    }

    // The null sink's monitor, chosen in the audio chooser: speech played
    // into the sink moves both meters and lands in the outputs' queue.
    void speechFromTheSoundServerMovesTheMeters() {
        const Listed listed = monitorDevices();
        QVERIFY2(!listed.sinkMonitor.isEmpty(), "the monitor did not list the null sink's monitor");
        Studio s;
        QVERIFY(s.choose(bars(), listed.sinkMonitor));
        s.w().connectSources();
        QVERIFY(s.w().capture);
        // Waits until the monitor delivers sound, since the check for silence below would also
        // pass with a capture that gives nothing.
        QVERIFY(s.runUntil([&] { return s.w().capture->blocks >= 5; }, 10000));

        int highestIn = 0;
        int highestOut = 0;
        float loudest = 0;
        s.afterTick = [&] {
            highestIn = std::max(highestIn, s.w().meterIn->value());
            highestOut = std::max(highestOut, s.w().meterOut->value());
            const auto& queue = s.w().captureQueue;
            // Looks at the newest 2048 samples, 1024 stereo frames or about 21 ms. The size is
            // compared first because subtracting from a shorter queue would wrap around.
            for (size_t i = queue.size() > 2048 ? queue.size() - 2048 : 0; i < queue.size(); ++i)
                loudest = std::max(loudest, std::fabs(queue[i]));
        };
        s.runFor(500);
        // On the 60 dB scale 20 stands for −48 dB, so the idle sink has to stay quieter than that.
        QVERIFY2(highestIn < 20, qPrintable(QString::number(highestIn)));

        QString why;
        const QString speech = dir.filePath("speech.wav");
        QVERIFY2(
            testkit::speak(QStringLiteral("Bienvenidos al culto de esta mañana"), speech, &why),
            qPrintable(why));
        std::unique_ptr<QProcess> player = pulse.play(speech, &why);
        QVERIFY2(player, qPrintable(why));
        QVERIFY(s.runUntil([&] { return player->state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(player->exitCode(), 0);
        // Sound may still be in the server's buffers when the player ends; this lets the last of
        // it arrive.
        s.runFor(200);
        // 40 on the scale is −36 dB, well above the limit set for silence, so noise that passed
        // the first check cannot pass this one.
        QVERIFY2(highestIn > 40, qPrintable(QString::number(highestIn)));
        QVERIFY2(highestOut > 40, qPrintable(QString::number(highestOut)));
        QVERIFY2(loudest > 0.01f, qPrintable(QString::number(loudest)));
        QVERIFY(s.w().capture && s.w().capture->running);

        // Each connect frees the device of the capture it replaces.
        QCOMPARE(pulse.recordingStreams(), 1);
        s.w().connectSources();
        // The old capture is torn down in the background and gives its device back there, so the
        // streams are counted after the list of teardowns has emptied.
        QVERIFY(s.runUntil([&] { return s.w().retiring.empty(); }, 10000));
        QCOMPARE(pulse.recordingStreams(), 1);
        QVERIFY(s.choose(bars(), silence()));
        s.w().connectSources();
        QVERIFY(s.runUntil([&] { return s.w().retiring.empty(); }, 10000));
        QCOMPARE(pulse.recordingStreams(), 0);
    }

    // A Media takes at most one picture per poll and its sink keeps the two
    // newest, so after a pause two polls take two pictures: the number taken
    // per tick counts the polls of that tick.
    void aSharedSourceIsPolledOncePerTick() {
        const QString clip = dir.filePath("shared.webm");
        QCOMPARE(testkit::writeClip(clip, {320, 180, 300, false, "white"}), QString());
        Studio s;
        s.w().frameTimer.stop();
        const std::shared_ptr<Media> media = s.w().openMedia(QUrl::fromLocalFile(clip).toString());
        QVERIFY(
            testkit::pollUntil([&] { media->poll(); }, [&] { return media->frames > 0; }, 10000));

        Layer video;
        video.kind = Layer::Video;
        video.uri = QUrl::fromLocalFile(clip).toString();
        video.media = media;
        s.w().scenes[0][0].layers.push_back(video);
        // The copy is taken after the layer went in, so it carries the same Media too. The source
        // now hangs in several scenes and in both programs, and a loop that polled per layer would
        // poll it several times a tick.
        s.w().scenes[0].push_back(s.w().scenes[0][0]);
        s.w().scenes[0][1].layers.push_back(video);
        s.w().scenes[1][0].layers.push_back(video);
        s.w().programStream.layers.push_back(video);
        s.w().programHall.layers.push_back(video);

        QThread::msleep(200);
        int64_t before = media->frames;
        // A control for the measurement: after the pause both polls find a picture, so a second
        // poll within one tick would show up in the count.
        media->poll();
        media->poll();
        QCOMPARE(media->frames, before + 2);

        std::vector<int64_t> taken;
        int64_t last = media->frames;
        s.afterTick = [&] {
            // The hook runs after the window's tick, so the difference is what that one tick took.
            taken.push_back(media->frames - last);
            last = media->frames;
        };
        s.w().frameTimer.setInterval(100);  // three new pictures between ticks
        s.w().frameTimer.start();
        QVERIFY(s.runUntil([&] { return taken.size() >= 16; }, 10000));
        s.w().frameTimer.stop();
        QVERIFY(media->running);
        int ones = 0;
        for (int64_t n : taken) {
            QVERIFY2(n <= 1, qPrintable(QStringLiteral("%1 pictures in one tick").arg(n)));
            ones += n == 1;
        }
        // Taking nothing would also satisfy the limit above, so at least three quarters of the
        // ticks, 12 of 16, must have taken a picture. The rest allows for ticks that find none
        // ready.
        QVERIFY2(ones >= int(taken.size()) * 3 / 4, qPrintable(QString::number(ones)));
    }

    // A camera that ends after a third of a second: each replacement ends as
    // quickly, so only the spacing rule holds the next one back.
    void endedCameraIsReopenedNoSoonerThanThreeSeconds() {
        testkit::setTestDevices(
            {camera("Cámara que se corta", "videotestsrc is-live=true num-buffers=10")});
        Studio s;
        QVERIFY(s.choose(QString::fromUtf8("Cámara que se corta"), silence()));
        s.w().connectSources();
        struct Reopen {
            Media* media;
            int64_t atUs;
            int64_t stoppedUs;  // when the test first saw it stopped
        };
        std::vector<Reopen> reopens;
        Media* current = s.w().cameraMedia.get();
        int notCameras = 0;
        s.afterTick = [&] {
            Media* now = s.w().cameraMedia.get();
            if (now != current) {
                // Uses the window's own time of the attempt and not the time of this hook, so the
                // spacing is measured on the value the rule works with. Zero in stoppedUs means
                // not yet seen stopped.
                reopens.push_back({now, s.w().lastReopenUs, 0});
                current = now;
                notCameras += !now->camera;
            } else if (!reopens.empty() && !now->running && !reopens.back().stoppedUs) {
                // Keeps the first sighting; later ticks find the field set and leave it alone.
                reopens.back().stoppedUs = g_get_monotonic_time();
            }
        };
        QVERIFY(s.runUntil([&] { return reopens.size() >= 2; }, 15000));
        QCOMPARE(notCameras, 0);
        // Times are in microseconds, so this is the three-second spacing between two attempts.
        QVERIFY2(reopens[1].atUs - reopens[0].atUs > 3'000'000,
                 qPrintable(QString::number(reopens[1].atUs - reopens[0].atUs)));
        // The replacement had stopped well before the next attempt was allowed.
        QVERIFY(reopens[0].stoppedUs > 0);
        QVERIFY(reopens[0].stoppedUs - reopens[0].atUs < 3'000'000);
        QCOMPARE(s.w().cameraIndex, 0);
        const QString log = s.log();
        QVERIFY2(log.count(QString::fromUtf8("Cámara reabierta: fuente=videotestsrc (dispositivo) "
                                             "nombre=Cámara que se corta")) >= 2,
                 qPrintable(log));
    }

    void stalledCameraIsReopenedWithItsReason() {
        testkit::setTestDevices({camera("Cámara congelada")});
        Studio s;
        QVERIFY(s.choose(QString::fromUtf8("Cámara congelada"), silence()));
        s.w().connectSources();
        // Our own pointer keeps the old Media alive after the window has let go of it, so its
        // final state can be checked below.
        const std::shared_ptr<Media> frozen = s.w().cameraMedia;
        QVERIFY(s.runUntil([&] { return frozen->frames >= 3; }, 10000));
        lumora::PadPtr pad(gst_element_get_static_pad(frozen->source, "src"));
        QVERIFY(pad);
        // From here the source still runs and no error reaches the bus, so the missing pictures
        // are the sole sign that something is wrong.
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, dropBuffers, nullptr, nullptr);

        QVERIFY(s.runUntil([&] { return s.w().cameraMedia != frozen; }, 10000));
        QCOMPARE(s.status(), QString::fromUtf8("Cámara sin cuadros; se vuelve a abrir"));
        QVERIFY(!frozen->running);
        QVERIFY(frozen->error.empty());         // shown once, then cleared
        QVERIFY(frozen->frame.pixels.empty());  // its layer shows no picture
        const std::shared_ptr<Media> fresh = s.w().cameraMedia;
        QVERIFY(fresh->camera);
        QVERIFY(s.runUntil([&] { return fresh->frames >= 3; }, 10000));
        // The info text grows by the " primer cuadro" part once a picture arrives, but the log
        // line was written at opening time, so that part is cut off before comparing.
        const std::string opened = fresh->info.substr(0, fresh->info.find(" primer cuadro"));
        QVERIFY2(s.log().contains(QString::fromUtf8("Cámara reabierta: ") +
                                  QString::fromStdString(opened)),
                 qPrintable(s.log()));
    }

    void failedReopenKeepsTheOldCameraAndTriesAgain() {
        testkit::setTestDevices({camera("Cámara caprichosa", "lumoragatedcamera")});
        Studio s;
        QVERIFY(s.choose(QString::fromUtf8("Cámara caprichosa"), silence()));
        s.w().connectSources();
        const std::shared_ptr<Media> old = s.w().cameraMedia;
        QVERIFY(s.runUntil([&] { return old->frames >= 3; }, 10000));

        // Set before the error is posted, because the window may try to reopen on the very next
        // tick.
        gate().refuseStart = true;
        postError(old->source, "Dispositivo desconectado");
        // The time is 0 until the first attempt and is set for a failed one too, so the spacing
        // also holds back retries.
        QVERIFY(s.runUntil([&] { return s.w().lastReopenUs != 0; }, 5000));
        const int64_t failedAt = s.w().lastReopenUs;
        // The old Media stays in the slot although it has stopped; the slot is not left empty
        // while there is no replacement.
        QCOMPARE(s.w().cameraMedia, old);
        QVERIFY(!old->running);
        QVERIFY2(s.log().contains(
                     QString::fromUtf8("Cámara: no se pudo reabrir: No se pudo iniciar fuente")),
                 qPrintable(s.log()));

        // The next attempt can succeed now, but it still has to wait until three seconds after the
        // failed one; the eight-second limit leaves room for that.
        gate().refuseStart = false;
        QVERIFY(s.runUntil([&] { return s.w().cameraMedia != old; }, 8000));
        QVERIFY2(s.w().lastReopenUs - failedAt > 3'000'000,
                 qPrintable(QString::number(s.w().lastReopenUs - failedAt)));
        const std::shared_ptr<Media> fresh = s.w().cameraMedia;
        QVERIFY(s.runUntil([&] { return fresh->frames >= 3; }, 10000));
        QVERIFY(s.log().contains(QString::fromUtf8("Cámara reabierta: fuente=lumoragatedcamera")));
    }

    void testPatternsAreNeverReopened_data() {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("start-up pattern") << false;
        QTest::newRow("test bars from the chooser") << true;
    }
    void testPatternsAreNeverReopened() {
        QFETCH(bool, chosen);
        // A camera is at hand, so only the pattern's own kind keeps it from reopening.
        testkit::setTestDevices({camera("Cámara uno")});
        Studio s;
        if (chosen) {
            QVERIFY(s.choose(bars(), silence()));
            s.w().connectSources();
        }
        const std::shared_ptr<Media> pattern = s.w().cameraMedia;
        QVERIFY(!s.w().videoDevices.empty());
        QVERIFY(s.runUntil([&] { return pattern->frames >= 3; }, 10000));
        postError(pattern->source, "Patrón detenido");
        QVERIFY(s.runUntil([&] { return !pattern->running; }, 5000));
        QVERIFY2(s.status().startsWith(QString::fromUtf8("Fuente sin señal: Patrón detenido")),
                 qPrintable(s.status()));
        // Longer than the three-second spacing, so a reopen that was merely being held back would
        // have happened by now.
        s.runFor(3500);
        QCOMPARE(s.w().cameraMedia, pattern);
        // Still zero: not even a failed attempt was made.
        QCOMPARE(s.w().lastReopenUs, int64_t(0));
        QVERIFY(!s.log().contains(QString::fromUtf8("Cámara reabierta")));
    }

    // Both sources are replaced while their stop is held: the window, going
    // away, waits for both teardown tasks to get through.
    void destroyingTheWindowWaitsForEveryTeardown() {
        testkit::setTestDevices({camera("Cámara lenta", "lumoragatedcamera"),
                                 microphone("Micrófono lento", "lumoragatedmicrophone")});
        Studio s;
        QVERIFY(s.choose(QString::fromUtf8("Cámara lenta"), QString::fromUtf8("Micrófono lento")));
        s.w().connectSources();
        QVERIFY(s.w().cameraMedia->camera);
        QVERIFY(s.w().capture);
        QVERIFY(s.runUntil(
            [&] { return s.w().cameraMedia->frames >= 3 && s.w().capture->blocks >= 3; }, 10000));

        Gate& g = gate();
        {
            // Earlier tests may have sent gated sources through as well, so the counters start
            // from zero here, under the lock that teardown threads also take.
            std::lock_guard lock(g.mutex);
            g.open = false;
            g.stopping = 0;
            g.stopped = 0;
        }
        // A failed check must not leave the teardown tasks held for good.
        struct OpenOnExit {
            Gate& g;
            // Declared after s, so on an early return this runs before the window is destroyed. In
            // the other order the window would wait for teardowns that nobody lets through.
            ~OpenOnExit() {
                std::lock_guard lock(g.mutex);
                g.open = true;
                g.changed.notify_all();
            }
        } openOnExit{g};
        QVERIFY(s.choose(bars(), silence()));
        s.w().connectSources();  // returns while both stops are held
        QVERIFY(!s.w().capture);
        QVERIFY(!s.w().cameraMedia->camera);
        {
            std::unique_lock lock(g.mutex);
            // Waits until the camera and the microphone are both held at the gate; from then on
            // the window has two unfinished teardowns.
            QVERIFY(g.changed.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return g.stopping == 2; }));
            QCOMPARE(g.stopped, 0);
        }
        // At least two, because the list may still hold the finished teardown of something
        // replaced earlier.
        QVERIFY(s.w().retiring.size() >= 2);

        std::atomic<bool> released{false};
        std::thread opener([&] {
            // Gives the destructor below time to begin waiting while the gate is still closed.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::lock_guard lock(g.mutex);
            // Set before the gate opens and under the same lock, so a teardown that gets through
            // implies that this flag is already true.
            released = true;
            g.open = true;
            g.changed.notify_all();
        });
        // Runs the window's destructor on this thread; it has to block here until both teardown
        // tasks are through.
        s.window.reset();
        // Read directly after the destructor: false would mean that it returned while the gate was
        // still closed.
        const bool wasReleased = released;
        int stopped = 0;
        {
            std::lock_guard lock(g.mutex);
            // Read before the join, so the number shows what was finished when the destructor
            // returned and not what finished later.
            stopped = g.stopped;
        }
        // Joined before the checks, because a failed check returns at once, and destroying a
        // thread that is still joinable ends the whole program.
        opener.join();
        QVERIFY(wasReleased);
        QCOMPARE(stopped, 2);
    }
};

// The window is made of widgets, so this main creates a full QApplication.
QTEST_MAIN(TstWindowSources)
#include "tst_window_sources.moc"
