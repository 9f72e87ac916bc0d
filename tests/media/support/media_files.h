#pragma once

#include <QString>

// Short WebM clips written with GStreamer for the tests: VP8 pictures of a
// videotestsrc pattern, optionally with a Vorbis sine tone.
namespace testkit {

struct ClipSpec {
    int width = 320;
    int height = 180;
    int frames = 30;  // at 30 per second
    bool sound = false;
    const char* pattern = "white";
};

// Runs a gst-launch description to its end of stream. Empty on success,
// else the reason.
QString runPipeline(const QString& description, int timeoutSeconds);

// Empty on success, else the reason.
QString writeClip(const QString& path, const ClipSpec& spec);

}  // namespace testkit
