// Drives a streaming Output and a recording Output together the way the
// frame loop does: a precise 5 ms timer, one frame every 33 333 µs of the
// monotonic clock (resynchronised beyond 250 ms late), the picture copied
// into a new frame buffer, one block of 1600 stereo samples, and both
// outputs fed from the same buffers. The pictures are a moving SMPTE test
// pattern rendered ahead (60 of them, cycled), so the cost measured is the
// program's, not the pattern's. Prints one JSON line; run_bench.py compares
// it with bare gst-launch-1.0 pipelines.
//
// Picture source for the pre-rendering:
//   videotestsrc pattern=smpte horizontal-speed=8 num-buffers=60 !
//     video/x-raw,format=RGBA,width=W,height=H,framerate=30/1 ! appsink

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/cpu_time.h"
#include "media/gst_handles.h"
#include "media/output.h"
#include "media/output_feed.h"
#include "render/frame.h"

namespace {

// Pulls up to count RGBA pictures of width × height from a pipeline that exists only for this
// call. The result is shorter, possibly empty, if the pipeline ends or fails early, so the caller
// has to check it.
std::vector<lumora::Frame> renderPattern(int width, int height, int count) {
    // gst_pipeline_new returns a floating reference; sinking it gives the handle a real one to
    // own.
    lumora::PipelineHandle pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("pattern"))));
    GstElement* src = Output::make("videotestsrc");
    GstElement* caps = Output::make("capsfilter");
    GstElement* sink = Output::make("appsink");
    gst_bin_add_many(pipeline.bin(), src, caps, sink, nullptr);
    g_object_set(src, "pattern", 0, "horizontal-speed", 8, "num-buffers", count, nullptr);
    lumora::CapsPtr c(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width",
                                          G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                          "framerate", GST_TYPE_FRACTION, 30, 1, nullptr));
    g_object_set(caps, "caps", c.get(), nullptr);
    // Without sync the sink hands pictures over as fast as they are rendered instead of at 30 per
    // second, which would take about two seconds for 60. The limit of 4 makes the source wait for
    // the loop below rather than queue everything.
    g_object_set(sink, "sync", FALSE, "max-buffers", 4u, nullptr);
    gst_element_link_many(src, caps, sink, nullptr);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    std::vector<lumora::Frame> frames;
    // Pulling blocks until a picture arrives and gives null at end of stream or when the pipeline
    // stops, which ends the loop early.
    while (static_cast<int>(frames.size()) < count) {
        lumora::SamplePtr sample(gst_app_sink_pull_sample(GST_APP_SINK(sink)));
        if (!sample) break;
        lumora::BufferMap map(gst_sample_get_buffer(sample.get()));
        lumora::Frame f(width, height);
        // RGBA rows are a multiple of four bytes and so carry no padding, which lets one memcpy
        // take the whole picture. The size check keeps it from reading past the mapped buffer.
        if (map.ok() && map.size() >= f.pixels.size())
            std::memcpy(f.pixels.data(), map.data(), f.pixels.size());
        frames.push_back(std::move(f));
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    QCommandLineParser args;
    args.addOptions({{"seconds", "Run time", "s", "60"},
                     {"width", "Picture width", "px", "1920"},
                     {"height", "Picture height", "px", "1080"},
                     {"rtmp", "Ingest URL, key included", "url"},
                     {"webm", "Recording file", "path"}});
    args.process(app);
    const int seconds = args.value("seconds").toInt();
    const int width = args.value("width").toInt();
    const int height = args.value("height").toInt();

    const std::vector<lumora::Frame> pattern = renderPattern(width, height, 60);
    // The frame callback takes an index modulo pattern.size(), so an empty pattern must end the
    // run here.
    if (pattern.empty()) {
        std::fprintf(stderr, "no test pattern\n");
        return 1;
    }

    // The name becomes the prefix of that output's keys in the JSON line.
    std::vector<std::pair<QString, std::unique_ptr<Output>>> outputs;
    try {
        if (args.isSet("rtmp"))
            outputs.emplace_back(
                "stream", std::make_unique<Output>(width, height, true,
                                                   args.value("rtmp").toStdString(), 6'000'000));
        if (args.isSet("webm"))
            outputs.emplace_back(
                "recording", std::make_unique<Output>(width, height, false,
                                                      args.value("webm").toStdString(), 6'000'000));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // Taken after the pattern is rendered and the outputs are built, so neither counts towards
    // cpu_s.
    const double cpuStart = processCpuSeconds();
    const int64_t clockBaseUs = g_get_monotonic_time();
    int64_t nextFrameUs = clockBaseUs;
    const int64_t endUs = clockBaseUs + int64_t(seconds) * 1'000'000;
    // phase counts the samples generated so far. A block of 1600 holds about 14.67 cycles of 440
    // Hz, so restarting the sine at zero for each block would click at the seams.
    int64_t scheduled = 0, resyncs = 0, phase = 0;
    double feedUs = 0;

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    // Capturing by reference works because app.exec() below runs while all these locals are alive.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Outputs are polled on every tick, also when no frame is due.
        for (auto& [name, o] : outputs) o->poll();
        const int64_t now = g_get_monotonic_time();
        if (now >= endUs) {
            timer.stop();
            app.quit();
            return;
        }
        // At most one frame is made per tick, so a short delay is caught up over the following
        // ticks.
        if (nextFrameUs > now) return;
        int64_t frameTime = nextFrameUs;
        int64_t next = nextFrameUs + 33'333;
        // With a frame due at 1,000,000 and now at 1,200,000, next is only 166,667 behind, so the
        // frame keeps its due time. At 1,300,000 the gap is 266,667: the frame is stamped
        // 1,300,000, the next is due at 1,333,333 and the missed ones are skipped.
        if (now - next > 250'000) {
            frameTime = now;
            next = now + 33'333;
            ++resyncs;
        }
        nextFrameUs = next;
        ++scheduled;

        // The measured span covers the picture copy, the tone, the wrapping and the feeding of all
        // outputs.
        const int64_t t0 = g_get_monotonic_time();
        // As the frame loop: a fresh copy of the Program picture.
        const lumora::Frame& program = pattern[static_cast<size_t>(scheduled - 1) % pattern.size()];
        lumora::Frame copy(width, height);
        std::memcpy(copy.pixels.data(), program.pixels.data(), copy.pixels.size());
        // 1600 interleaved stereo pairs, one frame's worth of sound at 48 kHz.
        std::vector<float> sound(3200);
        for (int i = 0; i < 1600; ++i) {
            const float v =
                0.3f * static_cast<float>(
                           std::sin(2.0 * M_PI * 440.0 * static_cast<double>(phase + i) / 48000.0));
            sound[2 * i] = sound[2 * i + 1] = v;
        }
        phase += 1600;
        const lumora::OutputFeed feed = lumora::OutputFeed::wrap(std::move(copy), std::move(sound));
        // Microseconds since the start become nanoseconds; both outputs get the same timestamp for
        // the same feed.
        for (auto& [name, o] : outputs) o->feed(feed, (frameTime - clockBaseUs) * 1000);
        feedUs += static_cast<double>(g_get_monotonic_time() - t0);
    });
    timer.start();
    app.exec();

    bool clean = true;
    // drain stands before && so that a failed output does not stop the later ones from being
    // drained.
    for (auto& [name, o] : outputs) clean = o->drain(10'000'000) && clean;
    // Read after draining, so the work of finishing the outputs is included.
    const double cpu = processCpuSeconds() - cpuStart;

    // The per-frame figure falls back to 0 when no frame was made, as with a run time of zero
    // seconds.
    QJsonObject out{{"scheduled", double(scheduled)},
                    {"resyncs", double(resyncs)},
                    {"cpu_s", cpu},
                    {"feed_ms_per_frame", scheduled ? feedUs / 1000.0 / double(scheduled) : 0.0},
                    {"clean_end", clean}};
    // These values live in the outputs and must be read before the clear below destroys them.
    for (const auto& [name, o] : outputs) {
        out.insert(name + "_pushed", double(o->videoFrames));
        out.insert(name + "_error", QString::fromStdString(o->error));
    }
    outputs.clear();
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    // 2 means an output did not drain cleanly; 1 is used above for failed setup.
    return clean ? 0 : 2;
}
