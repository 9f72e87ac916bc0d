#pragma once

#include <gst/gst.h>

#include <optional>

#include "media/gst_handles.h"

// Which size to ask of a capture device for a given program format. Pure
// functions; any thread.
namespace lumora {

struct CaptureSize {
    int width = 0;
    int height = 0;
    bool operator==(const CaptureSize&) const = default;
};

// Closeness of a w × h capture to the program format: up to 10 for the
// aspect ratio plus up to 1 for the area, so a matching shape always beats a
// matching size.
double captureSizeScore(int w, int h, int width, int height);

// The best-scoring raw-video size in system memory among the device's caps;
// the first of equal scores wins. None when no structure qualifies.
std::optional<CaptureSize> chooseCaptureSize(const GstCaps* deviceCaps, int width, int height);

// The input caps for a device: bare "video/x-raw", with the chosen width and
// height when there is a choice (format and frame rate stay free).
CapsPtr captureInputCaps(const GstCaps* deviceCaps, int width, int height);

}  // namespace lumora
