// Runs the real window on the X display for a while with the test-pattern
// camera on the stream Program and reports how many pictures the frame loop
// composed against the 30 per second it schedules.
//
//   DISPLAY=:99 bench_frame_loop [seconds]
#include <gst/gst.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/studio_window.h"
#include "media/media.h"

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
        .setValue(QStringLiteral("onboarding_complete"), true);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    StudioWindow window;
    window.show();
    window.take();  // the starting stream scene: the camera slot, full picture

    // Runs after each tick (connected after it): a camera picture that the
    // tick's poll took in is on Program once a frame has been composed.
    int64_t seenPictures = 0, seenComposed = 0, pending = 0, pendingSinceUs = 0;
    int64_t onTime = 0, late = 0;
    bool measuring = false;
    QObject::connect(&window.frameTimer, &QTimer::timeout, [&] {
        if (!window.cameraMedia)
            return;
        const int64_t nowUs = g_get_monotonic_time();
        if (window.cameraMedia->frames != seenPictures) {
            seenPictures = window.cameraMedia->frames;
            if (!pending)
                pendingSinceUs = nowUs;
            ++pending;
        }
        if (window.framesComposed != seenComposed) {
            seenComposed = window.framesComposed;
            if (measuring && pending) {
                // Pictures replaced before a frame took them never reach it.
                (nowUs - pendingSinceUs <= 33333 ? onTime : late) += 1;
                late += pending - 1;
            }
            pending = 0;
        }
    });

    int64_t startFrames = 0;
    std::chrono::steady_clock::time_point start;
    std::clock_t cpuStart = 0;
    // Measure from a settled window, not from its first paint.
    QTimer::singleShot(2000, [&] {
        startFrames = window.framesComposed;
        start = std::chrono::steady_clock::now();
        cpuStart = std::clock();
        measuring = true;
    });
    QTimer::singleShot(2000 + seconds * 1000, [&] {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const int64_t frames = window.framesComposed - startFrames;
        const double scheduled = elapsed * 1e6 / 33333.0;
        std::printf(
            "frame loop: %lld pictures in %.2f s = %.2f per second "
            "(scheduled %.0f, %.2f%%), process CPU %.1f%% of one core\n",
            static_cast<long long>(frames), elapsed, frames / elapsed, scheduled,
            100.0 * frames / scheduled, 100.0 * cpu / elapsed);
        std::printf("camera pictures on Program within one frame of arriving: %.2f%% "
                    "(%lld of %lld)\n",
                    onTime + late ? 100.0 * onTime / (onTime + late) : 0.0,
                    static_cast<long long>(onTime), static_cast<long long>(onTime + late));
        app.quit();
    });
    return app.exec();
}
