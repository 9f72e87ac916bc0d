#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

namespace lumora {
struct Frame;
}

// The frame loop's small rules about time and levels, each a function of
// "now" and the state it reads, so any moment can be fed to it. The window
// calls them from its tick with the real clocks. GUI thread.
namespace lumora {

constexpr int64_t fadeDurationUs = 400000;
constexpr int64_t captionExpiryMs = 40000;
constexpr int64_t cameraReopenSpacingUs = 3000000;
constexpr int64_t diagFrameInterval = 90;

// Progress 0..1 of the Program cross-fade started at fadeStartUs.
double fadeProgressAt(int64_t nowUs, int64_t fadeStartUs);
// Paints the outgoing picture over the new Program at opacity 1 − progress;
// nothing once progress reaches 1.
void paintFade(QImage& program, const QImage& fadeFrom, double progress);

// Whether the captions have gone untouched long enough to be cleared.
// lastCaptionMs 0 means they were never updated.
bool captionsExpired(const QString& captionText, int64_t lastCaptionMs, int64_t nowMs);

// What the camera reopen rule needs to know about the camera slot.
struct CameraSlot {
    bool exists = false;
    // A capture device (test patterns and test bars are never reopened).
    bool captureDevice = false;
    bool running = false;
    int cameraIndex = -2;
    int deviceCount = 0;
};
bool cameraReopenDue(const CameraSlot& slot, int64_t nowUs, int64_t lastReopenUs);

// Meter level 0..100 (more when the peak is above full scale) from a peak
// sample value: the last 60 dB below full scale.
int meterLevel(double peak);

// Diagnostics every 90 camera frames.
bool diagDue(bool cameraExists, int64_t frames, int64_t lastDiagFrames);
// "r,g,b nieve=N" for the frame's centre pixel and lower-right corner, or
// "vacio nieve=0" when it has no pixels.
QString diagCentreText(const Frame& frame);
// A checksum of the red bytes of every 7th pixel of the lower-right tenth:
// it changes when the camera delivers moving pictures ("snow").
uint64_t snowChecksum(const Frame& frame);
QString diagLine(int64_t frames, quintptr mediaId, int layerCount, const Frame& camera,
                 const QImage& preview, int streamWidth, int streamHeight, bool running);

}  // namespace lumora
