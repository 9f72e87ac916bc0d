// The window's capture devices, the camera slot, the audio capture, media
// for video layers and the background teardown of closed sources.
#include <QComboBox>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/audio_capture.h"
#include "media/devices.h"
#include "media/media.h"
#include "media/media_uri.h"
#include "media/sample_queue.h"

// Rebuilds both lists. The combo entries must keep the order of the device vectors: camera entry 1
// is videoDevices[0], and audio entry 2 is audioDevices[0], after the fixed entries.
void StudioWindow::refreshDevices() {
    lumora::releaseDevices(videoDevices);
    lumora::releaseDevices(audioDevices);
    cameraCombo->clear();
    audioCombo->clear();
    cameraCombo->addItem(T("Barras de prueba"));
    audioCombo->addItem(T("Sin entrada / silencio"));
    audioCombo->addItem(T("Señal de prueba (sin altavoces)"));
    auto found = lumora::listCaptureDevices();
    videoDevices = std::move(found.video);
    audioDevices = std::move(found.audio);
    for (GstDevice* device : videoDevices) cameraCombo->addItem(lumora::deviceDisplayName(device));
    for (GstDevice* device : audioDevices) audioCombo->addItem(lumora::deviceDisplayName(device));
}

// Opens what the two combos select. The audio capture is replaced on every call, while a camera
// that is running and still selected is left alone.
void StudioWindow::connectSources() {
    if (capture) {
        retireMedia(std::move(capture));
        // Otherwise sound from the old input would be heard after the switch.
        captureQueue.clear();
        // The meters only move while a capture runs; without one they
        // would freeze at the old input's last level.
        meter(meterIn, 0);
        meter(meterOut, 0);
    }

    // The test bars at entry 0 give -1, which becomes a null device below.
    const int i = cameraCombo->currentIndex() - 1;
    logLine(QStringLiteral("Abrir cámara índice %1 : %2").arg(i).arg(cameraCombo->currentText()));
    bool cameraOk = true;
    if (!(cameraMedia && cameraMedia->running && cameraIndex == i)) {
        try {
            GstDevice* device = i >= 0 ? videoDevices.at(i) : nullptr;
            // The new camera is built before the old one is retired, so a failed open leaves
            // cameraMedia and cameraIndex as they were.
            auto fresh = std::make_shared<Media>(streamWidth, streamHeight, device, std::string(),
                                                 true, false);
            retireMedia(std::move(cameraMedia));
            cameraMedia = std::move(fresh);
            cameraIndex = i;
            logLine(QStringLiteral("Cámara creada: ") + QString::fromStdString(cameraMedia->info));
            firstFrameLogged = false;
        } catch (const std::out_of_range&) {
            throw;
        } catch (const std::exception& e) {
            cameraOk = false;
            notify(T("Cámara: ") + T(e.what()));
        }
    }

    // Entry 0 opens no capture, entry 1 passes a null device for the test signal, and entry 3
    // means audioDevices[1].
    const int a = audioCombo->currentIndex();
    if (a >= 1) {
        GstDevice* device = a >= 2 ? audioDevices.at(a - 2) : nullptr;
        try {
            capture = std::make_unique<AudioCapture>(device);
            capture->onBlock = [this](const lumora::AudioBlock& block) { routeAudio(block); };
        } catch (const std::exception& e) {
            capture.reset();
            notify(T("Audio: ") + T(e.what()));
        }
    }

    if (cameraOk) notify(T("Fuentes abiertas. Prepara una escena y pulsa AL AIRE."));
}

// Runs for each captured block. The queue is bounded to one second, so it cannot grow while nobody
// reads it.
void StudioWindow::routeAudio(const lumora::AudioBlock& block) {
    lumora::appendBounded(captureQueue, block.samples.data(), block.samples.size());
    feedTranslation(block);
}

std::shared_ptr<Media> StudioWindow::openMedia(const QString& url) {
    // The address is checked before a Media is built from it.
    const std::string uri = lumora::checkMediaUri(url);
    return std::make_shared<Media>(streamWidth, streamHeight, nullptr, uri, false, false);
}

// The translation pipeline takes the captured sound only while it runs.
void StudioWindow::feedTranslation(const lumora::AudioBlock&) {}
