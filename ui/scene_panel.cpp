// The "Escena y fuentes" tab: scene commands, the layer list, adding every
// kind of source and the quick verse field. The rules live in
// scene/scene_edit; this file wires them to the window's state.
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/media.h"
#include "render/canvas.h"
#include "render/image_decode.h"
#include "scene/scene_edit.h"

// Builds the scene tab and carries out its commands on the scene being edited. The canvas
// selection and the list rows both refer to a layer by its index in the scene, where the highest
// index lies on top. Adding, moving or deleting a layer updates that index, repaints the canvas,
// calls onSelect and rebuilds the list, which also refreshes the properties form. Sources of
// deleted layers go to retireMedia. Questions to the operator go through the function members set
// here, so these must be set before a command asks for anything.
void StudioWindow::installDialogs() {
    askText = [this](const QString& title, const QString& label, const QString& proposal,
                     bool* ok) {
        return QInputDialog::getText(this, title, label, QLineEdit::Normal, proposal, ok);
    };
    askOpenFile = [this](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(this, caption, QString(), filter);
    };
    askSaveFile = [this](const QString& caption, const QString& filter, const QString& start) {
        return QFileDialog::getSaveFileName(this, caption, start, filter);
    };
    showWarning = [this](const QString& title, const QString& text) {
        QMessageBox::warning(this, title, text, QMessageBox::Ok);
    };
    askYesNo = [this](const QString& title, const QString& text) {
        // Only Yes counts as consent; closing the box gives false.
        return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
}

// Builds the three columns from left to right and connects them. The canvas must already exist,
// because its onOpen is set here and refreshProps reads its selection.
void StudioWindow::buildSceneTab(QTabWidget* into) {
    auto* tab = new QWidget;
    auto* row = new QHBoxLayout(tab);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(T("Escenas")));
    auto* addScene = button(T("+ Escena"));
    auto* renameScene = button(T("Renombrar"));
    auto* duplicateScene = button(T("Duplicar"));
    auto* deleteScene = button(T("Eliminar escena"));
    for (auto* b : {addScene, renameScene, duplicateScene, deleteScene}) left->addWidget(b);
    left->addStretch();
    action(addScene, [this] { sceneAdd(); });
    action(renameScene, [this] { sceneRename(); });
    action(duplicateScene, [this] { sceneDuplicate(); });
    action(deleteScene, [this] { sceneDelete(); });
    row->addLayout(left);

    auto* middle = new QVBoxLayout;
    middle->addWidget(new QLabel(T("Fuentes de la escena (arriba = encima)")));
    layerList = new QListWidget;
    layerList->setMinimumWidth(260);
    middle->addWidget(layerList, 1);
    auto* verseRow = new QHBoxLayout;
    quickVerseEdit = new QLineEdit;
    quickVerseEdit->setPlaceholderText(
        T("Cita bíblica rápida: Juan 3:16, Salmos 23, 1 Co 13:4-7  ⏎"));
    auto* showVerse = button(T("Mostrar versículo"));
    verseRow->addWidget(quickVerseEdit, 1);
    verseRow->addWidget(showVerse);
    middle->addLayout(verseRow);
    connect(quickVerseEdit, &QLineEdit::returnPressed, this, [this] {
        // This connection is made directly, so it catches here: an exception must not escape from
        // a slot into Qt's event loop.
        try {
            quickVerse();
        } catch (const std::exception& e) {
            notify(T(e.what()));
        }
    });
    action(showVerse, [this] { quickVerse(); });

    auto* layerButtons = new QHBoxLayout;
    auto* addSource = button(T("+ Fuente"));
    auto* up = button(QString::fromUtf8("▲"));
    auto* down = button(QString::fromUtf8("▼"));
    auto* remove = button(T("Eliminar"));
    for (auto* b : {addSource, up, down, remove}) layerButtons->addWidget(b);
    middle->addLayout(layerButtons);
    row->addLayout(middle, 1);
    action(up, [this] { layerRaise(); });
    action(down, [this] { layerLower(); });
    action(remove, [this] { layerDelete(); });

    // Menu entries report failures on the status line only.
    auto* menu = new QMenu(addSource);
    // The inner lambda copies f, because the menu entry is triggered long after this function has
    // returned.
    auto entry = [this, menu](const QString& text, std::function<void()> f) {
        connect(menu->addAction(text), &QAction::triggered, this, [this, f] {
            try {
                f();
            } catch (const std::exception& e) {
                notify(T(e.what()));
            }
        });
    };
    entry(T("Cámara / capturadora"), [this] { addSourceOfKind(Layer::Camera); });
    entry(T("Imagen..."), [this] { chooseImage(); });
    entry(T("Texto"), [this] { addSourceOfKind(Layer::Text); });
    entry(T("Video..."), [this] { chooseVideo(); });
    entry(T("Fuente de red..."), [this] { chooseNetworkSource(); });
    entry(T("Captura de pantalla"), [this] { addScreenLayer(); });
    entry(T("Color sólido"), [this] { addSourceOfKind(Layer::Color); });
    entry(T("Subtítulos (IA): posición y estilo"), [this] { addSourceOfKind(Layer::Subtitle); });
    entry(T("Versículo bíblico"), [this] { addSourceOfKind(Layer::Verse); });
    connect(addSource, &QPushButton::clicked, this, [addSource, menu] {
        menu->popup(addSource->mapToGlobal(QPoint(0, addSource->height())));
    });

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The form follows the width of the scroll area. Since the horizontal bar is off, the minimum
    // width set on propsPanel is what keeps the fields from being squeezed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propsPanel = new QWidget;
    propsPanel->setMinimumWidth(330);
    auto* propsLayout = new QVBoxLayout(propsPanel);
    propsLayout->setContentsMargins(0, 0, 8, 0);
    scroll->setWidget(propsPanel);
    // Must come after propsPanel and its layout are made, since the form is built into them.
    buildPropsForm();
    row->addWidget(scroll, 1);

    // Both signals also fire when code changes the list, so code that refills or relabels rows has
    // to block them.
    connect(layerList, &QListWidget::itemSelectionChanged, this, &StudioWindow::layerRowChosen);
    connect(layerList, &QListWidget::itemChanged, this, &StudioWindow::layerRowTicked);

    into->insertTab(0, tab, T("Escena y fuentes"));
    into->setCurrentIndex(0);
    // Relies on this tab staying at index 0, where it was inserted.
    canvas->onOpen = [into] { into->setCurrentIndex(0); };
    // Fills the form at once, so it shows a layer or its hint before anything has been clicked.
    refreshProps();
}

// Rebuilds every row from the scene and then refreshes the properties form. The highlighted row
// comes from canvas->selected as it stands at the time of the call, so a caller that moves the
// selection should set it first. Before the list exists the call does nothing, not even the form
// refresh.
void StudioWindow::refreshLayerList() {
    if (!layerList) return;
    {
        // Selecting a row while refilling would run layerRowChosen on a half-built list. The inner
        // scope lifts the block before the form is refreshed.
        const QSignalBlocker block(layerList);
        layerList->clear();
        const SceneDef& sc = scene();
        // Runs backwards so the top layer comes first: three layers give rows with indices 2, 1,
        // 0. The index is stored in each item because row and index differ.
        for (int i = int(sc.layers.size()) - 1; i >= 0; --i) {
            const Layer& layer = sc.layers[i];
            auto* item = new QListWidgetItem(lumora::layerRowText(layer));
            item->setData(Qt::UserRole, i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(layer.visible ? Qt::Checked : Qt::Unchecked);
            item->setToolTip(T("Marca para mostrar, desmarca para ocultar"));
            layerList->addItem(item);
            if (i == canvas->selected) item->setSelected(true);
        }
    }
    refreshProps();
}

// Carries a click in the list over to the canvas. An empty selection leaves the canvas as it was,
// and a row that is already selected there stops early, so onSelect is called only for a real
// change.
void StudioWindow::layerRowChosen() {
    const auto chosen = layerList->selectedItems();
    if (chosen.isEmpty()) return;
    const int i = chosen.first()->data(Qt::UserRole).toInt();
    if (i == canvas->selected) return;
    // An index that no longer fits the scene becomes -1, meaning no selection.
    canvas->selected = i >= 0 && i < int(scene().layers.size()) ? i : -1;
    canvas->update();
    if (canvas->onSelect) canvas->onSelect();
}

void StudioWindow::layerRowTicked(QListWidgetItem* item) {
    const int i = item->data(Qt::UserRole).toInt();
    auto& layers = scene().layers;
    if (i < 0 || i >= int(layers.size())) return;
    const bool visible = item->checkState() == Qt::Checked;
    // itemChanged reports any change of an item, not only its tick, so an unchanged visibility
    // ends here without a rebuild.
    if (layers[i].visible == visible) return;
    layers[i].visible = visible;
    // Rebuilt later: the list is in the middle of delivering this signal.
    QMetaObject::invokeMethod(this, &StudioWindow::refreshLayerList, Qt::QueuedConnection);
}

// Returns null when nothing is selected or the index is out of range. The pointer leads into the
// scene's layer container: adding, erasing or swapping layers can leave it dangling or on another
// layer, so ask again instead of keeping it.
Layer* StudioWindow::selectedLayer() {
    SceneDef& sc = scene();
    const int i = canvas->selected;
    return i >= 0 && i < int(sc.layers.size()) ? &sc.layers[i] : nullptr;
}

// Takes over a finished layer, puts it on top of the others and selects it. The various add
// commands end here, so naming and selection are handled in one place.
void StudioWindow::addLayer(Layer layer) {
    SceneDef& sc = scene();
    // The number is taken from the count before the layer is added. Callers leave the name empty
    // to get a numbered one.
    if (layer.name.isEmpty())
        layer.name = lumora::numberedLayerName(layer.kind, int(sc.layers.size()));
    sc.layers.push_back(std::move(layer));
    refreshLayerList();
    canvas->selected = int(sc.layers.size()) - 1;
    canvas->update();
    if (canvas->onSelect) canvas->onSelect();
}

std::shared_ptr<lumora::Frame> StudioWindow::decodeImage(const QString& path) {
    return lumora::decodeImage(path);
}

void StudioWindow::addImageLayer(const QString& path) {
    Layer layer;
    layer.kind = Layer::Image;
    layer.path = path;
    // Decoding comes before addLayer, so a file that throws leaves the scene unchanged.
    layer.image = decodeImage(path);
    layer.name = lumora::fileNamePart(path);
    const bool hall = editMode == 1;
    // The starting rectangle depends on the image's aspect and on the picture being edited, so the
    // same file can start with a different rectangle in the hall and in the stream.
    const QRectF r =
        lumora::imageLayerRect(double(layer.image->width) / layer.image->height,
                               hall ? hallWidth : streamWidth, hall ? hallHeight : streamHeight);
    layer.x = r.x();
    layer.y = r.y();
    layer.w = r.width();
    layer.h = r.height();
    addLayer(std::move(layer));
}

void StudioWindow::addVideoLayer(const QString& uri) {
    Layer layer;
    layer.kind = Layer::Video;
    layer.uri = uri;
    // Opened before the layer is added; if this throws, no layer without a source is left in the
    // scene.
    layer.media = openMedia(uri);
    // A file URL is named after its file, while a network address keeps the whole URI as its name.
    layer.name = QUrl(uri).isLocalFile() ? lumora::fileNamePart(uri) : uri;
    addLayer(std::move(layer));
    notify(
        T("Video/red preparado en Preparación; pulsa AL AIRE para enviarlo. El audio sale solo "
          "en Programa."));
}

void StudioWindow::addScreenLayer() {
    Layer layer;
    layer.kind = Layer::Screen;
    layer.media =
        std::make_shared<Media>(streamWidth, streamHeight, nullptr, std::string(), false, true);
    addLayer(std::move(layer));
    notify(T("Captura de pantalla añadida. macOS puede pedir permiso de Grabación de pantalla."));
}

// Sets starting values for the kind and adds the layer. Rectangles are fractions of the picture:
// text at x 0.08 with w 0.84 leaves the same 0.08 free on the right. Kinds without a case keep the
// defaults of Layer.
void StudioWindow::addSourceOfKind(Layer::Kind kind) {
    Layer layer;
    layer.kind = kind;
    switch (kind) {
        case Layer::Text:
            layer.text = T("Texto nuevo");
            layer.x = 0.08;
            layer.y = 0.72;
            layer.w = 0.84;
            layer.h = 0.2;
            break;
        case Layer::Subtitle:
            // A scene takes one subtitle layer. Returning here drops the new one before it reaches
            // the scene.
            for (const Layer& l : scene().layers)
                if (l.kind == Layer::Subtitle) {
                    notify(T("Esta escena ya tiene una fuente de subtítulos."));
                    return;
                }
            layer.name = T("Subtítulos (IA)");
            layer.x = 0.04;
            layer.y = 0.78;
            layer.w = 0.92;
            layer.h = 0.16;
            layer.size = 44;
            // Alpha 190 of 255 makes a dark band that lets about a quarter of the picture through.
            layer.background = QColor(0, 0, 0, 190);
            break;
        case Layer::Verse:
            layer.size = 48;
            layer.text = T("Escribe la cita en Propiedades, p. ej. Juan 3:16");
            layer.x = 0.08;
            layer.y = 0.62;
            layer.w = 0.84;
            layer.h = 0.3;
            break;
        default:
            break;
    }
    addLayer(std::move(layer));
}

void StudioWindow::chooseImage() {
    const QString path = askOpenFile(T("Imagen"), T("Imágenes (*.png *.jpg *.jpeg *.bmp *.webp)"));
    if (!path.isEmpty()) addImageLayer(path);
}

void StudioWindow::chooseVideo() {
    const QString path = askOpenFile(T("Video"), T("Videos (*.webm *.mp4 *.mov *.mkv)"));
    // Passed on as a file URL, not a bare path: addVideoLayer recognises local files by their
    // scheme.
    if (!path.isEmpty()) addVideoLayer(QUrl::fromLocalFile(path).toString());
}

void StudioWindow::chooseNetworkSource() {
    bool ok = false;
    const QString text =
        askText(T("Fuente de red"), T("URL HTTP(S) / RTSP / RTMP"), QString(), &ok);
    if (ok && !text.isEmpty()) addVideoLayer(text);
}

// Adds a default scene for the current mode and switches to it. With two scenes present the
// proposed name ends in 3. A name of spaces only is trimmed to nothing and treated like a cancel.
void StudioWindow::sceneAdd() {
    auto& set = scenes[editMode];
    bool ok = false;
    const QString name =
        askText(T("Nueva escena"), T("Nombre"),
                T("Escena") + QLatin1Char(' ') + QString::number(set.size() + 1), &ok)
            .trimmed();
    if (!ok || name.isEmpty()) return;
    SceneDef sc = defaultScene(editMode);
    sc.name = name;
    set.push_back(std::move(sc));
    current[editMode] = int(set.size()) - 1;
    refreshSceneList();
}

void StudioWindow::sceneRename() {
    SceneDef& sc = scene();
    bool ok = false;
    const QString name = askText(T("Renombrar"), T("Nombre"), sc.name, &ok).trimmed();
    // Cancelling or leaving the name blank keeps the old one.
    if (ok && !name.isEmpty()) sc.name = name;
    refreshSceneList();
}

void StudioWindow::sceneDuplicate() {
    // Copied by value before the insert, which may move the scenes and would leave a reference
    // dangling.
    SceneDef copy = scene();
    copy.name += QLatin1Char(' ') + T("copia");
    auto& set = scenes[editMode];
    // The copy goes right behind its original and becomes current: duplicating scene 1 puts the
    // copy at 2.
    set.insert(set.begin() + current[editMode] + 1, std::move(copy));
    ++current[editMode];
    refreshSceneList();
}

void StudioWindow::sceneDelete() {
    auto& set = scenes[editMode];
    // Keeps at least one scene per mode, so the current index always has something to point at.
    // The text is left untranslated because handlers such as those in buildSceneTab pass e.what()
    // through T.
    if (set.size() < 2) throw std::runtime_error("Debe quedar al menos una escena");
    SceneDef& sc = scene();
    const QString question =
        T("¿Eliminar la escena") + QStringLiteral(" \"") + sc.name + QStringLiteral("\"?");
    if (!askYesNo(T("Eliminar escena"), question)) return;
    // Sources are handed over before the erase, which could otherwise close the last reference on
    // this thread. sc refers into the set and must not be used after the erase.
    for (Layer& layer : sc.layers) retireMedia(std::move(layer.media));
    set.erase(set.begin() + current[editMode]);
    // Deleting scene 2 moves to scene 1. Deleting scene 0 stays at 0, which is now the scene that
    // followed it.
    current[editMode] = std::max(0, current[editMode] - 1);
    refreshSceneList();
}

void StudioWindow::layerRaise() { layerSwap(+1); }

void StudioWindow::layerLower() { layerSwap(-1); }

// Exchanges the selected layer with its neighbour; +1 moves it up, since higher indices lie on
// top. At either end nothing happens.
void StudioWindow::layerSwap(int step) {
    auto& layers = scene().layers;
    const int i = canvas->selected;
    const int j = i + step;
    // i needs its own check: with no selection, i is -1 and a step of +1 gives j = 0, which looks
    // valid.
    if (i < 0 || i >= int(layers.size()) || j < 0 || j >= int(layers.size())) return;
    std::swap(layers[i], layers[j]);
    // The selection follows the moved layer, and is set before the list is rebuilt so that the
    // right row is highlighted.
    canvas->selected = j;
    canvas->update();
    if (canvas->onSelect) canvas->onSelect();
    refreshLayerList();
}

void StudioWindow::layerDelete() {
    auto& layers = scene().layers;
    const int i = canvas->selected;
    if (i < 0 || i >= int(layers.size())) return;
    // The source is moved out while the layer still exists, because the erase destroys the layer.
    retireMedia(std::move(layers[i].media));
    layers.erase(layers.begin() + i);
    // The count passed here is the one after the erase, so the new selection is chosen among the
    // layers that remain.
    canvas->selected = lumora::selectionAfterDelete(i, int(layers.size()));
    canvas->update();
    if (canvas->onSelect) canvas->onSelect();
    refreshLayerList();
}

// Shows a typed reference in the topmost verse layer, or in a new one when the scene has none.
// Blank input is ignored. Errors of the lookup pass through to the caller, which has to catch
// them.
void StudioWindow::quickVerse() {
    const QString typed = quickVerseEdit->text();
    if (typed.trimmed().isEmpty()) return;
    auto& layers = scene().layers;
    int index = -1;
    // Searches from the top down and stops at the first verse layer, so with verse layers at 1 and
    // 3 the one at 3 is used.
    for (int i = int(layers.size()) - 1; i >= 0 && index < 0; --i)
        if (layers[i].kind == Layer::Verse) index = i;
    if (index < 0) {
        // Same size and rectangle as the verse case in addSourceOfKind, so change both together.
        // The hint text is left out because a lookup follows at once.
        Layer verse;
        verse.kind = Layer::Verse;
        verse.size = 48;
        verse.x = 0.08;
        verse.y = 0.62;
        verse.w = 0.84;
        verse.h = 0.3;
        addLayer(std::move(verse));
        // addLayer appends, so the new layer is the last one.
        index = int(scene().layers.size()) - 1;
    }
    canvas->selected = index;
    canvas->update();
    if (canvas->onSelect) canvas->onSelect();
    lookupVerse(index, typed);
}
