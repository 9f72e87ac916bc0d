// The main window's layout and the small window-wide actions that have no
// subsystem of their own: buttons, status line, meters, the error wrapper,
// the format change, mute, clearing the subtitles and the donation link.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/media.h"
#include "render/canvas.h"
#include "render/picture.h"
#include "ui/check_box_style.h"
#include "ui/meter_band.h"
#include "ui/push_button.h"

QPushButton* StudioWindow::button(const QString& text) { return lumora::makeButton(text); }

// When statusLabel is null, as it may be before buildWidgets creates it near its end, the text
// still reaches the log.
void StudioWindow::notify(const QString& text) {
    if (statusLabel) statusLabel->setText(text);
    logLine(QStringLiteral("UI: ") + text);
}

// The exception's what() text serves as the key for T, so the operator reads it in the interface
// language. The status line and log are written before the message box, because that box is modal
// and holds this call until it is dismissed.
void StudioWindow::showActionError(const std::exception& e) {
    const QString text = T(e.what());
    notify(text);
    QMessageBox::warning(this, T("Lumora"), text, QMessageBox::Ok);
}

// Shows a level as a bar length and a colour. The band last painted is kept on the bar itself as a
// dynamic property, so each bar remembers its own and the style sheet, which is costly to
// re-parse, is set again only when the band changes.
void StudioWindow::meter(QProgressBar* bar, int level) {
    const auto shown = lumora::meterReading(level);
    bar->setValue(shown.value);
    const QVariant current = bar->property("band");
    // A bar that was never painted returns an invalid QVariant, whose toInt() is 0. Without the
    // isValid() test a first reading in band 0 would look already painted and keep the default
    // colour.
    if (current.isValid() && current.toInt() == shown.band) return;
    bar->setProperty("band", shown.band);
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk{background:%1;border-radius:4px;}")
                           .arg(lumora::meterColour(shown.band)));
}

void StudioWindow::buildWidgets() {
    installDialogs();
    auto* central = new QWidget(this);
    // Style sheets cascade to descendants, so the check boxes in the tabs get this style too. The
    // parentless hall window does not.
    central->setStyleSheet(lumora::checkBoxStyle());
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(20, 14, 20, 14);
    root->setSpacing(12);

    // Header.
    auto* header = new QHBoxLayout;
    auto* logo = new QLabel;
    // The logo is fitted inside 58 × 58 with its proportions kept, so a 200 × 100 image would
    // become 58 × 29.
    logo->setPixmap(QPixmap(QStringLiteral(":/logo.png"))
                        .scaled(58, 58, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    header->addWidget(logo);
    header->addWidget(
        new QLabel(QStringLiteral("<span style='font-size:24px;font-weight:700'>Lumora</span><br>"
                                  "<span style='color:#95abc5'>") +
                   T("Producir · compartir · traducir") + QStringLiteral("</span>")));
    header->addStretch();
    languageCombo = new QComboBox;
    languageCombo->addItems({QStringLiteral("ES"), QStringLiteral("EN")});
    // The index is set before the signal is connected, so showing the current language does not
    // itself trigger languageChosen.
    languageCombo->setCurrentIndex(lumora_i18n::language() == QLatin1String("en") ? 1 : 0);
    languageCombo->setToolTip(T("Idioma"));
    connect(languageCombo, &QComboBox::currentIndexChanged, this, &StudioWindow::languageChosen);
    header->addWidget(languageCombo);
    // The header's widgets were created without a parent. Joining the layout installed on central
    // makes them its children, so they are deleted with it; the rows below rely on the same
    // adoption.
    root->addLayout(header);

    // Toolbar.
    auto* toolbar = new QHBoxLayout;
    formatCombo = new QComboBox;
    // The order matters to formatChanged, which takes index 0 as horizontal and any other index as
    // vertical.
    formatCombo->addItems({T("Horizontal · 1920 × 1080"), T("Vertical · 1080 × 1920")});
    formatCombo->setToolTip(T("Horizontal o vertical"));
    toolbar->addWidget(formatCombo);
    auto* openProject = button(T("Abrir proyecto"));
    auto* saveProject = button(T("Guardar proyecto"));
    auto* credits = button(T("Créditos"));
    auto* donation = button(T("Donación voluntaria"));
    for (auto* b : {openProject, saveProject, credits, donation}) toolbar->addWidget(b);
    action(openProject, [this] { project(false); });
    action(saveProject, [this] { project(true); });
    action(credits, [this] { about(); });
    // QStringLiteral needs a literal at compile time, so LUMORA_DONATION_URL has to be a macro
    // that expands to a quoted string.
    action(donation, [] { QDesktopServices::openUrl(QUrl(QStringLiteral(LUMORA_DONATION_URL))); });
    toolbar->addStretch();
    root->addLayout(toolbar);

    // Main row: Preview and the two Program monitors.
    auto* mainRow = new QHBoxLayout;
    auto* previewColumn = new QVBoxLayout;
    auto* setRow = new QHBoxLayout;
    setRow->addWidget(new QLabel(T("PREPARACIÓN para:")));
    streamSetButton = button(T("Redes (YouTube/Facebook)"));
    streamSetButton->setCheckable(true);
    streamSetButton->setChecked(true);
    hallSetButton = button(T("Pantallas de sala"));
    hallSetButton->setCheckable(true);
    setRow->addWidget(streamSetButton);
    setRow->addWidget(hallSetButton);
    setRow->addStretch();
    // The numbers are scene set indexes: 0 is the stream set, the one formatChanged walks as
    // scenes[0], and 1 is the hall set. Qt has already flipped the clicked button's own check mark
    // when chooseSet runs.
    connect(streamSetButton, &QPushButton::clicked, this, [this] { chooseSet(0); });
    connect(hallSetButton, &QPushButton::clicked, this, [this] { chooseSet(1); });
    previewColumn->addLayout(setRow);
    canvas = new Canvas(central);
    canvas->onChange = [this] { refreshProps(); };
    canvas->onSelect = [this] { refreshLayerList(); };
    previewColumn->addWidget(canvas, 1);
    // Stretch 3 against the monitors' 2 shares out the width: of 1000 pixels, about 600 go to the
    // preview and 400 to the monitors, minimum sizes permitting.
    mainRow->addLayout(previewColumn, 3);

    auto* monitors = new QVBoxLayout;
    monitors->addWidget(new QLabel(T("PROGRAMA REDES · lo que sale a YouTube/Facebook")));
    streamMonitor = new Picture(central);
    monitors->addWidget(streamMonitor, 1);
    monitors->addWidget(new QLabel(T("PANTALLAS DE SALA · lo que ve la congregación")));
    hallMonitor = new Picture(central);
    monitors->addWidget(hallMonitor, 1);
    mainRow->addLayout(monitors, 2);
    root->addLayout(mainRow, 3);

    // Control row: scene, title, band, fade, take and off air.
    auto* controls = new QHBoxLayout;
    sceneSelector = new QComboBox;
    sceneSelector->setMinimumWidth(150);
    sceneSelector->setToolTip(T("Escena en Preparación"));
    // The selector is still empty here. Adding its first item later moves the index from -1 to 0,
    // which calls chooseScene unless the signals are blocked at that point.
    connect(sceneSelector, &QComboBox::currentIndexChanged, this, &StudioWindow::chooseScene);
    controls->addWidget(sceneSelector);
    titleEdit = new QLineEdit;
    titleEdit->setPlaceholderText(T("Título, versículo o cinta inferior..."));
    // The line edit cuts longer text to this length, pasted text included.
    titleEdit->setMaxLength(500);
    controls->addWidget(titleEdit, 1);
    bandCheck = new QCheckBox(T("Banda"));
    controls->addWidget(bandCheck);
    auto* fadeCheck = new QCheckBox(T("Fundido 0.4 s"));
    // Ticked before the connection is made, so the lambda does not run now. The initial value of
    // fadeEnabled must therefore agree with a ticked box.
    fadeCheck->setChecked(true);
    connect(fadeCheck, &QCheckBox::toggled, this, [this](bool on) { fadeEnabled = on; });
    controls->addWidget(fadeCheck);
    takeButton = button(T("AL AIRE  →"));
    takeButton->setObjectName(QStringLiteral("take"));
    takeButton->setMinimumWidth(150);
    connect(takeButton, &QPushButton::clicked, this, &StudioWindow::take);
    controls->addWidget(takeButton);
    auto* offAirButton = button(T("Fuera del aire"));
    offAirButton->setObjectName(QStringLiteral("offair"));
    offAirButton->setToolTip(T("Manda pantalla negra al Programa"));
    connect(offAirButton, &QPushButton::clicked, this, &StudioWindow::offAir);
    controls->addWidget(offAirButton);
    root->addLayout(controls);

    // Tabs.
    tabs = new QTabWidget;
    // The tabs stay between 250 and 330 pixels high and are added without stretch, so extra window
    // height goes to the main row, the one item in root that has a stretch.
    tabs->setMinimumHeight(250);
    tabs->setMaximumHeight(330);

    auto* sourcesTab = new QWidget;
    auto* sourcesGrid = new QGridLayout(sourcesTab);
    cameraCombo = new QComboBox;
    audioCombo = new QComboBox;
    auto* refresh = button(T("Actualizar dispositivos"));
    action(refresh, [this] { refreshDevices(); });
    auto* connectButton = button(T("Conectar fuentes"));
    action(connectButton, [this] { connectSources(); });
    sourcesGrid->addWidget(new QLabel(T("Cámara / capturadora")), 0, 0);
    sourcesGrid->addWidget(cameraCombo, 0, 1);
    sourcesGrid->addWidget(refresh, 0, 2);
    sourcesGrid->addWidget(new QLabel(T("Audio de consola / capturadora")), 1, 0);
    sourcesGrid->addWidget(audioCombo, 1, 1);
    sourcesGrid->addWidget(connectButton, 1, 2);
    auto* loadImage = button(T("Cargar imagen"));
    auto* loadVideo = button(T("Cargar video"));
    auto* networkSource = button(T("Fuente de red"));
    action(loadImage, [this] { chooseImage(); });
    action(loadVideo, [this] { chooseVideo(); });
    action(networkSource, [this] { chooseNetworkSource(); });
    auto* loadRow = new QHBoxLayout;
    for (auto* b : {loadImage, loadVideo, networkSource}) loadRow->addWidget(b);
    loadRow->addStretch();
    sourcesGrid->addLayout(loadRow, 2, 0, 1, 3);
    screenCombo = new QComboBox;
    hallScreensButton = button(T("Pantallas de sala en el monitor elegido"));
    action(hallScreensButton, [this] { toggleHallWindow(); });
    sourcesGrid->addWidget(screenCombo, 4, 0, 1, 2);
    sourcesGrid->addWidget(hallScreensButton, 4, 2);
    sourcesGrid->setColumnStretch(1, 1);
    // Row 5 holds no widget; it absorbs spare height so that the rows above stay packed at the
    // top.
    sourcesGrid->setRowStretch(5, 1);
    tabs->addTab(sourcesTab, T("Fuentes y pantallas"));

    auto* audioTab = new QWidget;
    auto* audioGrid = new QGridLayout(audioTab);
    gainSlider = new QSlider(Qt::Horizontal);
    gainSlider->setRange(0, 200);
    gainSlider->setValue(100);
    muteButton = button(T("Silenciar"));
    connect(muteButton, &QPushButton::clicked, this, &StudioWindow::toggleMute);
    // The slider is a percentage and the gain a factor: 150 gives 1.5 and 0 gives silence. The
    // starting 100 was set before this connection, so audioState.gain keeps its own initial value
    // until the slider moves.
    connect(gainSlider, &QSlider::valueChanged, this,
            [this](int value) { audioState.gain = value / 100.0; });
    meterIn = new QProgressBar;
    meterOut = new QProgressBar;
    for (auto* bar : {meterIn, meterOut}) {
        // This range must cover the values meterReading returns, since QProgressBar ignores a
        // value outside it and would keep showing the previous level.
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    sourceMixSlider = new QSlider(Qt::Horizontal);
    voiceMixSlider = new QSlider(Qt::Horizontal);
    for (auto* slider : {sourceMixSlider, voiceMixSlider}) {
        slider->setRange(0, 100);
        slider->setValue(100);
    }
    audioGrid->addWidget(new QLabel(T("Ganancia de entrada")), 0, 0);
    audioGrid->addWidget(gainSlider, 0, 1);
    audioGrid->addWidget(muteButton, 0, 2);
    audioGrid->addWidget(new QLabel(T("Entrada")), 1, 0);
    audioGrid->addWidget(meterIn, 1, 1, 1, 2);
    audioGrid->addWidget(new QLabel(T("Procesado")), 2, 0);
    audioGrid->addWidget(meterOut, 2, 1, 1, 2);
    audioGrid->addWidget(new QLabel(T("Original en salidas")), 3, 0);
    audioGrid->addWidget(sourceMixSlider, 3, 1, 1, 2);
    audioGrid->addWidget(new QLabel(T("Voz traducida en salidas")), 4, 0);
    audioGrid->addWidget(voiceMixSlider, 4, 1, 1, 2);
    audioGrid->setColumnStretch(1, 1);
    tabs->addTab(audioTab, T("Audio"));

    auto* streamTab = new QWidget;
    buildStreamTab(streamTab);
    tabs->addTab(streamTab, T("Transmitir y grabar"));

    auto* aiTab = new QWidget;
    auto* aiGrid = new QGridLayout(aiTab);
    subtitlesCheck = new QCheckBox(T("Mostrar subtítulos"));
    subtitlesCheck->setChecked(true);
    openaiKeyEdit = new QLineEdit;
    // Masks the key on screen only; text() still returns it as typed.
    openaiKeyEdit->setEchoMode(QLineEdit::Password);
    openaiKeyEdit->setPlaceholderText(T("API key de OpenAI · no se incluye en proyectos"));
    auto* clearSubtitles = button(T("Limpiar pantalla de subtítulos"));
    // The caption lines and the caption text are held separately, so both are emptied together.
    action(clearSubtitles, [this] {
        captionLines.clear();
        captionText.clear();
    });
    aiGrid->addWidget(openaiKeyEdit, 0, 0, 1, 3);
    aiGrid->addWidget(subtitlesCheck, 1, 0);
    aiGrid->addWidget(clearSubtitles, 1, 1);
    // Adds to the same grid, where rows 0 and 1 are already taken and row 9 is given the spare
    // height below.
    buildBibleControls(aiGrid);
    aiGrid->setColumnStretch(2, 1);
    aiGrid->setRowStretch(9, 1);
    // The tab is short; its controls scroll rather than squeeze.
    auto* aiScroll = new QScrollArea;
    aiScroll->setFrameShape(QFrame::NoFrame);
    // Lets the tab's content follow the width of the scroll area instead of staying at its size
    // hint. This matters because the horizontal bar is off and anything wider would be cut.
    aiScroll->setWidgetResizable(true);
    aiScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content must already have its layout when it is handed over; the scroll area then owns
    // it.
    aiScroll->setWidget(aiTab);
    tabs->addTab(aiScroll, T("Traducción IA y Biblia"));
    buildSceneTab(tabs);
    root->addWidget(tabs);

    statusLabel = new QLabel;
    statusLabel->setWordWrap(true);
    root->addWidget(statusLabel);

    setCentralWidget(central);

    // The hall screens' own window, parentless so it can go full screen on
    // another monitor.
    hallWindow = new Picture(nullptr);
    hallWindow->setWindowTitle(T("Lumora · Programa"));
    // The button's label is restored from here, so toggleHallWindow and screenRemoved hide the
    // window without resetting the text themselves.
    hallWindow->onHide = [this] {
        if (hallScreensButton)
            hallScreensButton->setText(T("Pantallas de sala en el monitor elegido"));
    };
    fillScreenCombo();
}

// Items are added in the order of QGuiApplication::screens(), because toggleHallWindow uses the
// combo index directly as an index into that list. Refilling drops the earlier choice and selects
// the first screen.
void StudioWindow::fillScreenCombo() {
    screenCombo->clear();
    for (QScreen* screen : QGuiApplication::screens()) screenCombo->addItem(screen->name());
}

// The window's visibility is the only state consulted: a visible window is hidden, a hidden one is
// opened on the chosen monitor.
void StudioWindow::toggleHallWindow() {
    if (hallWindow->isVisible()) {
        hallWindow->hide();
        return;
    }
    const int i = screenCombo->currentIndex();
    const auto screens = QGuiApplication::screens();
    // The index is -1 when the combo is empty, and the screen list is read afresh, so it may be
    // shorter than the combo. With index 1 and a single screen left, nothing opens.
    if (i < 0 || i >= screens.size()) return;
    // Moved onto the chosen monitor first, since full screen applies to the screen the window is
    // on.
    hallWindow->setGeometry(screens[i]->geometry());
    hallWindow->setCursor(Qt::BlankCursor);
    hallWindow->showFullScreen();
    // Activation and focus direct key presses to this window, which the Esc named on the button
    // depends on.
    hallWindow->activateWindow();
    hallWindow->setFocus();
    hallScreensButton->setText(T("Ocultar pantallas de sala (Esc)"));
}

// Hides the hall window whichever screen went away, then rebuilds the list so that its indexes
// match the remaining screens.
void StudioWindow::screenRemoved() {
    hallWindow->hide();
    fillScreenCombo();
    notify(T("Pantalla desconectada; Programa y salidas continúan."));
}

// Switches the stream profile and rebuilds what depends on its size. The new size is stored first
// because the camera placeholder, the canvas aspect and the screen layers are all built from it.
void StudioWindow::formatChanged(int index) {
    // The size must not change under a running output, so the request is dropped without touching
    // any state.
    if (outputsActive()) return;
    streamWidth = index != 0 ? 1080 : 1920;
    streamHeight = index != 0 ? 1920 : 1080;
    retireMedia(std::move(cameraMedia));
    cameraMedia =
        std::make_shared<Media>(streamWidth, streamHeight, nullptr, std::string(), true, false);
    cameraIndex = -2;
    programStream = {};
    // While the hall set is being edited, the canvas keeps the hall's proportions. Otherwise 1920
    // × 1080 gives about 1.78 and 1080 × 1920 gives 0.5625; without the cast to double, integer
    // division would make the latter 0.
    canvas->aspect =
        editMode == 1 ? double(hallWidth) / hallHeight : double(streamWidth) / streamHeight;
    QStringList failed;
    // Only the stream set is rebuilt; the hall size does not change here.
    for (SceneDef& sc : scenes[0]) {
        for (Layer& layer : sc.layers) {
            // Layers without a source are skipped, which includes those whose reopening failed in
            // an earlier format change.
            if (!layer.media) continue;
            // Declared outside the try so that it stays null when opening throws. The failure is
            // recorded and the loop goes on to the next layer.
            std::shared_ptr<Media> fresh;
            try {
                fresh = layer.kind == Layer::Screen
                            ? std::make_shared<Media>(streamWidth, streamHeight, nullptr,
                                                      std::string(), false, true)
                            : openMedia(layer.uri);
            } catch (const std::exception& e) {
                // The layer keeps no source at the old size; it shows its
                // placeholder until the operator replaces it.
                failed << layer.name + QStringLiteral(": ") + T(e.what());
            }
            // The old source is retired whether or not a new one was opened, and only after the
            // attempt, so both can exist for a moment.
            retireMedia(std::move(layer.media));
            layer.media = std::move(fresh);
        }
    }
    const QString done = T("Formato cambiado. Reconecta las fuentes para el perfil elegido.");
    // Failures follow the normal message, joined as "Logo: reason; Clip: reason".
    notify(failed.isEmpty() ? done : done + QLatin1Char(' ') + failed.join(QStringLiteral("; ")));
}

// The label names what the next click will do. Muting is a flag apart from the gain, so the
// slider's setting survives it.
void StudioWindow::toggleMute() {
    audioState.muted = !audioState.muted;
    muteButton->setText(audioState.muted ? T("Quitar silencio") : T("Silenciar"));
}
