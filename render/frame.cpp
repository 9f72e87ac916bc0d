/*
 * Allocates the pixels of a frame of checked size and makes them opaque black.
 */
#include "render/frame.h"

#include <stdexcept>

namespace lumora {

Frame::Frame(int width, int height) : width(width), height(height) {
    constexpr int maxSide = 8192;
    if (width < 1 || width > maxSide || height < 1 || height > maxSide)
        throw std::runtime_error("Invalid frame dimensions");
    const size_t bytes = size_t(width) * size_t(height) * 4;
    pixels.assign(bytes, 0);
    // The zero fill cleared alpha too, so every fourth byte is raised.
    for (size_t i = 3; i < bytes; i += 4) pixels[i] = 255;
}

}  // namespace lumora
