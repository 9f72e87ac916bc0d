#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <deque>
#include <string>

#include "media/gst_handles.h"
#include "render/frame.h"

// One live picture source: a capture device, the main screen, a media file
// or network stream, or a test pattern. It turns whatever the source delivers
// into RGBA pictures of exactly the program format, letterboxed, and keeps
// the newest one in `frame`; a media file's sound is kept as 48 kHz stereo
// floats in `audio`. Nothing is pushed: the frame loop calls poll() once per
// tick and reads the public state. Shared by the layers that show it through
// std::shared_ptr. Built, polled and read on the GUI thread; padAdded runs on
// a streaming thread; the last owner may destroy it on a background task.
//
// Capture device (its own element), screen (ximagesrc use-damage=false) or
// test pattern (videotestsrc is-live=true):
//   gst-launch-1.0 <source> name=source ! capsfilter caps=<input caps>
//     ! capssetter caps=video/x-raw,pixel-aspect-ratio=1/1 replace=false join=true
//     ! videoconvert ! videoscale add-borders=true
//     ! capsfilter caps=video/x-raw,format=RGBA,width=W,height=H,pixel-aspect-ratio=1/1
//     ! appsink max-buffers=2 drop=true sync=true async=false
// Media file or URL (pads linked by padAdded as the decoder finds streams;
// the input capsfilter and capssetter stay unlinked):
//   gst-launch-1.0 uridecodebin name=source uri=<uri>
//     source. ! videoconvert ! videoscale add-borders=true ! capsfilter ... ! appsink ...
//     source. ! audioconvert ! audioresample
//     ! capsfilter caps=audio/x-raw,format=F32LE,layout=interleaved,rate=48000,channels=2
//     ! appsink max-buffers=8 drop=true sync=true async=false
// The audio branch exists for every kind; only uridecodebin feeds it.
class Media {
public:
    // Starts the pipeline for the program format width × height. The kind is
    // the first that applies of: screen, device, uri, test pattern. Throws
    // std::runtime_error with the Spanish reason.
    Media(int width, int height, GstDevice* device, const std::string& uri, bool test, bool screen);
    // A source without a pipeline, stopped, holding only `frame`: for code
    // that paints pictures with no GStreamer behind them.
    Media();
    ~Media();
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    // "pad-added" of uridecodebin; self is the Media. Only links pads.
    static void padAdded(GstElement* element, GstPad* pad, void* self);

    // Takes what the pipeline has ready without waiting: the stop message,
    // up to 8 audio buffers and one picture; applies the stall rule.
    void poll();
    void poll(int64_t nowUs);

    // Read by padAdded from a streaming thread; fixed before the pipeline
    // starts, and declared before it so they outlive its shutdown.
    GstElement* convert = nullptr;       // videoconvert; decoded video links here
    GstElement* audioConvert = nullptr;  // head of the audio branch

    lumora::PipelineHandle pipeline;  // "lumora-source"
    lumora::BusPtr bus;
    GstElement* source = nullptr;     // the element named "source"
    GstElement* sink = nullptr;       // video appsink
    GstElement* audioSink = nullptr;  // audio appsink

    int64_t lastFrameUs = 0;  // monotonic time of the last picture
    std::deque<float> audio;  // interleaved stereo, at most one second
    lumora::Frame frame;      // the latest picture; empty until the first
    bool running = true;
    bool camera = false;  // a capture device
    std::string error;    // why the source stopped; the frame loop clears it
    std::string info;     // diagnostic text for the log
    int64_t frames = 0;   // pictures received

private:
    void buildAudioBranch();
    void pullAudio();
    bool audioBranchFed() const;
    void describeFirstSample(GstSample* sample);
    void takePicture(GstSample* sample);
};
