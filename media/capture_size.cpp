/*
 * Picks a capture size by scoring each fixed raw-video size a device offers against the program
 * format, then turns the winner into caps. With no winner the caps carry no size, which leaves it
 * to negotiation.
 */
#include "media/capture_size.h"

#include <cmath>
#include <cstring>

namespace lumora {

double captureSizeScore(int w, int h, int width, int height) {
    const double aspect = double(width) / double(height);
    const double area = double(width) * double(height);
    // For a 1920 × 1080 program, 1280 × 720 scores 10 for shape plus 0.44 for area. 640 × 480 is
    // 25% off in shape, so it gets 7.5 plus 0.15.
    const double r = std::abs(double(w) / double(h) - aspect) / aspect;
    const double aspectScore = r < 1.0 ? (1.0 - r) * 10.0 : 0.0;
    const double q = std::abs(double(w) * double(h) / area - 1.0);
    const double areaScore = q < 1.0 ? 1.0 - q : 0.0;
    return aspectScore + areaScore;
}

std::optional<CaptureSize> chooseCaptureSize(const GstCaps* deviceCaps, int width, int height) {
    if (!deviceCaps) return std::nullopt;
    std::optional<CaptureSize> best;
    // Scores are never negative, so starting below zero lets even a size that scores 0 be chosen.
    double bestScore = -1.0;
    const guint count = gst_caps_get_size(deviceCaps);
    for (guint i = 0; i < count; ++i) {
        GstCapsFeatures* features = gst_caps_get_features(deviceCaps, i);
        if (features &&
            !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY))
            continue;
        const GstStructure* s = gst_caps_get_structure(deviceCaps, i);
        if (!g_str_has_prefix(gst_structure_get_name(s), "video/x-raw")) continue;
        int w = 0;
        int h = 0;
        // Reading an int fails when the field holds a range or a list, so only structures with one
        // fixed size take part.
        if (!gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h) ||
            w <= 0 || h <= 0)
            continue;
        const double score = captureSizeScore(w, h, width, height);
        if (score > bestScore) {
            bestScore = score;
            best = CaptureSize{w, h};
        }
    }
    return best;
}

CapsPtr captureInputCaps(const GstCaps* deviceCaps, int width, int height) {
    CapsPtr caps(gst_caps_new_empty_simple("video/x-raw"));
    if (const auto size = chooseCaptureSize(deviceCaps, width, height))
        gst_caps_set_simple(caps.get(), "width", G_TYPE_INT, size->width, "height", G_TYPE_INT,
                            size->height, nullptr);
    return caps;
}

}  // namespace lumora
