/*
 * Builds a GStreamer pipeline for one source, then turns what it yields into a picture and a run
 * of sound that the frame loop can read. The constructor makes and links the branches and starts
 * playback; for a URI the decoder's pads are linked later by padAdded, on a streaming thread. From
 * then on samples leave the pipeline only when poll runs: it looks for a stop message, drains the
 * audio sink, then takes one video sample. An end of stream, an error or a stall clears running,
 * after which poll does nothing and frame keeps its last picture.
 */
#include "media/media.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <cstring>
#include <stdexcept>

#include "media/capture_size.h"
#include "media/element.h"
#include "media/sample_queue.h"
#include "media/stall_rules.h"

namespace {

using lumora::ElementPtr;

// An element from the factory, or null when it is missing: the caller
// reports a missing part with its own message.

// Hands the element to the bin and returns the bin's pointer to it.
GstElement* addTo(GstBin* bin, ElementPtr element, const char* missing) {
    // The element is already sunk, so the bin takes a reference of its own and the handle drops
    // the other one on return. The pointer handed back is borrowed and lives as long as the
    // pipeline.
    if (!gst_bin_add(bin, element.get())) throw std::runtime_error(missing);
    return element.get();
}

std::string factoryName(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
}

// The integer property "device-index" of a device's element, or -1.
int deviceIndex(GstElement* element) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device-index");
    // Device elements differ, and many have no such property; asking first avoids a GLib warning.
    if (!spec || !(spec->flags & G_PARAM_READABLE)) return -1;
    GValue value = G_VALUE_INIT;
    GValue asInt = G_VALUE_INIT;
    g_value_init(&value, spec->value_type);
    g_object_get_property(G_OBJECT(element), "device-index", &value);
    g_value_init(&asInt, G_TYPE_INT);
    // The property's type is up to the plugin, so it goes through a transform: an unsigned 2
    // becomes 2, and a type that has no conversion to int gives -1.
    const int index = g_value_transform(&value, &asInt) ? g_value_get_int(&asInt) : -1;
    g_value_unset(&asInt);
    g_value_unset(&value);
    return index;
}

std::string errorText(GstMessage* message) {
    GError* rawError = nullptr;
    gchar* rawDebug = nullptr;
    // Both results are allocated for the caller, so each goes straight into an owner that frees
    // it.
    gst_message_parse_error(message, &rawError, &rawDebug);
    lumora::ErrorPtr err(rawError);
    const std::string debug = lumora::takeString(rawDebug);
    std::string text = "Fuente sin señal: ";
    text += err && err->message ? err->message : "error";
    if (!debug.empty()) text += " [" + debug + "]";
    return text;
}

// A video frame mapped for reading for the life of the object.
class VideoFrameMap {
public:
    VideoFrameMap(GstVideoInfo* videoInfo, GstBuffer* buffer) {
        mapped = gst_video_frame_map(&video, videoInfo, buffer, GST_MAP_READ);
    }
    VideoFrameMap(const VideoFrameMap&) = delete;
    VideoFrameMap& operator=(const VideoFrameMap&) = delete;
    ~VideoFrameMap() {
        if (mapped) gst_video_frame_unmap(&video);
    }
    bool ok() const { return mapped; }
    GstVideoFrame* get() { return &video; }

private:
    // Filled by a successful map, so get() is useful only when ok() is true.
    GstVideoFrame video;
    bool mapped = false;
};

}  // namespace

Media::Media(int width, int height, GstDevice* device, const std::string& uri, bool test,
             bool screen)
    : lastFrameUs(g_get_monotonic_time()), running(true), camera(device != nullptr) {
    (void)test;  // the test pattern is what remains when nothing else is asked for
    const char* const missing = "Falta componente de fuente multimedia";
    // If a later step throws, ~Media does not run, but this member is already built and its
    // destructor still brings the pipeline to NULL.
    pipeline = lumora::PipelineHandle(gst_pipeline_new("lumora-source"));
    GstBin* bin = pipeline.bin();
    // A screen or a device wins over an address: with screen set, a non-empty uri is ignored.
    const bool isUri = !screen && !device && !uri.empty();

    ElementPtr src;
    std::string kind;
    if (screen) {
        src = lumora::tryMakeElement("ximagesrc", "source");
        if (!src) throw std::runtime_error("Captura de pantalla no disponible en este sistema");
        g_object_set(src.get(), "use-damage", FALSE, nullptr);
        kind = " (pantalla)";
    } else if (device) {
        // A device that yields no element leaves src null, which the joint check below reports.
        src = lumora::adoptElement(gst_device_create_element(device, "source"));
        kind = " (dispositivo)";
    } else if (isUri) {
        src = lumora::tryMakeElement("uridecodebin", "source");
        kind = " (uri)";
    } else {
        src = lumora::tryMakeElement("videotestsrc", "source");
        if (src) g_object_set(src.get(), "is-live", TRUE, nullptr);
        kind = " (prueba)";
    }
    ElementPtr inCaps = lumora::tryMakeElement("capsfilter");
    ElementPtr setter = lumora::tryMakeElement("capssetter");
    ElementPtr conv = lumora::tryMakeElement("videoconvert");
    ElementPtr scale = lumora::tryMakeElement("videoscale");
    ElementPtr outCaps = lumora::tryMakeElement("capsfilter");
    ElementPtr appsink = lumora::tryMakeElement("appsink");
    // All parts are checked before the first one enters the bin; on a throw the handles release
    // those that were made.
    if (!src || !inCaps || !setter || !conv || !scale || !outCaps || !appsink)
        throw std::runtime_error(missing);

    source = addTo(bin, std::move(src), missing);
    GstElement* inputFilter = addTo(bin, std::move(inCaps), missing);
    GstElement* squarePixels = addTo(bin, std::move(setter), missing);
    convert = addTo(bin, std::move(conv), missing);
    GstElement* scaler = addTo(bin, std::move(scale), missing);
    GstElement* outputFilter = addTo(bin, std::move(outCaps), missing);
    sink = addTo(bin, std::move(appsink), missing);

    info = "fuente=" + factoryName(source) + kind;
    if (device) {
        info += " nombre=" + lumora::takeString(gst_device_get_display_name(device));
        info += " device-index=" + std::to_string(deviceIndex(source));
    }

    // Square pixels in the output make the scaler add bars instead of stretching: a 640×480
    // picture in a 1280×720 program becomes 960×720 with 160 black columns on each side.
    lumora::CapsPtr output(gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT, width, "height",
        G_TYPE_INT, height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
    g_object_set(outputFilter, "caps", output.get(), nullptr);
    g_object_set(scaler, "add-borders", TRUE, nullptr);
    // When two pictures wait, the oldest is dropped, so a slow frame loop never blocks the
    // streaming thread. With async off, the change to PLAYING does not wait for a first buffer in
    // this sink.
    g_object_set(sink, "max-buffers", 2u, "drop", TRUE, "sync", TRUE, "async", FALSE, nullptr);
    // Has to come before the pipeline starts, because padAdded reads audioConvert as soon as a
    // stream appears.
    buildAudioBranch();
    if (!gst_element_link_many(convert, scaler, outputFilter, sink, nullptr))
        throw std::runtime_error("Fuente: no se pudo enlazar conversion");

    if (isUri) {
        g_object_set(source, "uri", uri.c_str(), nullptr);
        // The decoder has no pads until it knows the streams, so the handler must be connected
        // before PLAYING or the first pads would be missed.
        g_signal_connect(source, "pad-added", G_CALLBACK(&Media::padAdded), this);
    } else {
        lumora::CapsPtr deviceCaps(device ? gst_device_get_caps(device) : nullptr);
        lumora::CapsPtr input = lumora::captureInputCaps(deviceCaps.get(), width, height);
        lumora::CapsPtr square(gst_caps_from_string("video/x-raw,pixel-aspect-ratio=1/1"));
        g_object_set(inputFilter, "caps", input.get(), nullptr);
        // Overrides just the pixel aspect ratio and keeps the other caps fields, so a device that
        // announces non-square pixels is not distorted by the scaler.
        g_object_set(squarePixels, "caps", square.get(), "replace", FALSE, "join", TRUE, nullptr);
        info += " pedido=" + lumora::capsText(input.get());
        if (!gst_element_link_many(source, inputFilter, squarePixels, convert, nullptr))
            throw std::runtime_error("Fuente no ofrece video raw compatible");
    }

    bus.reset(gst_element_get_bus(pipeline.get()));
    // Live sources answer NO_PREROLL and others may answer ASYNC; both are normal. Failures after
    // this point arrive on the bus and are read by poll.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("No se pudo iniciar fuente");
}

// With running false, poll returns before it touches the null sinks.
Media::Media() : lastFrameUs(g_get_monotonic_time()), running(false) {}

Media::~Media() {
    // Stop the streaming threads (and so padAdded) before anything else goes.
    pipeline.reset();
    bus.reset();
}

void Media::buildAudioBranch() {
    const char* const missing = "Faltan componentes para audio multimedia";
    ElementPtr conv = lumora::tryMakeElement("audioconvert");
    ElementPtr resample = lumora::tryMakeElement("audioresample");
    ElementPtr filter = lumora::tryMakeElement("capsfilter");
    ElementPtr appsink = lumora::tryMakeElement("appsink");
    if (!conv || !resample || !filter || !appsink) throw std::runtime_error(missing);
    lumora::CapsPtr caps(gst_caps_new_simple(
        "audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING, "interleaved",
        "rate", G_TYPE_INT, 48000, "channels", G_TYPE_INT, 2, nullptr));
    g_object_set(filter.get(), "caps", caps.get(), nullptr);
    // Eight buffers match the limit in pullAudio, so one poll can empty the queue. Async off
    // matters most here: without sound this sink never gets a buffer and would hold up the state
    // change.
    g_object_set(appsink.get(), "max-buffers", 8u, "drop", TRUE, "sync", TRUE, "async", FALSE,
                 nullptr);
    GstBin* bin = pipeline.bin();
    audioConvert = addTo(bin, std::move(conv), missing);
    GstElement* resampler = addTo(bin, std::move(resample), missing);
    GstElement* audioFilter = addTo(bin, std::move(filter), missing);
    audioSink = addTo(bin, std::move(appsink), missing);
    if (!gst_element_link_many(audioConvert, resampler, audioFilter, audioSink, nullptr))
        throw std::runtime_error("Fallo conversion audio multimedia");
}

void Media::padAdded(GstElement*, GstPad* pad, void* self) {
    auto* media = static_cast<Media*>(self);
    lumora::CapsPtr caps(gst_pad_get_current_caps(pad));
    // The pad may not have negotiated yet; then the caps it could produce are enough to tell video
    // from audio.
    if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_get_size(caps.get()) == 0) return;
    const char* name = gst_structure_get_name(gst_caps_get_structure(caps.get(), 0));
    GstElement* target = nullptr;
    if (g_str_has_prefix(name, "video/"))
        target = media->convert;
    else if (g_str_has_prefix(name, "audio/"))
        target = media->audioConvert;
    // Other streams, such as subtitles, stay unlinked.
    if (!target) return;
    lumora::PadPtr sinkPad(gst_element_get_static_pad(target, "sink"));
    // The first stream of each type takes the sink pad; a second audio track finds it linked and
    // is left alone.
    if (sinkPad && !gst_pad_is_linked(sinkPad.get())) gst_pad_link(pad, sinkPad.get());
}

void Media::poll() { poll(g_get_monotonic_time()); }

// nowUs must be on the monotonic clock in microseconds, since it is compared with lastFrameUs,
// which starts at construction time.
void Media::poll(int64_t nowUs) {
    if (!running) return;
    if (bus) {
        lumora::MessagePtr message(
            gst_bus_pop_filtered(bus.get(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        if (message) {
            // An end of stream leaves error untouched, which tells a normal end from a failure.
            if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
                error = errorText(message.get());
            running = false;
            return;
        }
    }
    // Comes before the video pull because a tick without a new picture returns early and would
    // otherwise leave the sound waiting.
    pullAudio();

    lumora::SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0));
    if (!sample) {
        // The pipeline posts end-of-stream only when every sink got it, and
        // the audio sink never does when nothing feeds it (a file without
        // sound, a camera): then the video sink's end is the end.
        if (gst_app_sink_is_eos(GST_APP_SINK(sink)) && !audioBranchFed()) {
            running = false;
            return;
        }
        // A null reason means the wait is still acceptable. Before the first picture, the wait
        // counts from construction.
        if (const char* reason = lumora::videoStallReason(camera, lastFrameUs, nowUs)) {
            running = false;
            error = reason;
        }
        return;
    }
    lastFrameUs = nowUs;
    if (frames == 0) describeFirstSample(sample.get());
    ++frames;
    takePicture(sample.get());
}

void Media::pullAudio() {
    // The limit bounds the work of one tick even if buffers keep arriving.
    for (int i = 0; i < 8; ++i) {
        lumora::SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(audioSink), 0));
        if (!sample) return;
        // Declared after the sample, so the buffer is unmapped before the sample is released.
        lumora::BufferMap map(gst_sample_get_buffer(sample.get()));
        if (map.ok()) lumora::appendStereoBytes(audio, map.data(), map.size());
    }
}

// Only padAdded links this pad, so a link means the decoder found sound.
bool Media::audioBranchFed() const {
    lumora::PadPtr pad(gst_element_get_static_pad(audioConvert, "sink"));
    return pad && gst_pad_is_linked(pad.get());
}

void Media::describeFirstSample(GstSample* sample) {
    info += " primer cuadro caps=" + lumora::capsText(gst_sample_get_caps(sample));
    // uridecodebin has no fixed "src" pad, so this part is left out for files and streams. For the
    // other kinds it shows what the source really negotiated, next to the request logged earlier.
    if (lumora::PadPtr pad{gst_element_get_static_pad(source, "src")}) {
        lumora::CapsPtr caps(gst_pad_get_current_caps(pad.get()));
        info += " fuente caps=" + lumora::capsText(caps.get());
    }
}

void Media::takePicture(GstSample* sample) {
    GstVideoInfo videoInfo;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // A sample that cannot be read leaves the previous picture in place, though poll has already
    // counted it.
    if (!caps || !buffer || !gst_video_info_from_caps(&videoInfo, caps)) return;
    VideoFrameMap video(&videoInfo, buffer);
    if (!video.ok()) return;
    const int w = GST_VIDEO_FRAME_WIDTH(video.get());
    const int h = GST_VIDEO_FRAME_HEIGHT(video.get());
    const size_t stride = size_t(GST_VIDEO_FRAME_PLANE_STRIDE(video.get(), 0));
    const auto* plane = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(video.get(), 0));
    // The new picture reuses the old one's storage: a fresh 8 MB buffer per
    // picture costs more than the copy itself.
    if (frame.width != w || frame.height != h || frame.pixels.size() != size_t(w) * h * 4)
        frame = lumora::Frame(w, h);
    const size_t row = size_t(w) * 4;
    // Rows may be padded. At 1280×720 a row is 5120 bytes: with an equal stride, one copy moves
    // 3,686,400 bytes; with a stride of 5184, each row is copied alone and its 64 padding bytes
    // are skipped.
    if (stride == row) {
        std::memcpy(frame.pixels.data(), plane, row * size_t(h));
    } else {
        for (size_t y = 0; y < size_t(h); ++y)
            std::memcpy(frame.pixels.data() + row * y, plane + stride * y, row);
    }
}
