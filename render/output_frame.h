#pragma once

#include <QImage>
#include <cstdint>

#include "render/frame.h"

// Turning the stream Program picture and the frame schedule into what the
// outputs are fed: a frame buffer and time stamps relative to each output's
// first frame. GUI thread.
namespace lumora {

// A copy of the picture's pixels, row by row, in RGBA8888; empty for a null
// picture. Pictures of another format are converted first.
Frame frameFromPicture(const QImage& picture);

// The frame's presentation time in ns on the loop's clock.
int64_t framePtsNs(int64_t frameTimeUs, int64_t clockBaseUs);

// The time stamp an output gives this frame. startNs −1 means the output has
// had no frame yet: it starts at this one (time 0). Never negative.
int64_t outputTimeNs(int64_t& startNs, int64_t ptsNs);

}  // namespace lumora
