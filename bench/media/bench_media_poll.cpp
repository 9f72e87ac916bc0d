// What the frame loop pays to poll its sources: a 1080p test-pattern camera,
// a 1080p media file with sound that is playing, and the audio capture's
// test tone, polled every 5 ms like the real loop. One iteration is one
// picture period (33 333 µs, 30 per second); its time is the sum of the
// poll calls in it. The bound measured in the same run is the cost of
// copying the two 1080p pictures that arrive per period, which poll cannot
// avoid because lumora::Frame owns its pixels.
#include "media/support/media_files.h"
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "media/audio_capture.h"
#include "media/media.h"

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int64_t tickUs = 5000;
constexpr int64_t frameUs = 33333;

// A 1080p H.264 clip with sound, long enough to play through the run.
QString writeClip(const QString& path, int seconds) {
    const QString description =
        QStringLiteral(
            "videotestsrc num-buffers=%1 pattern=ball ! video/x-raw,width=1920,height=1080,"
            "framerate=30/1 ! x264enc speed-preset=ultrafast key-int-max=60 ! h264parse ! "
            "matroskamux name=mux ! filesink location=\"%2\" "
            "audiotestsrc num-buffers=%1 samplesperbuffer=1600 ! audio/x-raw,rate=48000,"
            "channels=2 ! vorbisenc ! mux.")
            .arg(seconds * 30)
            .arg(path);
    return testkit::runPipeline(description, 300);
}

double microsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

void sleepUntil(int64_t monotonicUs) {
    const int64_t left = monotonicUs - g_get_monotonic_time();
    if (left > 0) g_usleep(gulong(left));
}

void pollPerFrame(benchmark::State& state) {
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip-1080p.mkv"));
    if (const QString why = writeClip(clip, 15); !why.isEmpty()) {
        state.SkipWithError(why.toUtf8().constData());
        return;
    }
    Media camera(width, height, nullptr, "", true, false);
    Media file(width, height, nullptr, QUrl::fromLocalFile(clip).toString().toStdString(), false,
               false);
    AudioCapture capture(nullptr);
    uint64_t audioValues = 0;
    capture.onBlock = [&](const lumora::AudioBlock& block) { audioValues += block.samples.size(); };
    const lumora::AudioState audioState;
    // Until both pictures flow.
    for (int i = 0; i < 2000 && (camera.frames == 0 || file.frames == 0); ++i) {
        camera.poll();
        file.poll();
        capture.poll(audioState);
        g_usleep(gulong(tickUs));
    }

    double cameraUs = 0, fileUs = 0, audioUs = 0, worstFrameUs = 0;
    int64_t ticks = 0;
    const int64_t cameraStart = camera.frames;
    const int64_t fileStart = file.frames;
    for (auto _ : state) {
        const int64_t frameStart = g_get_monotonic_time();
        double spent = 0;
        for (int64_t next = frameStart; next < frameStart + frameUs; next += tickUs) {
            sleepUntil(next);
            auto t = std::chrono::steady_clock::now();
            camera.poll();
            const double c = microsSince(t);
            t = std::chrono::steady_clock::now();
            file.poll();
            const double f = microsSince(t);
            t = std::chrono::steady_clock::now();
            capture.poll(audioState);
            const double a = microsSince(t);
            cameraUs += c;
            fileUs += f;
            audioUs += a;
            spent += c + f + a;
            ++ticks;
        }
        worstFrameUs = std::max(worstFrameUs, spent);
        state.SetIterationTime(spent / 1e6);
        sleepUntil(frameStart + frameUs);
    }
    if (!camera.running || !file.running) {
        state.SkipWithError("a source stopped during the run");
        return;
    }
    const double frames = double(state.iterations());
    state.counters["camera_us_per_frame"] = cameraUs / frames;
    state.counters["file_us_per_frame"] = fileUs / frames;
    state.counters["audio_us_per_frame"] = audioUs / frames;
    state.counters["camera_us_per_tick"] = cameraUs / double(ticks);
    state.counters["file_us_per_tick"] = fileUs / double(ticks);
    state.counters["audio_us_per_tick"] = audioUs / double(ticks);
    state.counters["worst_frame_us"] = worstFrameUs;
    state.counters["camera_pictures"] = double(camera.frames - cameraStart);
    state.counters["file_pictures"] = double(file.frames - fileStart);
    state.counters["audio_values"] = double(audioValues);
}

// The bounds: copying the two pictures of one period out of their buffers,
// once from buffers still in the cache and once from buffers that are not
// (pictures written by the streaming threads are usually gone from the cache
// by the time the frame loop takes them): 24 source pictures, 200 MB, are
// taken in turn.
void copyTwoPictures(benchmark::State& state) {
    const size_t bytes = size_t(width) * height * 4;
    const size_t sources = state.range(0) ? 24 : 2;
    std::vector<std::vector<uint8_t>> from(sources, std::vector<uint8_t>(bytes, 1));
    std::vector<uint8_t> outA(bytes), outB(bytes);
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(outA.data(), from[next].data(), bytes);
        std::memcpy(outB.data(), from[next + 1].data(), bytes);
        next = (next + 2) % sources;
        benchmark::DoNotOptimize(outA.data());
        benchmark::DoNotOptimize(outB.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(copyTwoPictures)->ArgName("uncached")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(pollPerFrame)->UseManualTime()->Iterations(240)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);

    // Run both, then print the ratio and the target next to the table.
    struct Collect : benchmark::ConsoleReporter {
        double cached = 0, uncached = 0, polls = 0;
        void ReportRuns(const std::vector<Run>& runs) override {
            ConsoleReporter::ReportRuns(runs);
            for (const Run& run : runs) {
                const std::string name = run.benchmark_name();
                const double us = run.GetAdjustedRealTime();
                if (name == "copyTwoPictures/uncached:0")
                    cached = us;
                else if (name == "copyTwoPictures/uncached:1")
                    uncached = us;
                else if (name.rfind("pollPerFrame", 0) == 0)
                    polls = us;
            }
        }
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.polls > 0 && reporter.cached > 0 && reporter.uncached > 0)
        std::printf(
            "\npolling per picture period: %.0f us (target 2000 us)\n"
            "copying two 1080p pictures: %.0f us cached, %.0f us uncached\n"
            "ratio to the uncached copy: %.2f\n",
            reporter.polls, reporter.cached, reporter.uncached, reporter.polls / reporter.uncached);
    benchmark::Shutdown();
    return 0;
}
