/*
 * Moves a picture's pixels and a block of sound into heap vectors that read-only GStreamer buffers
 * then keep alive, so neither is copied.
 */
#include "media/output_feed.h"

#include <cstdint>
#include <utility>

namespace lumora {

namespace {

template <typename T>
GstBuffer* wrapVector(std::vector<T>&& values) {
    if (values.empty()) return gst_buffer_new();
    auto* owned = new std::vector<T>(std::move(values));
    const gsize bytes = owned->size() * sizeof(T);
    // The lambda runs when the buffer's memory is released and deletes the vector.
    return gst_buffer_new_wrapped_full(
        GST_MEMORY_FLAG_READONLY, owned->data(), bytes, 0, bytes, owned,
        [](gpointer data) { delete static_cast<std::vector<T>*>(data); });
}

}  // namespace

OutputFeed OutputFeed::wrap(lumora::Frame&& picture, std::vector<float>&& sound) {
    OutputFeed f;
    f.width = picture.width;
    f.height = picture.height;
    // Counted before the move empties the vector: 3200 interleaved values make 1600 frames.
    f.soundFrames = static_cast<int>(sound.size() / 2);
    f.picture.reset(wrapVector(std::move(picture.pixels)));
    f.sound.reset(wrapVector(std::move(sound)));
    picture.width = picture.height = 0;
    return f;
}

}  // namespace lumora
