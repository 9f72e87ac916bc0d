/*
 * Checks how one audio frame is mixed from a source queue and a voice queue, and which layer of a
 * scene supplies the video sound. The table test fills both queues with constant samples, so one
 * expected value covers the whole frame. The queue tests use empty or uneven lengths to show what
 * is taken and what silence fills. QtTest calls a _data method first and then repeats its test for
 * each row, so row values must follow the columns in order and type.
 */
#include <QTest>
#include <deque>
#include <memory>

#include "media/media.h"
#include "render/audio_mix.h"
#include "scene/layer.h"
#include "scene/scene_def.h"

using lumora::audioFloatsPerFrame;

namespace {

// By default the queue holds exactly what one frame takes, so it neither runs dry nor keeps a
// remainder.
std::deque<float> constant(float value, int count = audioFloatsPerFrame) {
    return std::deque<float>(size_t(count), value);
}

// An empty Media object is enough here, because the scene tests only need the pointer to be set or
// null.
Layer videoLayer(bool visible, bool sound, bool media) {
    Layer layer;
    layer.kind = Layer::Video;
    layer.visible = visible;
    layer.sound = sound;
    if (media) layer.media = std::make_shared<Media>();
    return layer;
}

}  // namespace

class TstAudioMix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mixOfOneFrame_data() {
        QTest::addColumn<float>("source");
        QTest::addColumn<float>("voice");
        QTest::addColumn<bool>("videoSound");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("gain");
        QTest::addColumn<int>("sourceMix");
        QTest::addColumn<int>("voiceMix");
        QTest::addColumn<float>("expected");
        QTest::newRow("capture alone")
            << 0.25f << 0.0f << false << false << 1.0 << 100 << 100 << 0.25f;
        QTest::newRow("voice mixed in")
            << 0.25f << 0.5f << false << false << 1.0 << 100 << 100 << 0.75f;
        QTest::newRow("sum clamped high")
            << 0.8f << 0.8f << false << false << 1.0 << 100 << 100 << 1.0f;
        QTest::newRow("sum clamped low")
            << -0.8f << -0.8f << false << false << 1.0 << 100 << 100 << -1.0f;
        QTest::newRow("video sound muted")
            << 0.5f << 0.25f << true << true << 1.0 << 100 << 100 << 0.25f;
        // With videoSound false, both the mute flag and the gain of 4 are ignored and 0.5 passes
        // through.
        QTest::newRow("capture is muted by the capture itself")
            << 0.5f << 0.0f << false << true << 4.0 << 100 << 100 << 0.5f;
        QTest::newRow("video gain") << 0.2f << 0.0f << true << false << 2.0 << 100 << 100 << 0.4f;
        // 0.5 * 4 = 2 is clamped to 1 and then halved by the slider to 0.5; clamping only after
        // the slider would give 1.
        QTest::newRow("video gain clamped before the slider")
            << 0.5f << 0.0f << true << false << 4.0 << 50 << 100 << 0.5f;
        QTest::newRow("negative video gain clamped")
            << -0.5f << 0.0f << true << false << 4.0 << 100 << 100 << -1.0f;
        QTest::newRow("source slider at 0")
            << 0.5f << 0.25f << false << false << 1.0 << 0 << 100 << 0.25f;
        QTest::newRow("voice slider at 0")
            << 0.5f << 0.25f << false << false << 1.0 << 100 << 0 << 0.5f;
        QTest::newRow("both sliders at 0")
            << 0.5f << 0.25f << true << false << 1.0 << 0 << 0 << 0.0f;
        QTest::newRow("half shares") << 0.5f << 0.5f << false << false << 1.0 << 50 << 50 << 0.5f;
    }
    void mixOfOneFrame() {
        QFETCH(float, source);
        QFETCH(float, voice);
        QFETCH(bool, videoSound);
        QFETCH(bool, muted);
        QFETCH(double, gain);
        QFETCH(int, sourceMix);
        QFETCH(int, voiceMix);
        QFETCH(float, expected);
        // The queues need names because mixing removes the samples it takes from them.
        std::deque<float> sourceQueue = constant(source);
        std::deque<float> voiceQueue = constant(voice);
        const lumora::AudioFrame out = lumora::mixAudioFrame(
            sourceQueue, voiceQueue, {videoSound, muted, gain, sourceMix, voiceMix});
        for (float sample : out) QCOMPARE(sample, expected);
    }

    void emptyQueuesGiveSilence() {
        std::deque<float> source;
        std::deque<float> voice;
        const lumora::AudioFrame out = lumora::mixAudioFrame(source, voice, {});
        QCOMPARE(int(out.size()), 3200);
        for (float sample : out) QCOMPARE(sample, 0.0f);
    }

    void eachFrameTakesItsShareFromTheFront() {
        std::deque<float> source = constant(0.1f, 5000);
        source.front() = 0.3f;
        std::deque<float> voice = constant(0.2f, 100);
        const lumora::AudioFrame out = lumora::mixAudioFrame(source, voice, {});
        // 5000 queued samples less the 3200 of one frame leave 1800. The voice has only 100, so it
        // is used up without holding back the frame.
        QCOMPARE(source.size(), size_t(1800));
        QVERIFY(voice.empty());
        QCOMPARE(out[0], 0.3f + 0.2f);
        QCOMPARE(out[99], 0.1f + 0.2f);
        // The voice ran out: the rest is the source alone.
        QCOMPARE(out[100], 0.1f);
        QCOMPARE(out[3199], 0.1f);
    }

    void soundComesFromTheFirstPlayingVideo() {
        SceneDef program;
        QVERIFY(!lumora::soundLayer(program));
        Layer image;
        image.kind = Layer::Image;
        image.media = std::make_shared<Media>();
        program.layers.push_back(image);
        program.layers.push_back(videoLayer(false, true, true));
        program.layers.push_back(videoLayer(true, false, true));
        program.layers.push_back(videoLayer(true, true, false));
        // Each layer so far fails one condition: not a video, hidden, sound off, or no media.
        QVERIFY(!lumora::soundLayer(program));
        program.layers.push_back(videoLayer(true, true, true));
        program.layers.push_back(videoLayer(true, true, true));
        // Layers 4 and 5 both qualify and the lower index wins. The address is taken after the
        // last push_back, since growing the vector may move its layers.
        QCOMPARE(lumora::soundLayer(program), &program.layers[4]);
    }
};

QTEST_GUILESS_MAIN(TstAudioMix)
#include "tst_audio_mix.moc"
