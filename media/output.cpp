#include "media/output.h"
#include "render/output_frame.h"

#include <gst/app/gstappsrc.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <stdexcept>

#include "media/element.h"
#include "media/output_feed.h"

namespace {

constexpr guint64 appsrcMaxTimeNs = 500'000'000;
constexpr guint64 videoQueueTimeNs = 1'000'000'000;
constexpr guint64 muxLatencyNs = 500'000'000;

// Adds a new element of `factory` to `pipeline` right after making it, so
// the pipeline owns it from the start.
GstElement* add(GstElement* pipeline, const char* factory) {
    GstElement* e = Output::make(factory);
    gst_bin_add(GST_BIN(pipeline), e);
    return e;
}

GstElement* addCapsFilter(GstElement* pipeline, const char* caps) {
    GstElement* e = add(pipeline, "capsfilter");
    lumora::CapsPtr c(gst_caps_from_string(caps));
    g_object_set(e, "caps", c.get(), nullptr);
    return e;
}

void setupAppSrc(GstElement* src, GstCaps* caps, guint64 maxBuffers) {
    g_object_set(src, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "block", FALSE,
                 "max-buffers", maxBuffers, "max-bytes", static_cast<guint64>(0), "max-time",
                 appsrcMaxTimeNs, "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM, nullptr);
}

void linkChain(std::initializer_list<GstElement*> chain) {
    GstElement* prev = nullptr;
    for (GstElement* e : chain) {
        if (prev && !gst_element_link(prev, e))
            throw std::runtime_error("No se pudieron enlazar codecs/salida");
        prev = e;
    }
}

bool pushCopy(GstElement* src, GstBuffer* shared, uint64_t ptsNs, uint64_t durationNs) {
    // A shallow copy: new time stamps, the same read-only memory.
    GstBuffer* buffer = gst_buffer_copy(shared);
    GST_BUFFER_PTS(buffer) = ptsNs;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = durationNs;
    return gst_app_src_push_buffer(GST_APP_SRC(src), buffer) == GST_FLOW_OK;
}

}  // namespace

GstElement* Output::make(const char* factory) { return lumora::makeElement(factory, nullptr); }

Output::Output(int width, int height, bool stream, const std::string& location, int bitrate,
               bool h264, const QString& secret)
    : secretGuard(secret), width(width), height(height) {
    if (width < 1 || width > 4096 || height < 1 || height > 4096 || bitrate < 500'000 ||
        bitrate > 20'000'000)
        throw std::runtime_error("Perfil de salida invalido");
    try {
        build(stream, location, bitrate, h264);
    } catch (...) {
        pipeline.reset();
        bus.reset();
        videoSrc = audioSrc = nullptr;
        throw;
    }
}

Output::~Output() {
    // Stop the pipeline while the secret is still hidden from the log.
    pipeline.reset();
    bus.reset();
}

void Output::build(bool stream, const std::string& location, int bitrate, bool h264) {
    const bool avc = stream || h264;
    pipeline =
        lumora::PipelineHandle(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("lumora-output"))));
    GstElement* p = pipeline.get();

    videoSrc = add(p, "appsrc");
    lumora::CapsPtr videoCaps(gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT, width, "height",
        G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr));
    setupAppSrc(videoSrc, videoCaps.get(), 3);

    audioSrc = add(p, "appsrc");
    lumora::CapsPtr audioCaps(gst_caps_new_simple(
        "audio/x-raw", "format", G_TYPE_STRING, "F32LE", "rate", G_TYPE_INT, 48000, "channels",
        G_TYPE_INT, 2, "layout", G_TYPE_STRING, "interleaved", nullptr));
    setupAppSrc(audioSrc, audioCaps.get(), 32);

    GstElement* videoConvert = add(p, "videoconvert");
    GstElement* i420 = addCapsFilter(p, "video/x-raw,format=I420");
    GstElement* videoEncoder = nullptr;
    GstElement* h264Parse = nullptr;
    GstElement* avcCaps = nullptr;
    if (avc) {
        videoEncoder = add(p, "openh264enc");
        g_object_set(videoEncoder, "bitrate", static_cast<guint>(bitrate), "rate-control", 1,
                     "gop-size", 60u, "complexity", 0, "multi-thread", 2u, nullptr);
        h264Parse = add(p, "h264parse");
        avcCaps = addCapsFilter(p, "video/x-h264,stream-format=avc,alignment=au");
    } else {
        videoEncoder = add(p, "vp8enc");
        g_object_set(videoEncoder, "deadline", static_cast<gint64>(1), "cpu-used", 8,
                     "target-bitrate", bitrate, "threads", 2, nullptr);
    }
    GstElement* videoQueue = add(p, "queue");
    g_object_set(videoQueue, "max-size-time", videoQueueTimeNs, nullptr);

    GstElement* audioConvert = add(p, "audioconvert");
    GstElement* audioResample = add(p, "audioresample");
    GstElement* audioEncoder = nullptr;
    GstElement* aacParse = nullptr;
    if (avc) {
        audioEncoder = add(p, "voaacenc");
        g_object_set(audioEncoder, "bitrate", 160000, nullptr);
        aacParse = add(p, "aacparse");
    } else {
        audioEncoder = add(p, "vorbisenc");
    }
    GstElement* audioQueue = add(p, "queue");

    GstElement* mux = add(p, avc ? "flvmux" : "webmmux");
    // flvmux is an aggregator: with live inputs it muxes whatever has
    // arrived once a buffer's deadline has passed. The frame loop's time
    // stamps trail the pipeline clock by the start delay, the encoders and up
    // to 250 ms of catch-up, so without slack the later encoder's buffers come
    // in behind the other's and get their time stamps clamped (jittery video
    // times, "Got backwards dts"). Waiting up to half a second keeps both
    // streams in order.
    if (avc) g_object_set(mux, "latency", muxLatencyNs, nullptr);
    GstElement* sink = add(p, stream ? "rtmp2sink" : "filesink");

    if (stream) {
        if (!location.starts_with("rtmps://") && !location.starts_with("rtmp://"))
            throw std::runtime_error("Destino debe usar RTMP o RTMPS");
        g_object_set(mux, "streamable", TRUE, nullptr);
        // Without async-connect the sink connects on its first buffer, on
        // the streaming thread: building never waits for the network, and a
        // refused connection arrives on the bus.
        g_object_set(sink, "location", location.c_str(), "sync", FALSE, "async-connect", FALSE,
                     nullptr);
    } else {
        if (location.empty()) throw std::runtime_error("Selecciona archivo de grabacion");
        g_object_set(sink, "location", location.c_str(), "sync", FALSE, nullptr);
    }

    if (avc)
        linkChain(
            {videoSrc, videoConvert, i420, videoEncoder, h264Parse, avcCaps, videoQueue, mux});
    else
        linkChain({videoSrc, videoConvert, i420, videoEncoder, videoQueue, mux});
    if (avc)
        linkChain({audioSrc, audioConvert, audioResample, audioEncoder, aacParse, audioQueue, mux});
    else
        linkChain({audioSrc, audioConvert, audioResample, audioEncoder, audioQueue, mux});
    linkChain({mux, sink});

    bus.reset(gst_element_get_bus(p));
    if (gst_element_set_state(p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("No se pudo iniciar salida");
    running = true;
}

void Output::poll() {
    if (!bus) return;
    lumora::MessagePtr msg(gst_bus_pop_filtered(
        bus.get(), static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    if (!msg) return;
    if (GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS) {
        running = false;
        ended = true;
        return;
    }
    GError* raw = nullptr;
    gst_message_parse_error(msg.get(), &raw, nullptr);
    lumora::ErrorPtr err(raw);
    error = err ? "Fallo de salida (codigo " + std::to_string(err->code) +
                      "). Revisa destino, permisos y codecs."
                : "Fallo de salida";
    running = false;
}

void Output::feed(const lumora::OutputFeed& frame, int64_t ptsNs) {
    videoPts = audioPts = static_cast<uint64_t>(lumora::outputTimeNs(startNs, ptsNs));
    if (running && !finishing) {
        if (frame.width != width || frame.height != height) {
            error = "El formato cambio durante salida";
            running = false;
        } else if (!pushCopy(videoSrc, frame.picture.get(), videoPts, videoDurationNs)) {
            error = "No se pudo enviar video a salida";
            running = false;
        } else {
            videoPts += videoDurationNs;
            ++videoFrames;
        }
    }
    if (running && !finishing) {
        const uint64_t duration =
            gst_util_uint64_scale(static_cast<guint64>(frame.soundFrames), GST_SECOND, 48000);
        if (!pushCopy(audioSrc, frame.sound.get(), audioPts, duration)) {
            error = "No se pudo enviar audio a salida";
            running = false;
        } else {
            audioPts += duration;
            audioFrames += static_cast<uint64_t>(frame.soundFrames);
        }
    }
    poll();
}

void Output::finish() {
    if (!running || finishing) return;
    // A muxer that never saw a buffer writes a file no player can open: an
    // output stopped before its first frame gets one black picture and one
    // block of silence, so even an instant recording is a valid file.
    if (videoFrames == 0) {
        lumora::Frame black(width, height);
        const lumora::OutputFeed blank = lumora::OutputFeed::wrap(
            std::move(black), std::vector<float>(2 * audioFramesPerBlock, 0.0f));
        startNs = std::max<int64_t>(startNs, 0);
        feed(blank, startNs);
        if (!running) return;
    }
    finishing = true;
    gst_app_src_end_of_stream(GST_APP_SRC(videoSrc));
    gst_app_src_end_of_stream(GST_APP_SRC(audioSrc));
}

bool Output::drain(int64_t timeoutUs) {
    finish();
    const int64_t deadline = g_get_monotonic_time() + timeoutUs;
    while (running && g_get_monotonic_time() < deadline) {
        poll();
        if (!running) break;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(10);
    }
    return !running && ended;
}
