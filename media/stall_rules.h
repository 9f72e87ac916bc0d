#pragma once

#include <cstdint>

// When a live source counts as dead. Functions of the last delivery and "now"
// (monotonic µs) so any moment can be checked; the sources call them with
// g_get_monotonic_time(). Any thread.
namespace lumora {

constexpr int64_t cameraStallUs = 4'000'000;
constexpr int64_t sourceStallUs = 10'000'000;
constexpr int64_t audioQuietUs = 2'000'000;
constexpr int64_t audioStallUs = 5'000'000;

// The stop reason of a video source whose last picture came at lastFrameUs,
// or null while it may still deliver. Cameras get a short limit because the
// frame loop reopens them.
const char* videoStallReason(bool camera, int64_t lastFrameUs, int64_t nowUs);

enum class AudioSilence {
    None,     // buffers are arriving
    Quiet,    // no buffer for over 2 s: meters fall to zero, the capture keeps running
    Stalled,  // no buffer for over 5 s: the capture stops
};
AudioSilence audioSilence(int64_t lastBufferUs, int64_t nowUs);

}  // namespace lumora
