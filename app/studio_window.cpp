/*
 * Sets up the main window, takes it down, and handles closing and a change of language. The
 * constructor builds the widgets first, then fills in devices, the camera slot and scenes, and
 * starts the frame timer after them, so tick() finds them in place. Closing stops that timer and
 * drains a running recorder; the destructor releases devices, scenes and Programs and waits for
 * background teardown. A new language is only saved, and the running process keeps its old one.
 */
#include "app/studio_window.h"

#include <glib.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/log.h"
#include "keys/key_store.h"
#include "media/audio_capture.h"
#include "media/media.h"
#include "media/output.h"
#include "render/canvas.h"
#include "render/picture.h"
#include "scene/default_scene.h"

StudioWindow::StudioWindow() {
    setWindowTitle(T("Lumora · Halvenport"));
    resize(1320, 920);
    setWindowIcon(QIcon(QStringLiteral(":/logo.png")));

    // The widget pointers are null until this has run, and the key fields, format combo and canvas
    // are used below.
    buildWidgets();

    sourceLanguage = settings.value(QStringLiteral("source_language")).toString();

    // Keys come from the system's secret store, never from the settings.
    const QString openaiKey = readSecret(QStringLiteral("openai"));
    if (!openaiKey.isEmpty()) openaiKeyEdit->setText(openaiKey);
    const QString apiBibleKey = readSecret(QStringLiteral("apibible"));
    if (!apiBibleKey.isEmpty()) apiBibleKeyEdit->setText(apiBibleKey);

    refreshDevices();
    cameraMedia =
        std::make_shared<Media>(streamWidth, streamHeight, nullptr, std::string(), true, false);

    clockBaseUs = nextFrameUs = g_get_monotonic_time();

    // One scene per set makes index 0 in current valid for both.
    scenes[0] = {defaultScene(0)};
    scenes[1] = {defaultScene(1)};
    current = {0, 0};
    editMode = 0;
    // The hall screens show the hall starting scene from the start; the
    // stream Program stays black.
    programHall = defaultScene(1);

    refreshSceneList();
    canvas->select(0);

    connect(formatCombo, &QComboBox::currentIndexChanged, this, &StudioWindow::formatChanged);
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    space->setContext(Qt::WindowShortcut);
    connect(space, &QShortcut::activated, this, &StudioWindow::spacePressed);
    connect(qApp, &QGuiApplication::screenRemoved, this, &StudioWindow::screenRemoved);

    frameTimer.setTimerType(Qt::PreciseTimer);
    frameTimer.setInterval(5);
    connect(&frameTimer, &QTimer::timeout, this, &StudioWindow::tick);
    frameTimer.start();

    // The zero delay runs onboarding from the event loop, after main has shown the window, instead
    // of inside the constructor.
    if (!settings.value(QStringLiteral("onboarding_complete"), false).toBool())
        QTimer::singleShot(0, this, &StudioWindow::onboarding);
}

StudioWindow::~StudioWindow() {
    frameTimer.stop();
    if (hallWindow) {
        // Cleared before hide() so that the callback cannot run against a window being destroyed.
        hallWindow->onHide = nullptr;
        hallWindow->hide();
        delete hallWindow;
        hallWindow = nullptr;
    }

    for (GstDevice* device : videoDevices) gst_object_unref(device);
    for (GstDevice* device : audioDevices) gst_object_unref(device);
    videoDevices.clear();
    audioDevices.clear();

    // Layers release their sources first; their teardown tasks may still be
    // stopping pipelines, so wait for every one before members go.
    for (auto& set : scenes) set.clear();
    // The Programs are held apart from the scene sets and can have layers of their own, so they
    // too are emptied before the wait.
    programStream = {};
    programHall = {};
    // A future without a task is not valid and must not be waited on. Unlike get(), wait() does
    // not rethrow a task's exception, so none leaves the destructor.
    for (auto& task : retiring)
        if (task.valid()) task.wait();
    retiring.clear();
}

QString StudioWindow::logPath() { return lumora::logPath(); }

void StudioWindow::logLine(const QString& text) { lumora::logLine(text); }

// The leading :: picks the free function; without it this would call itself endlessly.
SceneDef StudioWindow::defaultScene(int set) { return ::defaultScene(set); }

void StudioWindow::languageChosen(int index) {
    const QString code = index == 1 ? QStringLiteral("en") : QStringLiteral("es");
    if (code == lumora_i18n::language()) return;
    if (outputsActive()) {
        notify(T("Detén las salidas antes de cambiar el idioma."));
        // Lets the combo return to the running language without emitting its change signal.
        const QSignalBlocker block(languageCombo);
        languageCombo->setCurrentIndex(lumora_i18n::language() == QLatin1String("en") ? 1 : 0);
        return;
    }
    settings.setValue(QStringLiteral("language"), code);
    // Written out now because the process started below reads this setting as it starts.
    settings.sync();
    const auto answer = QMessageBox::question(
        this, T("Idioma"), T("El idioma cambiará al volver a abrir la app. ¿Reiniciar ahora?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes) return;
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    close();
}

void StudioWindow::closeEvent(QCloseEvent* event) {
    if (outputsActive()) {
        const auto answer = QMessageBox::question(this, T("Cerrar"),
                                                  T("Hay salidas activas. ¿Detenerlas y cerrar?"),
                                                  QMessageBox::Yes | QMessageBox::No);
        // Refusing leaves the frame timer running, so active outputs carry on.
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    frameTimer.stop();
    if (recorder && recorder->running) recorder->drain(5000000);
    event->accept();
}
