// Composition of a reference service at 1920 × 1080, against the memory
// bound of copying three 1080p frames:
//   Preview        = camera frame + lower-third text + verse
//   stream Program = camera frame + title band
//   hall Program   = background picture + subtitle layer with three phrases
// Run on one core (taskset -c 0) for the figures that matter; Qt may spread
// some image work over threads otherwise. LUMORA_BENCH_DUMP=<dir> saves the
// three pictures as PNG files for a look.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QDir>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "render/composer.h"
#include "render/frame.h"
#include "render/frame_rules.h"
#include "render/picture_cache.h"
#include "scene/layer.h"
#include "scene/scene_def.h"

namespace {

constexpr int W = 1920;
constexpr int H = 1080;

// A camera-like picture: smooth gradients with some texture.
lumora::Frame cameraFrame() {
    lumora::Frame frame(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = frame.pixels.data() + (size_t(y) * W + x) * 4;
            p[0] = uint8_t(x * 255 / W);
            p[1] = uint8_t(y * 255 / H);
            p[2] = uint8_t((x ^ y) & 0xff);
        }
    return frame;
}

Layer textLayer(Layer::Kind kind, const QString& text, QRectF rect) {
    Layer layer;
    layer.kind = kind;
    layer.text = text;
    layer.x = rect.x();
    layer.y = rect.y();
    layer.w = rect.width();
    layer.h = rect.height();
    return layer;
}

struct Service {
    lumora::Frame camera = cameraFrame();
    SceneDef preview;
    SceneDef program;
    SceneDef hall;
    ComposeInputs previewIn;
    ComposeInputs programIn;
    ComposeInputs hallIn;

    Service() {
        preview.layers.emplace_back();  // camera over the whole picture
        preview.layers.push_back(textLayer(Layer::Text, QStringLiteral("Pastora Ana Ruiz"),
                                           QRectF(0.05, 0.74, 0.6, 0.12)));
        Layer verse = textLayer(Layer::Verse,
                                QStringLiteral("Porque de tal manera amó Dios al mundo, que ha "
                                               "dado a su Hijo unigénito"),
                                QRectF(0.1, 0.08, 0.8, 0.3));
        verse.reference = QStringLiteral("Juan 3:16");
        preview.layers.push_back(verse);

        program.layers.emplace_back();
        programIn.title = QStringLiteral("Culto dominical · Iglesia Central");
        programIn.band = true;

        Layer background;
        background.kind = Layer::Image;
        background.image = std::make_shared<lumora::Frame>(cameraFrame());
        hall.layers.push_back(background);
        hall.layers.push_back(textLayer(Layer::Subtitle, QString(), QRectF(0.05, 0.55, 0.9, 0.42)));

        const QStringList lines{QStringLiteral("For God so loved the world,"),
                                QStringLiteral("that he gave his only begotten Son,"),
                                QStringLiteral("that whosoever believeth in him should not "
                                               "perish.")};
        for (ComposeInputs* in : {&previewIn, &programIn, &hallIn}) {
            in->width = W;
            in->height = H;
            in->cameraFrame = &camera;
            in->subtitlesOn = true;
            in->captionLines = lines;
            in->separator = QStringLiteral("\n\n");
            in->captionText = lines.join(in->separator);
        }
        previewIn.preview = true;
        hallIn.hall = true;
    }
};

Service& service() {
    static Service s;
    return s;
}

// Seconds per copy of three 1080p frames, measured before the benchmarks
// run: the bound every figure below is divided by.
double copyBoundSeconds = 0;

double measureCopyBound() {
    const lumora::Frame& source = service().camera;
    std::vector<double> runs;
    for (int r = 0; r < 50; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) {
            lumora::Frame copy = source;
            benchmark::DoNotOptimize(copy.pixels.data());
        }
        runs.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
    return runs[runs.size() / 2];
}

// CPU time of the whole process (all threads), in seconds.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Adds two figures to a benchmark: x_copy, the wall time per iteration over
// the copy bound, and cpu_ms, the CPU time of all threads per iteration
// (Qt hands large fills and conversions to its own worker threads, which
// the benchmark's CPU column does not see).
class Ratio {
public:
    explicit Ratio(benchmark::State& state)
        : state(state), start(std::chrono::steady_clock::now()), cpuStart(processCpuSeconds()) {}
    ~Ratio() {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double n = double(state.iterations());
        if (n <= 0) return;
        state.counters["x_copy"] = seconds / n / copyBoundSeconds;
        state.counters["cpu_ms"] = (processCpuSeconds() - cpuStart) / n * 1000.0;
    }

private:
    benchmark::State& state;
    std::chrono::steady_clock::time_point start;
    double cpuStart;
};

void BM_CopyThreeFrames(benchmark::State& state) {
    const lumora::Frame& source = service().camera;
    const Ratio ratio(state);
    for (auto _ : state)
        for (int i = 0; i < 3; ++i) {
            lumora::Frame copy = source;
            benchmark::DoNotOptimize(copy.pixels.data());
        }
}

void BM_Preview(benchmark::State& state) {
    Service& s = service();
    const Ratio ratio(state);
    for (auto _ : state) benchmark::DoNotOptimize(composeScene(s.preview, s.previewIn));
}

void BM_StreamProgram(benchmark::State& state) {
    Service& s = service();
    const Ratio ratio(state);
    for (auto _ : state) benchmark::DoNotOptimize(composeScene(s.program, s.programIn));
}

void BM_HallProgram(benchmark::State& state) {
    Service& s = service();
    const Ratio ratio(state);
    for (auto _ : state) benchmark::DoNotOptimize(composeScene(s.hall, s.hallIn));
}

void BM_HallProgramUnchanged(benchmark::State& state) {
    Service& s = service();
    PictureCache cache;
    cache.compose(s.hall, s.hallIn);
    const Ratio ratio(state);
    for (auto _ : state) benchmark::DoNotOptimize(cache.compose(s.hall, s.hallIn));
}

// Every picture painted anew each frame.
void BM_ThreePictures(benchmark::State& state) {
    Service& s = service();
    const Ratio ratio(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(composeScene(s.preview, s.previewIn));
        benchmark::DoNotOptimize(composeScene(s.program, s.programIn));
        benchmark::DoNotOptimize(composeScene(s.hall, s.hallIn));
    }
}

// As the frame loop runs it: one cache per picture; the two camera
// pictures are live, the hall Program is static.
void BM_ThreePicturesCached(benchmark::State& state) {
    Service& s = service();
    PictureCache preview, program, hall;
    const Ratio ratio(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(preview.compose(s.preview, s.previewIn));
        benchmark::DoNotOptimize(program.compose(s.program, s.programIn));
        benchmark::DoNotOptimize(hall.compose(s.hall, s.hallIn));
    }
}

// A frame during the 0.4 s cross-fade after a take.
void BM_ThreePicturesCachedDuringFade(benchmark::State& state) {
    Service& s = service();
    PictureCache preview, program, hall;
    const QImage fadeFrom = composeScene(s.hall, s.hallIn);
    const Ratio ratio(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(preview.compose(s.preview, s.previewIn));
        QImage stream = program.compose(s.program, s.programIn);
        lumora::paintFade(stream, fadeFrom, 0.5);
        benchmark::DoNotOptimize(stream);
        benchmark::DoNotOptimize(hall.compose(s.hall, s.hallIn));
    }
}

void BM_CrossFade(benchmark::State& state) {
    Service& s = service();
    const QImage fadeFrom = composeScene(s.hall, s.hallIn);
    QImage stream = composeScene(s.program, s.programIn);
    const Ratio ratio(state);
    for (auto _ : state) lumora::paintFade(stream, fadeFrom, 0.5);
}
BENCHMARK(BM_CrossFade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyThreeFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HallProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HallProgramUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ThreePictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreePicturesCached)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreePicturesCachedDuringFade)->Unit(benchmark::kMillisecond)->UseRealTime();

void dump(const QString& dir) {
    Service& s = service();
    QDir().mkpath(dir);
    composeScene(s.preview, s.previewIn).save(dir + QStringLiteral("/preview.png"));
    composeScene(s.program, s.programIn).save(dir + QStringLiteral("/program.png"));
    composeScene(s.hall, s.hallIn).save(dir + QStringLiteral("/hall.png"));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!qEnvironmentVariableIsEmpty("LUMORA_BENCH_DUMP"))
        dump(qEnvironmentVariable("LUMORA_BENCH_DUMP"));
    copyBoundSeconds = measureCopyBound();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
