#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

// Bounded queues of interleaved stereo float samples: a media file's sound
// and the captured sound waiting for the outputs. The newest second is kept;
// the oldest values go first. GUI thread.
namespace lumora {

// One second at 48 kHz, stereo.
constexpr size_t oneSecondOfStereo = 96000;

void appendBounded(std::deque<float>& queue, const float* values, size_t count,
                   size_t maxValues = oneSecondOfStereo);

// Appends a raw buffer of stereo F32 frames. A size that is not whole frames
// (a multiple of 8 bytes) is skipped; returns whether it was taken.
bool appendStereoBytes(std::deque<float>& queue, const uint8_t* data, size_t bytes,
                       size_t maxValues = oneSecondOfStereo);

}  // namespace lumora
