/*
 * Builds one block of output sound by taking a value from each queue per sample, scaling both by
 * their sliders and adding them.
 */
#include "render/audio_mix.h"

#include <algorithm>

#include "scene/layer.h"

namespace lumora {

namespace {

float takeFront(std::deque<float>& queue) {
    // A queue that runs short gives silence, so the block keeps its full length.
    if (queue.empty()) return 0.0f;
    const float value = queue.front();
    queue.pop_front();
    return value;
}

}  // namespace

AudioFrame mixAudioFrame(std::deque<float>& source, std::deque<float>& voice,
                         const AudioMixSettings& settings) {
    AudioFrame out{};
    const float sourceShare = float(settings.sourceMix);
    const float voiceShare = float(settings.voiceMix);
    for (float& sample : out) {
        float a = takeFront(source);
        const float b = takeFront(voice);
        if (settings.videoSound)
            a = settings.muted ? 0.0f : float(std::clamp(double(a) * settings.gain, -1.0, 1.0));
        a = sourceShare * a / 100.0f;
        // A source of 0.5 at 80 and a voice of 0.9 at 100 add up to 1.3, which is limited to 1.0.
        sample = std::clamp(voiceShare * b / 100.0f + a, -1.0f, 1.0f);
    }
    return out;
}

const Layer* soundLayer(const SceneDef& programStream) {
    for (const Layer& layer : programStream.layers)
        if (layer.kind == Layer::Video && layer.visible && layer.sound && layer.media)
            return &layer;
    return nullptr;
}

}  // namespace lumora
