/*
 * Appends samples at the back of a deque and trims the front to the limit; a block larger than the
 * limit is cut to its newest values first.
 */
#include "media/sample_queue.h"

#include <cstring>

namespace lumora {

void appendBounded(std::deque<float>& queue, const float* values, size_t count, size_t maxValues) {
    if (count > maxValues) {
        // With a limit of 96000, a block of 100000 values skips its first 4000.
        values += count - maxValues;
        count = maxValues;
    }
    queue.insert(queue.end(), values, values + count);
    if (queue.size() > maxValues)
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(queue.size() - maxValues));
}

bool appendStereoBytes(std::deque<float>& queue, const uint8_t* data, size_t bytes,
                       size_t maxValues) {
    // A 12-byte buffer is refused whole, since half a frame would swap left and right from then
    // on.
    if (bytes % (2 * sizeof(float)) != 0) return false;
    size_t count = bytes / sizeof(float);
    if (count > maxValues) {
        data += (count - maxValues) * sizeof(float);
        count = maxValues;
    }
    // The mapped memory carries no alignment promise for floats.
    for (size_t i = 0; i < count; ++i) {
        float value;
        std::memcpy(&value, data + i * sizeof(float), sizeof(float));
        queue.push_back(value);
    }
    if (queue.size() > maxValues)
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(queue.size() - maxValues));
    return true;
}

}  // namespace lumora
