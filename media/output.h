#pragma once

#include <gst/gst.h>

#include <QString>
#include <cstdint>
#include <string>

#include "media/gst_handles.h"
#include "media/secret_scrub.h"

namespace lumora {
struct OutputFeed;
}

// One encoder pipeline fed by the frame loop: the stream Program's RGBA
// pictures and the mixed program sound go either to an RTMP/RTMPS server
// (H.264/AAC in FLV) or into a file (VP8/Vorbis in WebM). It never pulls:
// the GUI thread pushes one picture and one audio block per frame without
// blocking and polls the bus without waiting; GStreamer encodes and sends on
// its own threads. A running output is destroyed on a background task, since
// closing an RTMP connection can take long.
//
// Streaming (appsrcs: is-live=true format=time block=false max-bytes=0
// max-time=500000000 leaky-type=downstream, max-buffers 3 for video and 32
// for audio):
//   appsrc (RGBA, 30/1) ! videoconvert ! video/x-raw,format=I420 !
//     openh264enc bitrate=B rate-control=bitrate gop-size=60 complexity=low
//       multi-thread=2 ! h264parse ! video/x-h264,stream-format=avc,alignment=au !
//     queue max-size-time=1000000000 !
//     flvmux streamable=true latency=500000000 name=mux !
//     rtmp2sink location=URL sync=false async-connect=false
//   appsrc (F32LE, 48000, 2) ! audioconvert ! audioresample !
//     voaacenc bitrate=160000 ! aacparse ! queue ! mux.
// Recording:
//   appsrc (RGBA, 30/1) ! videoconvert ! video/x-raw,format=I420 !
//     vp8enc deadline=1 cpu-used=8 target-bitrate=B threads=2 !
//     queue max-size-time=1000000000 !
//     webmmux name=mux ! filesink location=PATH sync=false
//   appsrc (F32LE, 48000, 2) ! audioconvert ! audioresample ! vorbisenc !
//     queue ! mux.
// (`h264` = true with a file gives the streaming chain into a filesink, in
// FLV.)
class Output {
    // First member, so it outlives the pipeline and its teardown messages.
    lumora::ScrubbedSecret secretGuard;

public:
    static constexpr uint64_t videoDurationNs = 33'333'333;
    static constexpr int audioFramesPerBlock = 1600;

    // Builds and starts the pipeline. `location` is the full RTMP/RTMPS URL
    // (key included) when `stream`, else the file path; `bitrate` in bit/s.
    // `secret` is the part of `location` that must never reach the log; it
    // stays registered with the log scrubber until the pipeline is stopped.
    // Throws std::runtime_error with the Spanish message.
    Output(int width, int height, bool stream, const std::string& location, int bitrate,
           bool h264 = false, const QString& secret = QString());
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // An element of `factory` with no name; throws "Componente no disponible: "
    // + factory. Outputs make their elements only here; it shares
    // lumora::makeElement with the sources, so the program has one factory.
    static GstElement* make(const char* factory);

    // Reads at most one end-of-stream or error message from the bus, without
    // waiting.
    void poll();

    // One frame of the frame loop for this output: time stamps from the
    // frame loop's clock `ptsNs`, the size check, one picture and one audio
    // block pushed while running and not finishing, then `poll`. Failures
    // only set `error` and clear `running`.
    void feed(const lumora::OutputFeed& frame, int64_t ptsNs);

    // Clean end: marks `finishing` and sends end-of-stream on both inputs
    // (once, and only while running); the muxer writes its trailer and the
    // bus reports end-of-stream to `poll`.
    void finish();

    // Finishes and then polls until the output stops or `timeoutUs` has
    // passed, processing the caller's pending events (user input excluded)
    // and sleeping 10 ms between polls. True when the end was clean. For the
    // window's close; everything else keeps polling from the frame loop.
    bool drain(int64_t timeoutUs);

    lumora::PipelineHandle pipeline;
    GstElement* videoSrc = nullptr;
    GstElement* audioSrc = nullptr;
    lumora::BusPtr bus;
    uint64_t videoPts = 0;
    uint64_t audioPts = 0;
    int width = 0;
    int height = 0;
    bool finishing = false;
    int64_t startNs = -1;
    bool running = false;
    bool ended = false;
    std::string error;
    uint64_t videoFrames = 0;
    uint64_t audioFrames = 0;

private:
    void build(bool stream, const std::string& location, int bitrate, bool h264);
};
