/*
 * Checks the media rules that need no running pipeline: choosing a capture size, judging stalls,
 * queueing stereo samples, accepting addresses and closing sources in the background. Most rules
 * are tables: a slot ending in _data adds rows, and the slot of the same name reads one row per
 * run with QFETCH. The time rules take their clock values as arguments, so limits of several
 * seconds are tested at once. The closing tests use two small owners, one that blocks until a
 * promise is set and one that throws, to control when and how a close ends.
 */
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "media/capture_size.h"
#include "media/media_uri.h"
#include "media/sample_queue.h"
#include "media/stall_rules.h"
#include "media/teardown.h"

namespace {

// Empty text gives a null pointer, which is how the table describes a device without caps. The
// returned CapsPtr owns the parsed caps.
lumora::CapsPtr capsFrom(const char* text) {
    return lumora::CapsPtr(*text ? gst_caps_from_string(text) : nullptr);
}

// Destroyed slowly, like a pipeline whose device takes its time to close.
struct SlowToClose {
    SlowToClose(std::shared_future<void> release, std::atomic<bool>* closed)
        : release(std::move(release)), closed(closed) {}
    std::shared_future<void> release;
    std::atomic<bool>* closed;
    // The flag is set only after the wait, so closed turning true proves that the release came
    // first.
    ~SlowToClose() {
        release.wait();
        closed->store(true);
    }
};

// An owner whose release fails.
struct FailingOwner {
    // Reports itself as non-empty, since empty owners are not retired at all.
    explicit operator bool() const { return true; }
    // The failure sits here and not in a destructor, because an exception leaving a destructor
    // ends the program by default.
    void reset() { throw std::runtime_error("close failed"); }
};

}  // namespace

class TstMediaRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // GStreamer must be initialised before capsFrom parses any caps.
    void initTestCase() { gst_init(nullptr, nullptr); }

    void captureSizeChoice_data() {
        QTest::addColumn<QString>("caps");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("chosen");
        // For 1920x1080, 1440x1080 has the closer area (0.75 against 0.44) but a 4:3 shape, so it
        // scores 8.25 and loses to 10.44.
        QTest::newRow("aspect outweighs area")
            << "video/x-raw,width=1440,height=1080; video/x-raw,width=1280,height=720" << 1920
            << 1080 << "1280x720";
        QTest::newRow("same aspect, closest area")
            << "video/x-raw,width=640,height=480; video/x-raw,width=1280,height=720;"
               " video/x-raw,width=1920,height=1080"
            << 1920 << 1080 << "1920x1080";
        // Both shapes are over twice as wide as 16:9 and both areas over seven times the target,
        // so neither scores better. The next row swaps them to show that only the order decides.
        QTest::newRow("equal scores: first listed")
            << "video/x-raw,width=8000,height=2000; video/x-raw,width=9000,height=2000" << 1920
            << 1080 << "8000x2000";
        QTest::newRow("equal scores: first listed, other order")
            << "video/x-raw,width=9000,height=2000; video/x-raw,width=8000,height=2000" << 1920
            << 1080 << "9000x2000";
        // Both sizes have the same area; only the one with the same orientation matches the
        // aspect.
        QTest::newRow("vertical program") << "video/x-raw,width=1920,height=1080;"
                                             " video/x-raw,width=1080,height=1920"
                                          << 1080 << 1920 << "1080x1920";
        QTest::newRow("no caps") << "" << 1920 << 1080 << "";
        // Caps that carry a memory feature are passed over even when the size is a perfect match,
        // here leaving nothing to choose.
        QTest::newRow("only non-system memory")
            << "video/x-raw(memory:DMABuf),width=1920,height=1080" << 1920 << 1080 << "";
        QTest::newRow("non-system memory skipped")
            << "video/x-raw(memory:DMABuf),width=1920,height=1080;"
               " video/x-raw,width=640,height=480"
            << 1920 << 1080 << "640x480";
        // The JPEG entry has the exact size wanted, yet only video/x-raw entries are considered.
        QTest::newRow("compressed skipped")
            << "image/jpeg,width=1920,height=1080; video/x-raw,width=640,height=480" << 1920 << 1080
            << "640x480";
        // A range holds no single width or height, so it yields no candidate.
        QTest::newRow("size ranges skipped")
            << "video/x-raw,width=[1,4096],height=[1,4096]" << 1920 << 1080 << "";
        QTest::newRow("zero size skipped")
            << "video/x-raw,width=0,height=1080; video/x-raw,width=320,height=240" << 1920 << 1080
            << "320x240";
    }
    void captureSizeChoice() {
        QFETCH(QString, caps);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, chosen);
        const lumora::CapsPtr deviceCaps = capsFrom(caps.toUtf8().constData());
        const auto size = lumora::chooseCaptureSize(deviceCaps.get(), width, height);
        // No choice becomes an empty string, which is what the table's last column holds for those
        // rows.
        const QString got =
            size ? QStringLiteral("%1x%2").arg(size->width).arg(size->height) : QString();
        QCOMPARE(got, chosen);

        // The input caps must agree with the choice above. Without a chosen size they fall back to
        // plain video/x-raw, leaving the size open instead of failing.
        const lumora::CapsPtr input = lumora::captureInputCaps(deviceCaps.get(), width, height);
        const QString expected = size ? QStringLiteral("video/x-raw, width=(int)%1, height=(int)%2")
                                            .arg(size->width)
                                            .arg(size->height)
                                      : QStringLiteral("video/x-raw");
        QCOMPARE(QString::fromStdString(lumora::capsText(input.get())), expected);
    }

    void aspectScoresTenTimesArea() {
        // The aspect matches fully, giving 10, and the area is 921600 / 2073600 = 0.4444. The
        // tolerance covers the rounded constant.
        QVERIFY(qAbs(lumora::captureSizeScore(1280, 720, 1920, 1080) - 10.4444) < 1e-3);
        // 4:3 is 0.75 of 16:9, giving 7.5, and the area ratio adds another 0.75.
        QVERIFY(qAbs(lumora::captureSizeScore(1440, 1080, 1920, 1080) - 8.25) < 1e-9);
        // An exact match gives 10 for aspect and 1 for area.
        QCOMPARE(lumora::captureSizeScore(1920, 1080, 1920, 1080), 11.0);
    }

    void videoStall_data() {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<qint64>("elapsedUs");
        QTest::addColumn<QString>("reason");
        const QString cameraReason = QStringLiteral("Cámara sin cuadros; se vuelve a abrir");
        const QString sourceReason = QStringLiteral("Fuente sin frames durante 10 segundos");
        // The limits are exclusive: at exactly 4 s a camera is still fine, and one microsecond
        // later it is stalled. Other sources get 10 s.
        QTest::newRow("camera at 4 s") << true << qint64(4'000'000) << QString();
        QTest::newRow("camera just over 4 s") << true << qint64(4'000'001) << cameraReason;
        QTest::newRow("other just over 4 s") << false << qint64(4'000'001) << QString();
        QTest::newRow("other at 10 s") << false << qint64(10'000'000) << QString();
        QTest::newRow("other just over 10 s") << false << qint64(10'000'001) << sourceReason;
        QTest::newRow("camera long gone") << true << qint64(60'000'000) << cameraReason;
    }
    void videoStall() {
        QFETCH(bool, camera);
        QFETCH(qint64, elapsedUs);
        QFETCH(QString, reason);
        // An arbitrary start, so the rule has to work on the difference and not on the absolute
        // time.
        const int64_t last = 123'456'789;
        // A null result means there is no stall; the row then expects an empty string.
        const char* got = lumora::videoStallReason(camera, last, last + elapsedUs);
        QCOMPARE(got ? QString::fromUtf8(got) : QString(), reason);
    }

    void audioSilence_data() {
        QTest::addColumn<qint64>("elapsedUs");
        QTest::addColumn<int>("silence");
        // The enum travels as an int, which a test table can hold without registering a new type.
        QTest::newRow("fresh") << qint64(0) << int(lumora::AudioSilence::None);
        QTest::newRow("at 2 s") << qint64(2'000'000) << int(lumora::AudioSilence::None);
        // Silence has two steps, each starting just past its limit: Quiet after 2 s and Stalled
        // after 5 s.
        QTest::newRow("just over 2 s") << qint64(2'000'001) << int(lumora::AudioSilence::Quiet);
        QTest::newRow("at 5 s") << qint64(5'000'000) << int(lumora::AudioSilence::Quiet);
        QTest::newRow("just over 5 s") << qint64(5'000'001) << int(lumora::AudioSilence::Stalled);
    }
    void audioSilence() {
        QFETCH(qint64, elapsedUs);
        QFETCH(int, silence);
        QCOMPARE(int(lumora::audioSilence(1000, 1000 + elapsedUs)), silence);
    }

    void audioBuffersMustHoldWholeStereoFrames_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("values");
        // A stereo frame is two 4-byte floats, so 8 bytes. 12 bytes make one and a half frames and
        // are refused, while 16 bytes make two frames, or four values.
        QTest::newRow("12 bytes") << 12 << false << 0;
        QTest::newRow("16 bytes") << 16 << true << 4;
        // Zero bytes are a whole number of frames, so an empty buffer is accepted and adds
        // nothing.
        QTest::newRow("empty") << 0 << true << 0;
        QTest::newRow("one float") << 4 << false << 0;
    }
    void audioBuffersMustHoldWholeStereoFrames() {
        QFETCH(int, bytes);
        QFETCH(bool, taken);
        QFETCH(int, values);
        const float data[4] = {0.1f, -0.2f, 0.3f, -0.4f};
        std::deque<float> queue;
        QCOMPARE(
            lumora::appendStereoBytes(queue, reinterpret_cast<const uint8_t*>(data), size_t(bytes)),
            taken);
        // A refused buffer must leave the queue untouched, without even its complete frames.
        QCOMPARE(int(queue.size()), values);
        for (int i = 0; i < values; ++i) QCOMPARE(queue[size_t(i)], data[i]);
    }

    void unalignedAudioBytesAreRead() {
        // The array starts on an 8-byte boundary, so raw + 1 is certain to be misaligned for a
        // float. The 17 bytes are that offset plus four floats.
        alignas(8) uint8_t raw[17];
        const float values[4] = {0.5f, -0.5f, 0.25f, -0.25f};
        std::memcpy(raw + 1, values, sizeof values);
        std::deque<float> queue;
        QVERIFY(lumora::appendStereoBytes(queue, raw + 1, 16));
        QCOMPARE(queue, (std::deque<float>{0.5f, -0.5f, 0.25f, -0.25f}));
    }

    void queuesKeepTheNewestSecond() {
        std::deque<float> queue;
        std::vector<float> block(2048);
        float next = 0;
        for (int i = 0; i < 60; ++i) {
            // Numbers the samples in sequence, so the values at both ends show which ones were
            // kept. Floats hold whole numbers this small exactly.
            for (float& v : block) v = next++;
            lumora::appendBounded(queue, block.data(), block.size());
        }
        QCOMPARE(queue.size(), lumora::oneSecondOfStereo);
        QCOMPARE(queue.back(), next - 1);
        // 60 blocks of 2048 make 122880 samples. With a bound of 96000, the oldest one left is
        // 26880.
        QCOMPARE(queue.front(), next - float(lumora::oneSecondOfStereo));

        // A single block larger than the bound keeps its own newest values.
        std::vector<float> huge(100000);
        for (size_t i = 0; i < huge.size(); ++i) huge[i] = float(i);
        lumora::appendBounded(queue, huge.data(), huge.size());
        QCOMPARE(queue.size(), lumora::oneSecondOfStereo);
        // Of 100000 values the last 96000 stay, so the front is 4000 and nothing from the earlier
        // blocks remains.
        QCOMPARE(queue.front(), 4000.0f);
        QCOMPARE(queue.back(), 99999.0f);
    }

    void mediaUri_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("file") << "file:///srv/videos/culto.webm" << true;
        QTest::newRow("file with accents") << "file:///srv/vídeos/canción.webm" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/clip.webm" << true;
        QTest::newRow("https") << "https://example.org/clip.mp4" << true;
        QTest::newRow("rtsp") << "rtsp://192.168.1.20:554/stream" << true;
        QTest::newRow("rtsps") << "rtsps://camera.local/stream" << true;
        QTest::newRow("rtmp") << "rtmp://live.example.org/app/key" << true;
        QTest::newRow("rtmps") << "rtmps://live.example.org:443/app/key" << true;
        // Schemes are compared without regard to case.
        QTest::newRow("scheme in capitals") << "HTTP://example.org/clip.webm" << true;
        QTest::newRow("ftp") << "ftp://example.org/clip.webm" << false;
        QTest::newRow("bare path") << "/srv/videos/culto.webm" << false;
        // A URL parser reads the drive letter as a scheme named "c", which is not an accepted one.
        QTest::newRow("drive letter") << "C:/videos/culto.webm" << false;
        QTest::newRow("empty") << "" << false;
        // The host contains a space and the port is above 65535.
        QTest::newRow("invalid") << "http://exa mple.org:99999999/" << false;
    }
    void mediaUri() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        try {
            const std::string uri = lumora::checkMediaUri(url);
            QVERIFY2(accepted, "should have been refused");
            // Handed on exactly as typed.
            QCOMPARE(QString::fromStdString(uri), url);
            // Compares the UTF-8 bytes too, so accents must not be percent-encoded nor capitals in
            // the scheme lowered.
            QCOMPARE(uri, url.toStdString());
        } catch (const std::runtime_error& e) {
            QVERIFY2(!accepted, e.what());
            // Every refusal in the table carries this same message, whatever was wrong with the
            // address.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("URL multimedia no compatible"));
        }
    }

    void retiringNeverWaitsForTheClose() {
        std::vector<std::future<void>> retiring;
        std::promise<void> release;
        std::atomic<bool> closed{false};
        auto slow = std::make_unique<SlowToClose>(release.get_future().share(), &closed);
        const auto started = std::chrono::steady_clock::now();
        // The promise is still unset, so closing on this thread would hang here; the time check
        // below also rules out a shorter wait.
        lumora::retireInBackground(retiring, std::move(slow));
        QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(1));
        QCOMPARE(retiring.size(), size_t(1));

        // Must return at once and keep the entry, because its close has not finished.
        lumora::collectFinished(retiring);
        QCOMPARE(retiring.size(), size_t(1));  // still closing: stays
        QVERIFY(!closed);
        release.set_value();
        QTRY_VERIFY(closed.load());
        // The flag is set inside the destructor, slightly before the task itself ends, so
        // collecting is retried until the future is ready. The extra parentheses keep the comma
        // expression as one macro argument.
        QTRY_VERIFY((lumora::collectFinished(retiring), retiring.empty()));
    }

    void emptyOwnersAreNotRetired() {
        std::vector<std::future<void>> retiring;
        // Starting a task for a null owner would be pointless, so no future is added for either
        // pointer type.
        lumora::retireInBackground(retiring, std::unique_ptr<int>());
        lumora::retireInBackground(retiring, std::shared_ptr<int>());
        QVERIFY(retiring.empty());
    }

    void aSharedSourceLivesOnWithItsOtherOwners() {
        std::vector<std::future<void>> retiring;
        auto shared = std::make_shared<int>(7);
        std::weak_ptr<int> watch = shared;
        // Passes a copy, so the background release drops one reference and the value stays alive
        // through shared.
        lumora::retireInBackground(retiring, shared);
        lumora::waitForAll(retiring);
        QVERIFY(retiring.empty());
        QVERIFY(!watch.expired());
        // This time the last owner is handed over, so the value is gone once the wait ends.
        lumora::retireInBackground(retiring, std::move(shared));
        lumora::waitForAll(retiring);
        QVERIFY(watch.expired());
    }

    void aFailedCloseSurfacesWhenCollected() {
        std::vector<std::future<void>> retiring;
        lumora::retireInBackground(retiring, FailingOwner());
        std::promise<void> never;
        std::atomic<bool> closed{false};
        // A second close that cannot finish yet, to show that an error in one entry does not
        // disturb the others.
        lumora::retireInBackground(
            retiring, std::make_unique<SlowToClose>(never.get_future().share(), &closed));
        // Collecting looks only at finished entries, so the failed one must be ready first or
        // nothing would be thrown.
        QTRY_VERIFY(retiring.front().wait_for(std::chrono::seconds(0)) ==
                    std::future_status::ready);
        // The exception thrown in the background is kept in the future and comes out here, on the
        // collecting thread.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, lumora::collectFinished(retiring));
        QCOMPARE(retiring.size(), size_t(1));  // the unfinished one stays
        // Must come before waitForAll, which would otherwise block forever on the second close.
        never.set_value();
        lumora::waitForAll(retiring);
        QVERIFY(closed);
    }
};

QTEST_GUILESS_MAIN(TstMediaRules)
#include "tst_media_rules.moc"
