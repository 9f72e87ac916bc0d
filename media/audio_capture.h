#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <functional>
#include <string>

#include "media/audio_types.h"
#include "media/gst_handles.h"

// Records one audio input (a mixing console, a capture card, a microphone)
// or a quiet test tone, applies the operator's gain and mute, measures levels
// before and after, and hands every buffer on as a lumora::AudioBlock through
// onBlock. The owner polls it once per frame-loop tick. Built, polled and
// read on the GUI thread; the owner may destroy it on a background task.
//
//   gst-launch-1.0 <device element> name=audio-input
//       (no device: audiotestsrc name=audio-input is-live=true volume=0.25 samplesperbuffer=1024)
//     ! audioconvert ! audioresample
//     ! capsfilter caps=audio/x-raw,format=F32LE,layout=interleaved,rate=48000,channels=2
//     ! appsink name=audio-blocks max-buffers=8 drop=true sync=false
class AudioCapture {
public:
    // Starts the pipeline; a null device selects the test tone. Throws
    // std::runtime_error with the Spanish reason.
    explicit AudioCapture(GstDevice* device);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Takes the stop message and up to 8 buffers without waiting and applies
    // the silence rules. Throws std::runtime_error("Ganancia invalida") for a
    // gain outside 0..2 once a buffer is in hand.
    void poll(const lumora::AudioState& state);
    void poll(const lumora::AudioState& state, int64_t nowUs);

    // Stops for good with `reason`; frees the device. Safe when stopped.
    void stop(const std::string& reason);

    lumora::PipelineHandle pipeline;  // "lumora-audio"
    GstElement* sink = nullptr;       // the appsink "audio-blocks"
    lumora::BusPtr bus;
    int64_t lastBufferUs = 0;  // monotonic time of the last buffer
    std::function<void(const lumora::AudioBlock&)> onBlock = [](const lumora::AudioBlock&) {};
    bool running = false;
    std::string error;  // why the capture stopped
    // Levels of the last block; zero while stopped or silent for over 2 s.
    lumora::AudioLevel input;
    lumora::AudioLevel output;
    uint64_t blocks = 0;

private:
    // False when the sample stopped the capture.
    bool take(GstSample* sample, const lumora::AudioState& state, int64_t nowUs);
    void zeroLevels();
};
