// The whole studio as the operator runs it: the test-pattern camera with a
// lower-third text on the stream Program, sent to one RTMP destination and
// recorded to WebM at once. Speaks output_bench's command line and prints
// the same JSON line, so run_bench.py measures it the same way:
//
//   DISPLAY=:99 run_bench.py --bench build/bench/outputs/studio_bench

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#include "app/studio_window.h"
#include "bench/cpu_time.h"
#include "media/destination.h"
#include "media/output.h"

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    QCommandLineParser args;
    args.addOptions({{"seconds", "Run time", "s", "60"},
                     {"width", "Picture width (the studio's is 1920)", "px", "1920"},
                     {"height", "Picture height (the studio's is 1080)", "px", "1080"},
                     {"rtmp", "Ingest URL, key included", "url"},
                     {"webm", "Recording file", "path"}});
    args.process(app);
    const int seconds = args.value("seconds").toInt();
    QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
        .setValue(QStringLiteral("onboarding_complete"), true);

    StudioWindow window;
    window.show();
    Layer band;
    band.kind = Layer::Text;
    band.text = QStringLiteral("Culto dominical · Bienvenidos");
    band.x = 0.08;
    band.y = 0.72;
    band.w = 0.84;
    band.h = 0.2;
    window.scene().layers.push_back(band);
    window.take();

    try {
        if (args.isSet("rtmp")) {
            const QString url = args.value("rtmp");
            const int cut = url.lastIndexOf(QLatin1Char('/'));
            Destination& row = window.destinations[3];
            row.server->setText(url.left(cut));
            row.key->setText(url.mid(cut + 1));
            window.destination(3);
        }
        if (args.isSet("webm")) {
            const QString path = args.value("webm");
            window.askSaveFile = [path](const QString&, const QString&, const QString&) {
                return path;
            };
            window.toggleRecording();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    const double cpuStart = processCpuSeconds();
    const int64_t framesStart = window.framesComposed;
    int64_t scheduled = 0;
    std::string streamError, recordingError;
    QTimer::singleShot(seconds * 1000, [&] {
        scheduled = window.framesComposed - framesStart;
        Output* stream = window.destinations[3].output.get();
        if (stream) streamError = stream->error;
        if (window.recorder) {
            recordingError = window.recorder->error;
            window.recorder->drain(5'000'000);
            window.retire(std::move(window.recorder));
        }
        // Quitting closes the window, which would ask about running outputs.
        window.stopDestinations();
        app.quit();
    });
    app.exec();
    const double cpu = processCpuSeconds() - cpuStart;
    std::printf(
        "{\"scheduled\": %lld, \"cpu_s\": %.3f, \"resyncs\": 0, \"stream_error\": \"%s\", "
        "\"recording_error\": \"%s\"}\n",
        static_cast<long long>(scheduled), cpu, streamError.c_str(), recordingError.c_str());
    return 0;
}
