// The frame loop: every 5 ms poll the sources, the camera and the audio
// capture; once per 33 333 µs compose the three pictures, cross-fade, repaint
// and feed the outputs. The rules themselves live in render/ units.
#include <glib.h>

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <unordered_set>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/audio_capture.h"
#include "media/media.h"
#include "media/output.h"
#include "media/output_feed.h"
#include "render/audio_mix.h"
#include "render/canvas.h"
#include "render/frame_pacer.h"
#include "render/frame_rules.h"
#include "render/output_frame.h"
#include "render/picture.h"

// An exception must not travel up into Qt's event loop. It abandons the rest of this tick and
// becomes a notification; the next tick starts afresh.
void StudioWindow::tick() {
    try {
        runTick();
    } catch (const std::exception& e) {
        notify(T(e.what()));
    }
}

// Polls each media once per tick, however many layers share it: take() copies layers with their
// media pointer, so the same object can sit in a scene and in Program.
void StudioWindow::pollSources() {
    std::unordered_set<Media*> polled;
    auto pollOnce = [&](const std::shared_ptr<Media>& media) {
        if (!media || !polled.insert(media.get()).second) return;
        media->poll();
        if (!media->error.empty()) {
            notify(T(media->error.c_str()));
            media->error.clear();
            // Emptying the frame keeps the last picture of a failed source from staying on screen
            // as if it were live.
            media->frame = lumora::Frame();
        }
    };
    pollOnce(cameraMedia);
    for (const auto& set : scenes)
        for (const SceneDef& sc : set)
            for (const Layer& layer : sc.layers) pollOnce(layer.media);
    // Program keeps its own copies of the layers, so it may hold a media that no scene refers to
    // any more.
    for (const SceneDef* sc : {&programStream, &programHall})
        for (const Layer& layer : sc->layers) pollOnce(layer.media);
}

// Gathers the camera's state for cameraReopenDue and, when a reopen is due, replaces the media.
// videoDevices is indexed below without another check, so the rule must turn down an index outside
// deviceCount.
void StudioWindow::reopenCamera(int64_t nowUs) {
    lumora::CameraSlot slot;
    slot.exists = cameraMedia != nullptr;
    slot.captureDevice = cameraMedia && cameraMedia->camera;
    slot.running = cameraMedia && cameraMedia->running;
    slot.cameraIndex = cameraIndex;
    slot.deviceCount = int(videoDevices.size());
    if (!lumora::cameraReopenDue(slot, nowUs, lastReopenUs)) return;
    // Stamped before the attempt, so a failed one also waits out the spacing before the next.
    lastReopenUs = nowUs;
    try {
        // The new media is built first: if its constructor throws, cameraMedia still holds the old
        // one.
        auto fresh = std::make_shared<Media>(streamWidth, streamHeight, videoDevices[cameraIndex],
                                             std::string(), true, false);
        retireMedia(std::move(cameraMedia));
        cameraMedia = std::move(fresh);
        // Lets runTick log the first frame of the reopened camera too.
        firstFrameLogged = false;
        logLine(QStringLiteral("Cámara reabierta: ") + QString::fromStdString(cameraMedia->info));
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Cámara: no se pudo reabrir: ") + QString::fromUtf8(e.what()));
    }
}

// Each meter shows the louder of its two channels. When the capture has stopped, its error is read
// before the object is handed over for retirement, and the queued sound is dropped so that it is
// not mixed into later frames.
void StudioWindow::pollCapture() {
    if (!capture) return;
    capture->poll(audioState);
    auto peak = [](const lumora::AudioLevel& level) {
        return std::max(level.peak[0], level.peak[1]);
    };
    meter(meterIn, lumora::meterLevel(peak(capture->input)));
    meter(meterOut, lumora::meterLevel(peak(capture->output)));
    if (!capture->running) {
        notify(T("Audio detenido; video continúa. ") + QString::fromStdString(capture->error));
        retireMedia(std::move(capture));
        captureQueue.clear();
    }
}

// Polling runs on every tick; everything after the pace check runs only when a frame is due.
// Within a frame the order matters: expired captions go before composing, the fade is painted
// before the monitors and outputs take the stream picture.
void StudioWindow::runTick() {
    pollSources();
    reopenCamera(g_get_monotonic_time());
    pollCapture();
    lumora::collectFinished(retiring);

    // Read again because polling and reopening may have taken time.
    const int64_t nowUs = g_get_monotonic_time();
    const auto pace = lumora::paceFrame(nextFrameUs, nowUs);
    if (!pace.due) return;
    nextFrameUs = pace.nextFrameUs;
    ++framesComposed;

    if (cameraMedia && !firstFrameLogged && cameraMedia->frames >= 1) {
        firstFrameLogged = true;
        logLine(QStringLiteral("Cámara: primer cuadro recibido. %1 latest=%2x%3")
                    .arg(QString::fromStdString(cameraMedia->info))
                    .arg(cameraMedia->frame.width)
                    .arg(cameraMedia->frame.height));
    }

    // Caption times are wall-clock milliseconds, unlike the monotonic microseconds used for pacing
    // and fades, so the two must not be mixed.
    if (lumora::captionsExpired(captionText, lastCaptionMs, QDateTime::currentMSecsSinceEpoch())) {
        captionLines.clear();
        captionText.clear();
    }

    const bool hallEdit = editMode == 1;
    // Preview takes the size of the set being edited and the live title and band controls, while
    // Program uses the values stored by take().
    const QImage preview = composeCached(previewCache, scene(), titleEdit->text(),
                                         bandCheck->isChecked(), hallEdit ? hallWidth : streamWidth,
                                         hallEdit ? hallHeight : streamHeight, hallEdit, true);
    QImage stream = composeCached(streamCache, programStream, programTitle, programBand,
                                  streamWidth, streamHeight, false, false);
    const QImage hall =
        composeCached(hallCache, programHall, QString(), false, hallWidth, hallHeight, true, false);

    writeDiagnostics(preview);

    // The fade lasts 400 000 µs, about 12 frames. QImage shares pixels until written, so painting
    // on stream detaches it and leaves the picture held by streamCache without the fade.
    if (fadeProgress < 1.0) {
        fadeProgress = lumora::fadeProgressAt(nowUs, fadeStartUs);
        lumora::paintFade(stream, fadeFrom, fadeProgress);
    }

    canvas->image = preview;
    canvas->update();
    streamMonitor->image = stream;
    streamMonitor->update();
    hallMonitor->image = hall;
    hallMonitor->update();
    hallWindow->image = hall;
    hallWindow->update();

    // Outputs get the scheduled frame time, not nowUs, so a late tick does not show up in their
    // time stamps.
    feedOutputs(stream, pace.frameTimeUs);
}

// Each cache must serve one picture only; sharing one between two would make them overwrite each
// other's stored result.
QImage StudioWindow::composeCached(PictureCache& cache, const SceneDef& sc, const QString& title,
                                   bool band, int width, int height, bool hall, bool preview) {
    return cache.compose(sc, composeInputs(title, band, width, height, hall, preview));
}

void StudioWindow::writeDiagnostics(const QImage& preview) {
    if (!cameraMedia || !lumora::diagDue(true, cameraMedia->frames, lastDiagFrames)) return;
    lastDiagFrames = cameraMedia->frames;
    logLine(lumora::diagLine(cameraMedia->frames, quintptr(cameraMedia.get()),
                             int(scene().layers.size()), cameraMedia->frame, preview, streamWidth,
                             streamHeight, cameraMedia->running));
    // Pictures are saved only when the count is exactly 90 here and the environment variable is
    // set.
    if (cameraMedia->frames == 90 && !cameraMedia->frame.pixels.empty() &&
        qEnvironmentVariableIsSet("LUMORA_DIAG")) {
        const QString dir = QFileInfo(logPath()).absolutePath();
        const lumora::Frame& f = cameraMedia->frame;
        // This QImage wraps the frame's buffer without copying it, so it must not outlive this
        // statement's use of the frame.
        QImage(f.pixels.data(), f.width, f.height, f.width * 4, QImage::Format_RGBA8888)
            .save(dir + QStringLiteral("/camara-latest.png"));
        preview.save(dir + QStringLiteral("/preparacion.png"));
    }
}

// Mixes the sound for one frame, then hands the same picture, sound and time to the recorder and
// every destination.
void StudioWindow::feedOutputs(const QImage& stream, int64_t frameTimeUs) {
    lumora::AudioMixSettings mix;
    const Layer* video = lumora::soundLayer(programStream);
    mix.videoSound = video != nullptr;
    mix.muted = audioState.muted;
    mix.gain = audioState.gain;
    mix.sourceMix = sourceMixSlider->value();
    mix.voiceMix = voiceMixSlider->value();
    // A video layer chosen by soundLayer replaces the captured input as the main source. Mixing
    // comes before the check for outputs, so it runs for each frame even when nothing is recording
    // or streaming.
    const auto sound =
        lumora::mixAudioFrame(video ? video->media->audio : captureQueue, voiceQueue, mix);

    std::vector<Output*> outputs;
    if (recorder) outputs.push_back(recorder.get());
    for (Output* o : destinationOutputs()) outputs.push_back(o);
    if (outputs.empty()) return;

    // Wrapped once and shared, so the picture is copied once and not per output.
    const auto feed = lumora::OutputFeed::wrap(lumora::frameFromPicture(stream),
                                               std::vector<float>(sound.begin(), sound.end()));
    const int64_t pts = lumora::framePtsNs(frameTimeUs, clockBaseUs);
    for (Output* o : outputs) o->feed(feed, pts);

    // Done after feeding, since outputs holds a raw pointer to the recorder. The message is also
    // chosen before retire() takes the object away.
    if (recorder && !recorder->running) {
        notify(recorder->ended ? T("Grabación guardada correctamente")
                               : QString::fromStdString(recorder->error));
        retire(std::move(recorder));
        recordButton->setText(T("● Grabar"));
    }
    collectEndedDestinations();
    // Comes last so that outputs which have just ended no longer count as active.
    lockFormat();
}
