#pragma once

#include <array>
#include <deque>

#include "scene/scene_def.h"

struct Layer;

// One frame's worth of the outputs' sound: the sound of a video on the
// stream Program (or else the captured sound) plus the synthetic voice,
// each at its slider's share. Consumes the queues whether or not an output
// runs, so they never grow stale. GUI thread.
namespace lumora {

// 1600 stereo sample frames at 48 kHz, interleaved.
constexpr int audioFloatsPerFrame = 3200;
using AudioFrame = std::array<float, audioFloatsPerFrame>;

struct AudioMixSettings {
    // The source queue is a video's sound: mute and gain are applied here
    // (the capture applies them to its own sound itself).
    bool videoSound = false;
    bool muted = false;
    double gain = 1.0;
    // Slider values 0..100.
    int sourceMix = 100;
    int voiceMix = 100;
};

AudioFrame mixAudioFrame(std::deque<float>& source, std::deque<float>& voice,
                         const AudioMixSettings& settings);

// The layer whose sound feeds the outputs: the first visible video layer of
// the stream Program with sound on and an open media; null for the capture.
const Layer* soundLayer(const SceneDef& programStream);

}  // namespace lumora
