#pragma once

#include "scene/scene_def.h"

#include <QImage>
#include <QMainWindow>
#include <QSettings>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <vector>

#include <gst/gst.h>

class Media;
class QComboBox;
class QLabel;

// The main window and the owner of every other object of the program: the
// two scene sets and Programs, sources, outputs, translation, timers and all
// widgets. Its members stay thin and hand the work to the units of each
// subsystem. GUI thread only.
class StudioWindow : public QMainWindow {
    Q_OBJECT

public:
    StudioWindow();
    ~StudioWindow() override;

    static QString logPath();
    static void logLine(const QString& text);
    static SceneDef defaultScene(int set);

    void notify(const QString& text);

    // Picture formats.
    int streamWidth = 1920;
    int streamHeight = 1080;
    const int hallWidth = 1920;
    const int hallHeight = 1080;

    // Scene sets: index 0 the stream ("Redes"), 1 the hall screens.
    std::array<std::vector<SceneDef>, 2> scenes;
    std::array<int, 2> current{0, 0};
    int editMode = 0;
    SceneDef programStream;
    SceneDef programHall;
    QString programTitle;
    bool programBand = false;

    // Camera slot and capture devices.
    std::shared_ptr<Media> cameraMedia;
    int cameraIndex = -2;
    int64_t lastReopenUs = 0;
    std::vector<GstDevice*> videoDevices;
    std::vector<GstDevice*> audioDevices;

    // Background teardown of closed sources and outputs.
    std::vector<std::future<void>> retiring;

    // Sound waiting for the outputs, stereo interleaved.
    std::deque<float> captureQueue;
    std::deque<float> voiceQueue;

    // Subtitle box contents.
    QString captionText;
    QStringList captionLines;
    int64_t lastCaptionMs = 0;

    QString sourceLanguage;
    QString projectPath;

    QTimer frameTimer;
    int64_t clockBaseUs = 0;
    int64_t nextFrameUs = 0;
    bool firstFrameLogged = false;
    int64_t lastDiagFrames = 0;

    double fadeProgress = 1.0;
    QImage fadeFrom;
    int64_t fadeStartUs = 0;
    bool fadeEnabled = true;

    QSettings settings{QStringLiteral("Halvenport"), QStringLiteral("Lumora")};

    // Widgets.
    QComboBox* languageCombo = nullptr;
    QLabel* statusLabel = nullptr;

    // True while the recording or a destination has an output.
    bool outputsActive() const;

    // Runs every 5 ms on the precise timer.
    void tick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWidgets();
    void languageChosen(int index);
};
