#include <QTest>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "media/audio_process.h"

namespace {

constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

lumora::AudioBlock run(const std::vector<float>& samples, double gain, bool muted = false) {
    lumora::AudioState state;
    state.gain = gain;
    state.muted = muted;
    return lumora::processAudio(samples.data(), samples.size(), 0, state);
}

QString messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

}  // namespace

class TstAudioProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The left sample is the case; the right channel carries a quiet 0.1 that
    // must stay unaffected by what happens on the left.
    void gainClampAndClipFlags_data() {
        QTest::addColumn<float>("x");
        QTest::addColumn<double>("gain");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<float>("out");
        QTest::addColumn<bool>("inputClipped");
        QTest::addColumn<bool>("outputClipped");
        QTest::newRow("gain 2 clips 0.6") << 0.6f << 2.0 << false << 1.0f << false << true;
        QTest::newRow("gain 2 clips -0.7") << -0.7f << 2.0 << false << -1.0f << false << true;
        QTest::newRow("unity") << 0.5f << 1.0 << false << 0.5f << false << false;
        QTest::newRow("full scale +1") << 1.0f << 1.0 << false << 1.0f << true << true;
        QTest::newRow("full scale -1 halved") << -1.0f << 0.5 << false << -0.5f << true << false;
        QTest::newRow("just under full") << 0.999f << 1.0 << false << 0.999f << false << false;
        QTest::newRow("over full scale") << 1.5f << 1.0 << false << 1.0f << true << true;
        QTest::newRow("gain 0") << 0.9f << 0.0 << false << 0.0f << false << false;
        QTest::newRow("NaN") << qnan << 2.0 << false << 0.0f << false << false;
        QTest::newRow("+infinity") << inf << 2.0 << false << 0.0f << false << false;
        QTest::newRow("-infinity") << -inf << 1.0 << false << 0.0f << false << false;
        QTest::newRow("muted loud input") << 1.0f << 2.0 << true << 0.0f << true << false;
    }
    void gainClampAndClipFlags() {
        QFETCH(float, x);
        QFETCH(double, gain);
        QFETCH(bool, muted);
        QFETCH(float, out);
        QFETCH(bool, inputClipped);
        QFETCH(bool, outputClipped);
        const lumora::AudioBlock block = run({x, 0.1f, x, 0.1f}, gain, muted);
        QCOMPARE(block.samples.size(), size_t(4));
        QCOMPARE(block.samples[0], out);
        QCOMPARE(block.samples[2], out);
        QCOMPARE(block.samples[1], muted ? 0.0f : float(0.1 * gain));
        QCOMPARE(block.input.clipped, inputClipped);
        QCOMPARE(block.output.clipped, outputClipped);
        const double heard = std::isfinite(x) ? std::fabs(double(x)) : 0.0;
        QCOMPARE(block.input.peak[0], heard);
        QCOMPARE(block.input.rms[0], heard);
        QCOMPARE(block.output.peak[0], double(std::fabs(out)));
        QVERIFY(qAbs(block.input.peak[1] - 0.1) < 1e-7);
    }

    void levelsPerChannel() {
        // Left: a constant 0.5; right: a ±0.5 square wave.
        const lumora::AudioBlock block =
            run({0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f, -0.5f}, 1.5);
        QCOMPARE(block.input.rms[0], 0.5);
        QCOMPARE(block.input.rms[1], 0.5);
        QCOMPARE(block.output.peak[0], 0.75);
        QCOMPARE(block.output.rms[1], 0.75);
        QCOMPARE(block.samples[3], -0.75f);

        const lumora::AudioBlock ramp = run({0.0f, 0.2f, 0.6f, 0.0f}, 1.0);
        QCOMPARE(ramp.input.peak[0], double(0.6f));
        QCOMPARE(ramp.input.peak[1], double(0.2f));
        QVERIFY(qAbs(ramp.input.rms[0] - std::sqrt(0.36 / 2)) < 1e-7);
        QVERIFY(qAbs(ramp.input.rms[1] - std::sqrt(0.04 / 2)) < 1e-7);
    }

    void muteSilencesOutputButMetersKeepMoving() {
        std::vector<float> tone(2048);
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.25f * std::sin(float(i / 2) * 0.06f);
        const lumora::AudioBlock block = run(tone, 2.0, true);
        for (float s : block.samples) QCOMPARE(s, 0.0f);
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(block.output.rms[c], 0.0);
            QCOMPARE(block.output.peak[c], 0.0);
            QVERIFY(block.input.peak[c] > 0.24);
            QVERIFY(block.input.rms[c] > 0.15);
        }
        QVERIFY(!block.output.clipped);
    }

    void nonFiniteSamplesCountAsSilence() {
        const lumora::AudioBlock block = run({qnan, inf, -inf, qnan}, 1.0);
        QCOMPARE(block.samples, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(block.input.rms[c], 0.0);
            QCOMPARE(block.output.rms[c], 0.0);
        }
        QVERIFY(!block.input.clipped);
    }

    void ptsAndEmptyBlocks() {
        lumora::AudioState state;
        const float one[2] = {0.1f, 0.2f};
        QCOMPARE(lumora::processAudio(one, 2, 1'234'567'890u, state).pts, uint64_t(1'234'567'890));
        const lumora::AudioBlock empty = lumora::processAudio(nullptr, 0, 0, state);
        QVERIFY(empty.samples.empty());
        QCOMPARE(empty.input.rms[0], 0.0);
    }

    void gainOutsideRangeIsRefused_data() {
        QTest::addColumn<double>("gain");
        QTest::addColumn<bool>("valid");
        QTest::newRow("0") << 0.0 << true;
        QTest::newRow("2") << 2.0 << true;
        QTest::newRow("just over 2") << 2.0000001 << false;
        QTest::newRow("negative") << -0.01 << false;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
    }
    void gainOutsideRangeIsRefused() {
        QFETCH(double, gain);
        QFETCH(bool, valid);
        const QString processed = messageOf([&] { run({0.1f, 0.1f}, gain); });
        QCOMPARE(processed, valid ? QString() : QStringLiteral("Ganancia invalida"));

        lumora::AudioState state;
        state.gain = 1.25;
        const QString slider = messageOf([&] { lumora::setInputGain(state, gain); });
        QCOMPARE(slider, valid ? QString() : QStringLiteral("Ganancia fuera de 0 a 2"));
        QCOMPARE(state.gain, valid ? gain : 1.25);
    }

    void sliderAndMuteButton() {
        QCOMPARE(lumora::gainFromSlider(0), 0.0);
        QCOMPARE(lumora::gainFromSlider(100), 1.0);
        QCOMPARE(lumora::gainFromSlider(155), 1.55);
        QCOMPARE(lumora::gainFromSlider(200), 2.0);
        QCOMPARE(lumora::AudioState().gain, 1.0);
        QVERIFY(!lumora::AudioState().muted);
        QCOMPARE(QString::fromUtf8(lumora::muteButtonText(true)),
                 QStringLiteral("Quitar silencio"));
        QCOMPARE(QString::fromUtf8(lumora::muteButtonText(false)), QStringLiteral("Silenciar"));
    }
};

QTEST_GUILESS_MAIN(TstAudioProcess)
#include "tst_audio_process.moc"
