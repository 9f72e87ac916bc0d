#pragma once

#include <cstdint>
#include <vector>

// Plain values passed between the audio capture, its owner, the meters, the
// outputs' queue and the translation. GUI thread.
namespace lumora {

// The operator's input settings, handed to every AudioCapture::poll.
struct AudioState {
    bool muted = false;  // blocks carry silence; input levels are still measured
    double gain = 1.0;   // linear, 0.0 to 2.0
};

// Levels of one block; index 0 is the left channel, 1 the right.
struct AudioLevel {
    double rms[2] = {0.0, 0.0};
    double peak[2] = {0.0, 0.0};
    bool clipped = false;  // some sample of either channel reached ±1.0
};

// One captured buffer.
struct AudioBlock {
    std::vector<float> samples;  // interleaved stereo after gain, mute and clamping
    uint64_t pts = 0;            // presentation time in ns; 0 when unknown
    AudioLevel input;            // as captured, before the gain
    AudioLevel output;           // of samples
};

}  // namespace lumora
