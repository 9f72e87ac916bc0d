// Built-in Bible lookups: the first lookup in a language (read, decompress
// and parse one Bible) and a lookup once it is loaded. Each cold figure is
// also given as a ratio to the bare qUncompress + JSON parse of the same file,
// measured in the same run.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>

#include "bible/local.h"
#include "bible/ref.h"

namespace {

const char* const paths[] = {":/bible-en-kjv.qz", ":/bible-es-rv1909.qz"};

double bareLoadSeconds(const QString& path) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 0;
        const QJsonDocument doc = QJsonDocument::fromJson(qUncompress(file.readAll()));
        benchmark::DoNotOptimize(doc);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void coldLookup(benchmark::State& state, int which) {
    const QString path = QLatin1String(paths[which]);
    const bible::Ref ref = bible::parse(QStringLiteral("Juan 3:16"));
    const double bare = bareLoadSeconds(path);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bible::Local b(path);
        if (!b.ok) {
            state.SkipWithError("Bible not ok");
            break;
        }
        benchmark::DoNotOptimize(b.passage(ref));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (state.iterations() > 0 && bare > 0) {
        state.counters["bare_ms"] = bare * 1e3;
        state.counters["ratio_to_bare"] = total / double(state.iterations()) / bare;
    }
}

// The very first lookup of the process through the shared instance: one
// iteration only, since the instance is never reloaded.
void firstSharedLookup(benchmark::State& state, bible::Local& (*bible)()) {
    const bible::Ref ref = bible::parse(QStringLiteral("Juan 3:16"));
    for (auto _ : state) benchmark::DoNotOptimize(bible().passage(ref));
}

void warmLookup(benchmark::State& state, const char* reference) {
    const bible::Local& b = bible::spanish();
    if (!b.ok) {
        state.SkipWithError("Bible not ok");
        return;
    }
    const QString text = QString::fromUtf8(reference);
    for (auto _ : state) {
        const QString passage = b.passage(bible::parse(text));
        benchmark::DoNotOptimize(passage);
    }
}

}  // namespace

BENCHMARK_CAPTURE(coldLookup, english, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(coldLookup, spanish, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstSharedLookup, english, &bible::english)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstSharedLookup, spanish, &bible::spanish)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(warmLookup, verse, "Juan 3:16")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(warmLookup, range, "1 co 13:1-13")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(warmLookup, longest_chapter, "Salmos 119")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
