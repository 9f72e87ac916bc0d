#pragma once

#include <cstdint>

// The 30 pictures per second schedule of the frame loop. The window keeps
// nextFrameUs and asks, on every 5 ms timer tick, whether a frame is due.
// A schedule that fell behind catches up one frame per tick; one that fell
// more than 250 ms behind drops the backlog and starts again from now.
// Pure: the caller passes the monotonic time. GUI thread.
namespace lumora {

constexpr int64_t framePeriodUs = 33333;
constexpr int64_t resyncThresholdUs = 250000;

struct FramePace {
    bool due = false;
    // The time this frame stands for: its output time stamps follow it.
    int64_t frameTimeUs = 0;
    // The schedule after this tick (unchanged when no frame is due).
    int64_t nextFrameUs = 0;
};

FramePace paceFrame(int64_t nextFrameUs, int64_t nowUs);

}  // namespace lumora
