#pragma once

#include <gst/gst.h>

#include <memory>
#include <vector>

#include "render/frame.h"

// One frame of the frame loop as every running output receives it: the
// stream Program picture and one block of mixed sound, each wrapped once in
// a read-only GStreamer buffer. Outputs push shallow copies that share the
// memory, so feeding four destinations and the recording costs one copy of
// the picture, not five. Built and fed on the GUI thread; the memory is
// released by whichever streaming thread drops the last reference.
namespace lumora {

struct OutputFeed {
    struct BufferUnref {
        void operator()(GstBuffer* buffer) const { gst_buffer_unref(buffer); }
    };
    using BufferPtr = std::unique_ptr<GstBuffer, BufferUnref>;

    int width = 0;
    int height = 0;
    // RGBA, width × height × 4 bytes, no time stamps.
    BufferPtr picture;
    // Interleaved stereo F32LE at 48 kHz.
    BufferPtr sound;
    // Stereo sample frames in `sound`.
    int soundFrames = 0;

    // Takes over the picture's pixels and the samples without copying them.
    static OutputFeed wrap(lumora::Frame&& picture, std::vector<float>&& sound);
};

}  // namespace lumora
