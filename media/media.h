#pragma once

#include "render/frame.h"

// An open video source: test pattern, capture device, screen capture or a
// media file or URL. Owned through std::shared_ptr by the layers and the
// camera slot; polled on the GUI thread.
class Media {
public:
    Media() = default;
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    // The latest picture; empty until the first one arrives.
    lumora::Frame frame;
};
