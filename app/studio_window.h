#pragma once

#include <gst/gst.h>

#include <QImage>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "bible/api.h"
#include "media/audio_types.h"
#include "media/destination.h"
#include "media/teardown.h"
#include "render/composer.h"
#include "render/picture_cache.h"
#include "scene/scene_def.h"

class AudioCapture;
class Canvas;
class Media;
class Output;
class Picture;
class PropertiesForm;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;

// The main window and the owner of every other object of the program: the
// two scene sets and Programs, sources, outputs, the API.Bible client, timers and all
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

    // Window-wide helpers of the layout.
    static QPushButton* button(const QString& text);
    void notify(const QString& text);
    void meter(QProgressBar* bar, int level);
    // Connects a button to f inside the common error wrapper: a failure
    // becomes a status message and a warning box, both translated.
    template <typename F>
    void action(QPushButton* b, F f);
    void showActionError(const std::exception& e);

    // Pictures and Programs.
    QImage compose(SceneDef scene, const QString& title, bool band, int width, int height,
                   bool hall, bool preview);
    SceneDef& scene();
    void lockFormat();
    void take();
    void offAir();
    void chooseSet(int mode);
    void chooseScene(int index);
    void toggleHallWindow();
    void screenRemoved();
    void formatChanged(int index);
    void toggleMute();
    QString captionSeparator();

    // Devices, sources and teardown.
    void refreshDevices();
    void connectSources();
    std::shared_ptr<Media> openMedia(const QString& url);
    void retire(std::unique_ptr<Output> output);
    template <typename Owner>
    void retireMedia(Owner owner) {
        lumora::retireInBackground(retiring, std::move(owner));
    }
    void routeAudio(const lumora::AudioBlock& block);

    // Stream destinations and the recording.
    void destination(size_t i);
    void startSelectedDestinations();
    void stopDestinations();
    void saveStreamKeys();
    void toggleRecording();
    void feedTranslation(const lumora::AudioBlock& block);

    // Scene panel.
    void buildSceneTab(QTabWidget* into);
    void refreshSceneList();
    void refreshLayerList();
    void refreshProps();
    Layer* selectedLayer();
    void addLayer(Layer layer);
    void addImageLayer(const QString& path);
    void addVideoLayer(const QString& uri);
    void addScreenLayer();
    void addSourceOfKind(Layer::Kind kind);
    static std::shared_ptr<lumora::Frame> decodeImage(const QString& path);
    void chooseImage();
    void chooseVideo();
    void chooseNetworkSource();
    void sceneAdd();
    void sceneRename();
    void sceneDuplicate();
    void sceneDelete();
    void layerRaise();
    void layerLower();
    void layerDelete();
    void quickVerse();

    // Bible verses.
    QString verseLanguage();
    void lookupVerse(int index, const QString& typed);
    void findSpanishBibles();

    // Projects: save (true) or open (false).
    void project(bool save);

    // Dialogs.
    void onboarding();
    void about();

    // Dialogs the panel asks through; tests replace them.
    std::function<QString(const QString& title, const QString& label, const QString& proposal,
                          bool* ok)>
        askText;
    std::function<QString(const QString& caption, const QString& filter)> askOpenFile;
    std::function<bool(const QString& title, const QString& text)> askYesNo;
    std::function<QString(const QString& caption, const QString& filter, const QString& start)>
        askSaveFile;
    std::function<void(const QString& title, const QString& text)> showWarning;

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
    std::unique_ptr<AudioCapture> capture;
    std::vector<GstDevice*> videoDevices;
    std::vector<GstDevice*> audioDevices;
    std::array<Destination, 4> destinations;
    std::unique_ptr<Output> recorder;
    lumora::AudioState audioState;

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
    // Pictures composed since construction, for diagnostics and benchmarks.
    int64_t framesComposed = 0;
    int64_t lastDiagFrames = 0;

    double fadeProgress = 1.0;
    QImage fadeFrom;
    int64_t fadeStartUs = 0;
    bool fadeEnabled = true;

    QSettings settings{QStringLiteral("Halvenport"), QStringLiteral("Lumora")};
    bible::Api bibleApi;

    // Widgets.
    QComboBox* languageCombo = nullptr;
    QComboBox* formatCombo = nullptr;
    QPushButton* streamSetButton = nullptr;
    QPushButton* hallSetButton = nullptr;
    Canvas* canvas = nullptr;
    Picture* streamMonitor = nullptr;
    Picture* hallMonitor = nullptr;
    QComboBox* sceneSelector = nullptr;
    QLineEdit* titleEdit = nullptr;
    QCheckBox* bandCheck = nullptr;
    QPushButton* takeButton = nullptr;
    QTabWidget* tabs = nullptr;
    QListWidget* layerList = nullptr;
    QLineEdit* quickVerseEdit = nullptr;
    QWidget* propsPanel = nullptr;
    QComboBox* cameraCombo = nullptr;
    QComboBox* audioCombo = nullptr;
    QComboBox* screenCombo = nullptr;
    QPushButton* hallScreensButton = nullptr;
    Picture* hallWindow = nullptr;
    QSlider* gainSlider = nullptr;
    QPushButton* muteButton = nullptr;
    QProgressBar* meterIn = nullptr;
    QProgressBar* meterOut = nullptr;
    QSlider* sourceMixSlider = nullptr;
    QSlider* voiceMixSlider = nullptr;
    QPushButton* recordButton = nullptr;
    QCheckBox* subtitlesCheck = nullptr;
    QLineEdit* openaiKeyEdit = nullptr;
    QComboBox* verseSourceCombo = nullptr;
    QLineEdit* apiBibleKeyEdit = nullptr;
    QComboBox* apiBibleCombo = nullptr;
    PropertiesForm* propsForm = nullptr;
    QLabel* statusLabel = nullptr;

    // True while the recording or a destination has an output.
    bool outputsActive() const;

    // Runs every 5 ms on the precise timer.
    void tick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Parts of one tick of the frame loop.
    void runTick();
    void pollSources();
    void reopenCamera(int64_t nowUs);
    void pollCapture();
    ComposeInputs composeInputs(const QString& title, bool band, int width, int height, bool hall,
                                bool preview);
    QImage composeCached(PictureCache& cache, const SceneDef& sc, const QString& title, bool band,
                         int width, int height, bool hall, bool preview);
    void writeDiagnostics(const QImage& preview);
    void feedOutputs(const QImage& stream, int64_t frameTimeUs);
    void buildStreamTab(QWidget* tab);
    void buildBibleControls(QGridLayout* tabGrid);
    void stopDestination(size_t i);
    std::vector<Output*> destinationOutputs();
    void collectEndedDestinations();

    // The last picture of each of the three, reused while nothing changed.
    PictureCache previewCache;
    PictureCache streamCache;
    PictureCache hallCache;

    void buildWidgets();
    void installDialogs();
    void buildPropsForm();
    void layerRowChosen();
    void layerRowTicked(QListWidgetItem* item);
    void layerSwap(int step);
    void fillScreenCombo();
    void spacePressed();
    void languageChosen(int index);
};

template <typename F>
void StudioWindow::action(QPushButton* b, F f) {
    connect(b, &QPushButton::clicked, this, [this, f] {
        try {
            f();
        } catch (const std::exception& e) {
            showActionError(e);
        }
    });
}
