/*
 * Drives AudioCapture with live input and checks the blocks, meters and error texts it produces.
 * initTestCase brings up a private sound server and the test device provider before the cases run.
 * Most cases build a Recorded, which collects delivered blocks, and poll it through pollUntil,
 * since the capture advances when poll() is called. Input comes from the capture's null-device
 * source, from a described test microphone, or from the null sink's monitor. The cases cover
 * levels, gain, clipping, conversion, silence, end of input, errors, stopping and failed
 * construction.
 */
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "media/audio_capture.h"
#include "media/devices.h"
#include "media/support/poll_until.h"
#include "media/support/pulse_server.h"
#include "media/support/test_devices.h"

namespace {

// A capture with every block it delivered kept.
struct Recorded {
    std::unique_ptr<AudioCapture> capture;
    std::vector<lumora::AudioBlock> blocks;

    // The callback keeps a pointer to this object, so a Recorded must stay where it was
    // constructed; the tests hold it as a local.
    explicit Recorded(GstDevice* device) : capture(std::make_unique<AudioCapture>(device)) {
        capture->onBlock = [this](const lumora::AudioBlock& block) { blocks.push_back(block); };
    }
    // The count is a total since construction, not a number of further blocks. Polling also ends
    // when the capture stops, so a failure shows at once instead of after the timeout, and the
    // last check on running turns that case into false.
    bool waitForBlocks(size_t count, const lumora::AudioState& state, int timeoutMs = 10000) {
        return testkit::pollUntil([&] { capture->poll(state); },
                                  [&] { return blocks.size() >= count || !capture->running; },
                                  timeoutMs) &&
               capture->running;
    }
};

// A microphone of the test provider; a chain description becomes a bin.
GstDevice* microphone(const std::string& element) {
    return testkit::makeTestDevice({"Micrófono de prueba", "Audio/Source", "", element});
}

// Discards buffers while the probe stays installed. Downstream sees neither an error nor an end of
// stream, just an input that has gone quiet.
GstPadProbeReturn dropBuffers(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

// gst_bin_get_by_name returns a new reference, which callers wrap in a GstObjectPtr to release it.
GstElement* inputOf(AudioCapture& capture) {
    return gst_bin_get_by_name(capture.pipeline.bin(), "audio-input");
}

// Exact comparison is intended: meters that were reset, or fed only muted samples, hold true
// zeros.
bool allZero(const lumora::AudioLevel& level) {
    return level.rms[0] == 0 && level.rms[1] == 0 && level.peak[0] == 0 && level.peak[1] == 0 &&
           !level.clipped;
}

}  // namespace

class TstAudioCapture : public QObject {
    Q_OBJECT

    testkit::PulseServer pulse;
    // Holds the speech file written by the sound server case.
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QString why;
        // Before gst_init, so GStreamer's PulseAudio clients find this server.
        QVERIFY2(pulse.start(&why), qPrintable(why));
        gst_init(nullptr, nullptr);
        testkit::registerTestDeviceProvider();
    }

    void testToneDeliversQuarterScaleBlocks() {
        // A null device gives the built-in tone, whose peak is expected near 0.25.
        Recorded rec(nullptr);
        QVERIFY(rec.capture->running);
        QVERIFY(rec.waitForBlocks(6, {}));
        for (size_t i = 0; i < rec.blocks.size(); ++i) {
            const lumora::AudioBlock& block = rec.blocks[i];
            // 1024 frames of interleaved stereo make 2048 samples.
            QCOMPARE(block.samples.size(), size_t(2048));
            for (int c = 0; c < 2; ++c) {
                // Samples need not land on the crest of the sine, so the peak may fall slightly
                // short of 0.25.
                QVERIFY(block.input.peak[c] > 0.24 && block.input.peak[c] <= 0.2501);
                // A sine's RMS is its peak divided by the square root of 2: 0.25 gives about
                // 0.177.
                QVERIFY(qAbs(block.input.rms[c] - 0.25 / std::sqrt(2.0)) < 0.01);
                // The default state neither amplifies nor mutes, so the output meter repeats the
                // input.
                QCOMPARE(block.output.peak[c], block.input.peak[c]);
            }
            QVERIFY(!block.input.clipped);
            if (i > 0) {  // 1024 frames apart, within rounding
                const int64_t step = int64_t(block.pts - rec.blocks[i - 1].pts);
                // 1024 frames at 48000 Hz last 21333333.3 ns. Timestamps are whole nanoseconds, so
                // neighbouring steps may differ by one.
                QVERIFY(qAbs(step - int64_t(1024) * int64_t(GST_SECOND) / 48000) <= 1);
            }
        }
        QCOMPARE(rec.capture->blocks, uint64_t(rec.blocks.size()));
        QCOMPARE(rec.capture->input.peak[0], rec.blocks.back().input.peak[0]);
        QVERIFY(rec.capture->error.empty());
    }

    void gainAndMuteApplyToLiveInput_data() {
        QTest::addColumn<double>("gain");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("outputPeak");
        // Expected peaks are the tone's 0.25 times the gain: 0.5 for 2.0 and 0.125 for 0.5. Mute
        // gives 0 whatever the gain.
        QTest::newRow("double") << 2.0 << false << 0.5;
        QTest::newRow("half") << 0.5 << false << 0.125;
        QTest::newRow("muted") << 1.0 << true << 0.0;
    }
    void gainAndMuteApplyToLiveInput() {
        QFETCH(double, gain);
        QFETCH(bool, muted);
        QFETCH(double, outputPeak);
        Recorded rec(nullptr);
        lumora::AudioState state;
        state.gain = gain;
        state.muted = muted;
        QVERIFY(rec.waitForBlocks(3, state));
        const lumora::AudioBlock& block = rec.blocks.back();
        QVERIFY(block.input.peak[0] > 0.24);  // the meters keep showing the input
        QVERIFY(qAbs(block.output.peak[0] - outputPeak) < 0.01);
        QVERIFY(qAbs(rec.capture->output.peak[1] - outputPeak) < 0.01);
        if (muted) {
            for (float s : block.samples) QCOMPARE(s, 0.0f);
            QVERIFY(allZero(block.output));
        }
    }

    void clippingThroughADevice_data() {
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("gain");
        QTest::addColumn<float>("loudest");
        QTest::addColumn<bool>("inputClipped");
        QTest::addColumn<bool>("outputClipped");
        // Here 0.6 times 2.0 would be 1.2, so samples are limited to 1.0 and only the output
        // counts as clipped. An input already at 1.0 is flagged on both sides even with gain 1.0,
        // while 0.6 unchanged is flagged on neither.
        QTest::newRow("0.6 doubled") << 0.6 << 2.0 << 1.0f << false << true;
        QTest::newRow("full-scale square") << 1.0 << 1.0 << 1.0f << true << true;
        QTest::newRow("0.6 as is") << 0.6 << 1.0 << 0.6f << false << false;
    }
    void clippingThroughADevice() {
        QFETCH(double, volume);
        QFETCH(double, gain);
        QFETCH(float, loudest);
        QFETCH(bool, inputClipped);
        QFETCH(bool, outputClipped);
        // A square wave has every sample at plus or minus the volume, so one expected magnitude
        // fits the whole block. The caps fix 48000 Hz stereo because resampling would ring at the
        // edges; 600 Hz then gives exactly 40 samples per half period.
        GstDevice* device = microphone(
            QStringLiteral("audiotestsrc is-live=true wave=square freq=600 volume=%1 ! "
                           "capsfilter caps=\"audio/x-raw,format=F32LE,rate=48000,channels=2\"")
                .arg(volume)
                .toStdString());
        Recorded rec(device);
        gst_object_unref(device);
        lumora::AudioState state;
        state.gain = gain;
        QVERIFY(rec.waitForBlocks(3, state));
        const lumora::AudioBlock& block = rec.blocks.back();
        // QCOMPARE on floats allows a small relative difference, which absorbs rounding of values
        // such as 0.6.
        for (float s : block.samples) QCOMPARE(std::fabs(s), loudest);
        QCOMPARE(block.input.clipped, inputClipped);
        QCOMPARE(block.output.clipped, outputClipped);
        QCOMPARE(rec.capture->output.clipped, outputClipped);
    }

    void otherRatesAndChannelsAreConverted() {
        // Format, rate and channel count all differ from the 48000 Hz stereo floats of the blocks.
        // Each source buffer of 441 frames lasts 10 ms, which becomes 480 frames after resampling.
        GstDevice* device = microphone(
            "audiotestsrc is-live=true volume=0.5 samplesperbuffer=441 ! "
            "capsfilter caps=\"audio/x-raw,format=S16LE,rate=44100,channels=1\"");
        Recorded rec(device);
        gst_object_unref(device);
        QVERIFY(rec.waitForBlocks(10, {}));
        for (const lumora::AudioBlock& block : rec.blocks)
            QCOMPARE(block.samples.size() % 2, size_t(0));
        const lumora::AudioBlock& block = rec.blocks.back();
        // Mono upmixed: both channels carry the sine.
        QVERIFY(block.input.peak[0] > 0.3 && block.input.peak[1] > 0.3);
        QVERIFY(qAbs(block.input.rms[0] - block.input.rms[1]) < 0.01);
    }

    // Cuts off the input without stopping it, then passes explicit times to poll() to test the two
    // silence limits to the microsecond without waiting for them.
    void silenceRules() {
        Recorded rec(nullptr);
        QVERIFY(rec.waitForBlocks(2, {}));
        lumora::GstObjectPtr<GstElement> input(inputOf(*rec.capture));
        lumora::PadPtr pad(gst_element_get_static_pad(input.get(), "src"));
        gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, dropBuffers, nullptr, nullptr);
        // Take what was already on its way.
        size_t seen = rec.blocks.size();
        QElapsedTimer quiet;
        quiet.start();
        // Buffers already past the probe would still move lastBufferUs, so polling goes on until
        // no block has come for 300 ms. Only then is the time read below a fixed reference.
        QVERIFY(testkit::pollUntil(
            [&] {
                rec.capture->poll({});
                if (rec.blocks.size() != seen) {
                    seen = rec.blocks.size();
                    quiet.restart();
                }
            },
            [&] { return quiet.elapsed() > 300; }, 5000));
        // A short gap leaves the last measured level on the meters.
        QVERIFY(rec.capture->input.peak[0] > 0.2);

        const int64_t last = rec.capture->lastBufferUs;
        // Both limits are exclusive. At exactly 2000000 us of silence the meters still hold their
        // value, and one microsecond later they read zero while the capture runs on. At exactly
        // 5000000 us it still runs, and one microsecond later it stops with an error.
        rec.capture->poll({}, last + 2'000'000);
        QVERIFY(rec.capture->input.peak[0] > 0.2);
        rec.capture->poll({}, last + 2'000'001);
        QVERIFY(rec.capture->running);
        QVERIFY(allZero(rec.capture->input) && allZero(rec.capture->output));
        rec.capture->poll({}, last + 5'000'000);
        QVERIFY(rec.capture->running);
        rec.capture->poll({}, last + 5'000'001);
        QVERIFY(!rec.capture->running);
        QCOMPARE(QString::fromStdString(rec.capture->error),
                 QStringLiteral("Sin buffers de audio durante 5 segundos"));
        // Stopping on silence also releases the pipeline and the bus, not just the running flag.
        QVERIFY(!rec.capture->pipeline);
        QVERIFY(!rec.capture->bus);
    }

    void endOfInputStops() {
        // The source ends its stream after three buffers, so the stop comes from end of stream and
        // not from the silence limit.
        GstDevice* device = microphone("audiotestsrc is-live=true num-buffers=3");
        Recorded rec(device);
        gst_object_unref(device);
        QVERIFY(testkit::pollUntil([&] { rec.capture->poll({}); },
                                   [&] { return !rec.capture->running; }, 10000));
        QCOMPARE(QString::fromStdString(rec.capture->error),
                 QStringLiteral("La entrada de audio termino"));
        QVERIFY(allZero(rec.capture->input) && allZero(rec.capture->output));
        QVERIFY(!rec.capture->pipeline);
        // Polling a stopped capture must be harmless and leave the block counter alone.
        const uint64_t blocks = rec.capture->blocks;
        rec.capture->poll({});
        QCOMPARE(rec.capture->blocks, blocks);
    }

    void pipelineErrorKeepsItsMessage() {
        Recorded rec(nullptr);
        QVERIFY(rec.waitForBlocks(1, {}));
        lumora::GstObjectPtr<GstElement> input(inputOf(*rec.capture));
        // Simulates an unplugged device by posting an error message from the input element, which
        // reaches poll() over the bus like a real one. The message holds its own copy of the
        // error, so the local one is freed here. The expected text is the error's message, not the
        // debug string.
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ,
                                            "Dispositivo desconectado");
        gst_element_post_message(
            input.get(), gst_message_new_error(GST_OBJECT(input.get()), error, "debug text"));
        g_error_free(error);
        QVERIFY(testkit::pollUntil([&] { rec.capture->poll({}); },
                                   [&] { return !rec.capture->running; }, 5000));
        QCOMPARE(QString::fromStdString(rec.capture->error),
                 QStringLiteral("Dispositivo desconectado"));
        QVERIFY(allZero(rec.capture->input));
    }

    void invalidGainThrowsAndTheCaptureGoesOn() {
        Recorded rec(nullptr);
        QVERIFY(rec.waitForBlocks(1, {}));
        lumora::AudioState state;
        state.gain = 2.5;
        QString thrown;
        // Polling repeats until the exception appears, as the first poll need not raise it. The
        // catch sits inside the step because an exception leaving it would end pollUntil and the
        // test.
        testkit::pollUntil(
            [&] {
                try {
                    rec.capture->poll(state);
                } catch (const std::runtime_error& e) {
                    thrown = QString::fromUtf8(e.what());
                }
            },
            [&] { return !thrown.isEmpty(); }, 5000);
        QCOMPARE(thrown, QStringLiteral("Ganancia invalida"));
        QVERIFY(rec.capture->running);
        const size_t before = rec.blocks.size();
        // Two blocks beyond those already recorded show that the rejected gain did not leave the
        // capture stuck.
        QVERIFY(rec.waitForBlocks(before + 2, {}));
    }

    void stopIsFinalAndRepeatable() {
        Recorded rec(nullptr);
        QVERIFY(rec.waitForBlocks(1, {}));
        rec.capture->stop("primero");
        // A second stop is allowed and its message replaces the first, so the error reads
        // "segundo".
        rec.capture->stop("segundo");
        QVERIFY(!rec.capture->running);
        QCOMPARE(QString::fromStdString(rec.capture->error), QStringLiteral("segundo"));
        QVERIFY(!rec.capture->pipeline);
        QVERIFY(allZero(rec.capture->input));
        const size_t blocks = rec.blocks.size();
        rec.capture->poll({});
        QCOMPARE(rec.blocks.size(), blocks);
    }

    void constructionFailures_data() {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("message");
        // The rows fail at successive stages. An empty description makes createElement return
        // null, a video source is created but cannot link to the audio chain, and a pulsesrc with
        // an unreachable socket links but fails to start.
        QTest::newRow("device makes no element") << ""
                                                 << "Faltan componentes de captura de audio";
        QTest::newRow("device offers video") << "videotestsrc"
                                             << "No se pudo enlazar el dispositivo de audio";
        QTest::newRow("device refuses to open") << "pulsesrc server=unix:/nonexistent/pulse/native"
                                                << "No se pudo iniciar audio";
    }
    void constructionFailures() {
        QFETCH(QString, element);
        QFETCH(QString, message);
        GstDevice* device = microphone(element.toStdString());
        // Stays empty if construction succeeds, so the comparison at the end then fails as well.
        QString thrown;
        try {
            AudioCapture capture(device);
        } catch (const std::runtime_error& e) {
            thrown = QString::fromUtf8(e.what());
        }
        gst_object_unref(device);
        QCOMPARE(thrown, message);
    }

    // The null sink's monitor is a real "Audio/Source": speech played into
    // the sink reaches the capture through the device path.
    void speechReachesTheCaptureFromASoundServer() {
        lumora::CaptureDevices found = lumora::listCaptureDevices();
        GstDevice* monitor = nullptr;
        for (GstDevice* device : found.audio) {
            const std::string klass = lumora::takeString(gst_device_get_device_class(device));
            GstStructure* props = gst_device_get_properties(device);
            const char* kind = props ? gst_structure_get_string(props, "device.class") : nullptr;
            // A monitor has the same device class as a microphone, so the "device.class" property
            // tells them apart. The extra reference keeps the chosen device alive after the lists
            // are released below.
            if (!monitor && klass == "Audio/Source" && kind && QByteArray(kind) == "monitor")
                monitor = GST_DEVICE(gst_object_ref(device));
            if (props) gst_structure_free(props);
        }
        lumora::releaseDevices(found.video);
        lumora::releaseDevices(found.audio);
        QVERIFY2(monitor, "the device monitor did not list the null sink's monitor");

        Recorded rec(monitor);
        gst_object_unref(monitor);
        QVERIFY(rec.waitForBlocks(5, {}));
        double before = 0;
        // The sink must be silent before playback, or a later peak would prove nothing about the
        // speech.
        for (const auto& block : rec.blocks) before = std::max(before, block.input.peak[0]);
        QVERIFY2(before < 0.01, qPrintable(QString::number(before)));

        QString why;
        const QString speech = dir.filePath("speech.wav");
        QVERIFY2(
            testkit::speak(QStringLiteral("Bienvenidos al culto de esta mañana"), speech, &why),
            qPrintable(why));
        std::unique_ptr<QProcess> player = pulse.play(speech, &why);
        QVERIFY2(player, qPrintable(why));
        double loudest = 0;
        // Keeps the capture draining while paplay runs and remembers the highest peak seen, since
        // the meter itself shows only recent input. pollUntil turns the event loop, which lets the
        // player's state change to NotRunning. A timeout is not checked here.
        testkit::pollUntil(
            [&] {
                rec.capture->poll({});
                loudest = std::max(loudest, rec.capture->input.peak[0]);
            },
            [&] { return player->state() == QProcess::NotRunning; }, 20000);
        QCOMPARE(player->exitCode(), 0);
        QVERIFY2(loudest > 0.05, qPrintable(QString::number(loudest)));
        QVERIFY(rec.capture->running);
        for (const auto& block : rec.blocks) QCOMPARE(block.samples.size() % 2, size_t(0));

        // Stopping frees the device: the server's recording stream goes.
        QCOMPARE(pulse.recordingStreams(), 1);
        rec.capture->stop("fin");
        QVERIFY(!rec.capture->pipeline);
        // The count must already be 0 when stop() returns, so the device has to be released within
        // that call.
        QCOMPARE(pulse.recordingStreams(), 0);
    }
};

// Runs with a QCoreApplication, which gives pollUntil an event loop without needing a display.
QTEST_GUILESS_MAIN(TstAudioCapture)
#include "tst_audio_capture.moc"
