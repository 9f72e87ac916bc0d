/*
 * Compares the time since the last delivery with fixed limits; the tests are strict, so a camera
 * silent for exactly 4 s still counts as alive.
 */
#include "media/stall_rules.h"

namespace lumora {

const char* videoStallReason(bool camera, int64_t lastFrameUs, int64_t nowUs) {
    const int64_t elapsed = nowUs - lastFrameUs;
    if (camera) return elapsed > cameraStallUs ? "Cámara sin cuadros; se vuelve a abrir" : nullptr;
    return elapsed > sourceStallUs ? "Fuente sin frames durante 10 segundos" : nullptr;
}

AudioSilence audioSilence(int64_t lastBufferUs, int64_t nowUs) {
    const int64_t elapsed = nowUs - lastBufferUs;
    // The longer limit goes first, because 6 s exceeds both.
    if (elapsed > audioStallUs) return AudioSilence::Stalled;
    if (elapsed > audioQuietUs) return AudioSilence::Quiet;
    return AudioSilence::None;
}

}  // namespace lumora
