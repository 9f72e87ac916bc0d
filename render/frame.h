#pragma once

#include <cstdint>
#include <vector>

namespace lumora {

// An RGBA picture, 8 bits per channel, not premultiplied, rows without gaps.
// Sources deliver pictures in it, decoded still images live in it and the
// frame loop hands it to the encoders. Empty pixels mean "no picture yet".
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Frame() = default;
    // Opaque black; throws std::runtime_error("Invalid frame dimensions")
    // unless both sizes lie in 1..8192.
    Frame(int width, int height);
};

}  // namespace lumora
