/*
 * Makes one pass over the interleaved samples, measuring the input, applying gain or mute, and
 * measuring what is written. The rms fields hold sums of squares during that pass and become true
 * levels only in the closing loop. The setter and the processing share one gain check.
 */
#include "media/audio_process.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace lumora {

namespace {

bool validGain(double gain) { return std::isfinite(gain) && gain >= 0.0 && gain <= 2.0; }

}  // namespace

AudioBlock processAudio(const float* samples, size_t count, uint64_t pts, const AudioState& state) {
    if (!validGain(state.gain)) throw std::runtime_error("Ganancia invalida");
    AudioBlock block;
    block.pts = pts;
    block.samples.resize(count);
    AudioLevel& in = block.input;
    AudioLevel& out = block.output;
    const double gain = state.gain;
    constexpr float largest = std::numeric_limits<float>::max();
    for (size_t i = 0; i < count; ++i) {
        const size_t c = i & 1;
        const float raw = samples[i];
        // The comparison is false for NaN as well as for both infinities, so one test replaces
        // them all with 0.
        const double x = std::fabs(raw) <= largest ? double(raw) : 0.0;
        const double ax = std::fabs(x);
        in.rms[c] += x * x;
        in.peak[c] = std::max(in.peak[c], ax);
        in.clipped = in.clipped || ax >= 1.0;
        // Skipping the rest leaves the output levels at zero while the input has already been
        // measured.
        if (state.muted) {
            block.samples[i] = 0.0f;
            continue;
        }
        double y = x * gain;
        // Clipping is judged before clamping: 0.8 at gain 1.5 gives 1.2, which sets the flag and
        // is stored as 1.0.
        out.clipped = out.clipped || std::fabs(y) >= 1.0;
        y = std::clamp(y, -1.0, 1.0);
        block.samples[i] = float(y);
        out.peak[c] = std::max(out.peak[c], std::fabs(y));
        out.rms[c] += y * y;
    }
    const double frames = double(count / 2);
    for (int c = 0; c < 2; ++c) {
        in.rms[c] = frames > 0 ? std::sqrt(in.rms[c] / frames) : 0.0;
        out.rms[c] = frames > 0 ? std::sqrt(out.rms[c] / frames) : 0.0;
    }
    return block;
}

double gainFromSlider(int value) { return value / 100.0; }

void setInputGain(AudioState& state, double gain) {
    if (!validGain(gain)) throw std::runtime_error("Ganancia fuera de 0 a 2");
    state.gain = gain;
}

const char* muteButtonText(bool muted) { return muted ? "Quitar silencio" : "Silenciar"; }

}  // namespace lumora
