/*
 * Decides from two times whether a frame is due and when the next follows.
 */
#include "render/frame_pacer.h"

namespace lumora {

FramePace paceFrame(int64_t nextFrameUs, int64_t nowUs) {
    FramePace pace;
    pace.nextFrameUs = nextFrameUs;
    if (nextFrameUs > nowUs) return pace;
    pace.due = true;
    pace.frameTimeUs = nextFrameUs;
    pace.nextFrameUs = nextFrameUs + framePeriodUs;
    // Due at 0, asked at 300000: 266667 behind, so the schedule restarts.
    if (nowUs - pace.nextFrameUs > resyncThresholdUs) {
        pace.frameTimeUs = nowUs;
        pace.nextFrameUs = nowUs + framePeriodUs;
    }
    return pace;
}

}  // namespace lumora
