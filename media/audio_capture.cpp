/*
 * Runs a GStreamer chain that converts the source to 48 kHz stereo floats, and empties it without
 * blocking. Each poll checks the bus first, then passes queued samples through take to
 * processAudio and onBlock, and finally judges how long no buffer has come. A bus message, an
 * unusable sample or a stall leads to stop, which drops the pipeline; nothing here starts it
 * again.
 */
#include "media/audio_capture.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "media/audio_process.h"
#include "media/element.h"
#include "media/stall_rules.h"

namespace {

// take copies the bytes straight into floats and reads them as left/right pairs, so any other
// format, layout or channel count would be misread. Null caps count as a mismatch.
bool expectedFormat(GstCaps* caps) {
    GstAudioInfo info;
    return caps && gst_audio_info_from_caps(&info, caps) &&
           GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_F32LE &&
           GST_AUDIO_INFO_RATE(&info) == 48000 && GST_AUDIO_INFO_CHANNELS(&info) == 2 &&
           GST_AUDIO_INFO_LAYOUT(&info) == GST_AUDIO_LAYOUT_INTERLEAVED;
}

}  // namespace

AudioCapture::AudioCapture(GstDevice* device) {
    const char* const missing = "Faltan componentes de captura de audio";
    pipeline = lumora::PipelineHandle(gst_pipeline_new("lumora-audio"));
    lumora::ElementPtr source;
    if (device) {
        source = lumora::adoptElement(gst_device_create_element(device, "audio-input"));
    } else {
        source = lumora::tryMakeElement("audiotestsrc", "audio-input");
        // A live test source produces its tone at clock pace, as a device would, instead of as
        // fast as it can be read.
        if (source)
            g_object_set(source.get(), "is-live", TRUE, "volume", 0.25, "samplesperbuffer", 1024,
                         nullptr);
    }
    lumora::ElementPtr convert = lumora::tryMakeElement("audioconvert");
    lumora::ElementPtr resample = lumora::tryMakeElement("audioresample");
    lumora::ElementPtr filter = lumora::tryMakeElement("capsfilter");
    lumora::ElementPtr appsink = lumora::tryMakeElement("appsink", "audio-blocks");
    if (!source || !convert || !resample || !filter || !appsink) throw std::runtime_error(missing);

    GstBin* bin = pipeline.bin();
    GstElement* chain[] = {source.get(), convert.get(), resample.get(), filter.get(),
                           appsink.get()};
    for (GstElement* element : chain)
        if (!gst_bin_add(bin, element)) throw std::runtime_error(missing);
    // A borrowed pointer: the bin keeps the appsink alive, so sink is valid only as long as the
    // pipeline.
    sink = appsink.get();
    lumora::CapsPtr caps(gst_caps_new_simple(
        "audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING, "interleaved",
        "rate", G_TYPE_INT, 48000, "channels", G_TYPE_INT, 2, nullptr));
    g_object_set(filter.get(), "caps", caps.get(), nullptr);
    // When polling falls behind, the oldest of the 8 queued buffers is discarded instead of
    // holding up the source. Without sync, buffers are available at once rather than at their
    // clock time.
    g_object_set(sink, "max-buffers", 8u, "drop", TRUE, "sync", FALSE, nullptr);
    if (!gst_element_link_many(source.get(), convert.get(), resample.get(), filter.get(), sink,
                               nullptr))
        throw std::runtime_error("No se pudo enlazar el dispositivo de audio");

    bus.reset(gst_element_get_bus(pipeline.get()));
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("No se pudo iniciar audio");
    running = true;
    // Silence is counted from the start until the first buffer arrives; left at 0, the first poll
    // would measure it from the clock's origin.
    lastBufferUs = g_get_monotonic_time();
}

AudioCapture::~AudioCapture() {
    pipeline.reset();
    bus.reset();
    onBlock = nullptr;
}

void AudioCapture::zeroLevels() {
    input = lumora::AudioLevel{};
    output = lumora::AudioLevel{};
}

// Calling it again replaces error and changes nothing else. The blocks count and lastBufferUs keep
// their last values.
void AudioCapture::stop(const std::string& reason) {
    error = reason;
    running = false;
    zeroLevels();
    pipeline.reset();
    bus.reset();
    sink = nullptr;
}

void AudioCapture::poll(const lumora::AudioState& state) { poll(state, g_get_monotonic_time()); }

void AudioCapture::poll(const lumora::AudioState& state, int64_t nowUs) {
    if (!running) return;
    // Popping with a filter also discards the other messages in front, which keeps the unread bus
    // from growing.
    lumora::MessagePtr message(
        gst_bus_pop_filtered(bus.get(), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    // This comes before the buffers, so those still queued when the input ends or fails are not
    // delivered.
    if (message) {
        std::string reason = "La entrada de audio termino";
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            GError* raw = nullptr;
            gst_message_parse_error(message.get(), &raw, nullptr);
            lumora::ErrorPtr err(raw);
            if (err && err->message) reason = err->message;
        }
        stop(reason);
        return;
    }
    // The limit keeps one poll short even if buffers arrive as fast as they are taken.
    for (int i = 0; i < 8; ++i) {
        lumora::SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0));
        if (!sample) break;
        // After a false result stop has cleared sink, so neither another pull nor the silence
        // check may follow.
        if (!take(sample.get(), state, nowUs)) return;
    }
    switch (lumora::audioSilence(lastBufferUs, nowUs)) {
        case lumora::AudioSilence::None:
            break;
        case lumora::AudioSilence::Quiet:
            // The capture keeps running, and the next good block sets the levels again.
            zeroLevels();
            break;
        case lumora::AudioSilence::Stalled:
            stop("Sin buffers de audio durante 5 segundos");
            break;
    }
}

bool AudioCapture::take(GstSample* sample, const lumora::AudioState& state, int64_t nowUs) {
    if (!expectedFormat(gst_sample_get_caps(sample))) {
        stop("Formato de audio inesperado");
        return false;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    std::vector<float> samples;
    const char* failure = nullptr;
    {
        // The inner scope unmaps the buffer before stop can tear down the pipeline. A stereo frame
        // takes 8 bytes: 4096 bytes give 1024 floats, or 512 frames, while 4100 bytes are refused.
        lumora::BufferMap map(buffer);
        if (!map.ok())
            failure = "No se pudo leer audio";
        else if (map.size() == 0 || map.size() % (2 * sizeof(float)) != 0)
            failure = "Bloque de audio invalido";
        else {
            samples.resize(map.size() / sizeof(float));
            std::memcpy(samples.data(), map.data(), map.size());
        }
    }
    if (failure) {
        stop(failure);
        return false;
    }
    const uint64_t pts = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : 0;
    // An invalid gain throws here, after the sample has left the queue: that sample is lost, but
    // the levels, lastBufferUs and running stay as they were.
    lumora::AudioBlock block = lumora::processAudio(samples.data(), samples.size(), pts, state);
    input = block.input;
    output = block.output;
    if (onBlock) onBlock(block);
    ++blocks;
    lastBufferUs = nowUs;
    return true;
}
