// Preview, Program and take: which scene Preview edits, sending it to the
// Program of its set, off air and the scene selector.
#include <glib.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/media.h"
#include "render/canvas.h"
#include "render/composer.h"

// Collects what one picture depends on. Title, band, size and kind come from the caller; camera
// and caption state are shared by all pictures. The camera frame goes in by pointer, null without
// a camera, so its pixels are read in place.
ComposeInputs StudioWindow::composeInputs(const QString& title, bool band, int width, int height,
                                          bool hall, bool preview) {
    ComposeInputs in;
    in.title = title;
    in.band = band;
    in.width = width;
    in.height = height;
    in.hall = hall;
    in.preview = preview;
    in.cameraFrame = cameraMedia ? &cameraMedia->frame : nullptr;
    in.subtitlesOn = subtitlesCheck && subtitlesCheck->isChecked();
    in.captionText = captionText;
    in.captionLines = captionLines;
    in.separator = captionSeparator();
    return in;
}

// Paints without a PictureCache; take() and offAir() use it for the outgoing picture of a fade.
QImage StudioWindow::compose(SceneDef scene, const QString& title, bool band, int width, int height,
                             bool hall, bool preview) {
    return composeScene(std::move(scene), composeInputs(title, band, width, height, hall, preview));
}

// Returns the scene being edited and makes sure there is one: an empty set gets its default scene.
// The reference points into the set's vector, so adding or removing scenes can invalidate it.
SceneDef& StudioWindow::scene() {
    auto& set = scenes[editMode];
    if (set.empty()) {
        set.push_back(defaultScene(editMode));
        current[editMode] = 0;
    }
    // With three scenes left, a stale index of 5 becomes 2.
    current[editMode] = std::clamp(current[editMode], 0, int(set.size()) - 1);
    return set[current[editMode]];
}

// Called after each feed, so the format follows the outputs as they start and end.
void StudioWindow::lockFormat() {
    if (!formatCombo) return;
    if (outputsActive()) {
        formatCombo->setEnabled(false);
        formatCombo->setToolTip(T("Detén transmisiones y grabación para cambiar el formato"));
    } else {
        formatCombo->setEnabled(true);
        formatCombo->setToolTip(T("Horizontal o vertical"));
    }
}

// Sends the edited scene to the Program of its set. Every file video is opened anew first; if one
// fails, the function returns with the Program's scene unchanged, though layers handled before it
// keep their new media.
void StudioWindow::take() {
    SceneDef& sc = scene();
    for (Layer& layer : sc.layers) {
        // Layers with any other kind of address keep the media they have.
        if (layer.kind != Layer::Video || !layer.uri.startsWith(QLatin1String("file:"))) continue;
        std::shared_ptr<Media> fresh;
        try {
            fresh = openMedia(layer.uri);
        } catch (const std::exception& e) {
            notify(T(e.what()));
            return;
        }
        retireMedia(std::move(layer.media));
        layer.media = std::move(fresh);
    }
    // The hall screens switch at once; only the stream Program fades.
    if (editMode == 1) {
        programHall.name = sc.name;
        programHall.layers = sc.layers;
        notify(T("Escena enviada a las pantallas de sala."));
        return;
    }
    // Must be painted before programStream, title and band are overwritten, because it is the
    // picture being faded out.
    fadeFrom =
        compose(programStream, programTitle, programBand, streamWidth, streamHeight, false, false);
    programStream.name = sc.name;
    // Copies the layers, so later edits in Preview stay off the air until the next take. The media
    // pointers are shared, so both show the same playback.
    programStream.layers = sc.layers;
    programTitle = titleEdit ? titleEdit->text() : QString();
    programBand = bandCheck && bandCheck->isChecked();
    fadeStartUs = g_get_monotonic_time();
    // Progress 1 makes runTick skip the fade, which gives a hard cut.
    fadeProgress = fadeEnabled ? 0.0 : 1.0;
}

// Empties the Program of the edited set. As in take(), the stream's outgoing picture is painted
// before its scene, title and band are cleared, and the hall changes without a fade.
void StudioWindow::offAir() {
    if (editMode == 1) {
        programHall = {};
        notify(T("Pantallas de sala en negro."));
        return;
    }
    fadeFrom =
        compose(programStream, programTitle, programBand, streamWidth, streamHeight, false, false);
    programStream = {};
    programTitle.clear();
    programBand = false;
    fadeStartUs = g_get_monotonic_time();
    fadeProgress = fadeEnabled ? 0.0 : 1.0;
    notify(T("Programa en negro (fuera del aire)."));
}

// editMode has to change first, because scene() and refreshSceneList() read it to pick the set.
// The selection is dropped since a layer index from one set means nothing in the other.
void StudioWindow::chooseSet(int mode) {
    editMode = mode;
    streamSetButton->setChecked(mode == 0);
    hallSetButton->setChecked(mode == 1);
    canvas->selected = -1;
    canvas->aspect =
        mode == 1 ? double(hallWidth) / hallHeight : double(streamWidth) / streamHeight;
    canvas->update();
    if (canvas->onSelect) canvas->onSelect();
    // Also points the canvas at the new set's scene.
    refreshSceneList();
    takeButton->setText(mode == 1 ? T("A PANTALLAS  →") : T("AL AIRE  →"));
    notify(mode == 1 ? T("Editando las escenas de las pantallas de sala.")
                     : T("Editando las escenas de Redes."));
}

// Indexes outside the set are ignored, including the −1 a combo box reports when nothing is
// selected.
void StudioWindow::chooseScene(int index) {
    if (index < 0 || index >= int(scenes[editMode].size())) return;
    current[editMode] = index;
    canvas->scene = &scene();
    canvas->selected = -1;
    canvas->update();
    if (canvas->onSelect) canvas->onSelect();
    refreshLayerList();
}

// Rebuilds the selector from the set, then points the canvas at the current scene again, since a
// set that grew or shrank may have moved its scenes in memory.
void StudioWindow::refreshSceneList() {
    if (!sceneSelector) return;
    auto& set = scenes[editMode];
    {
        // Clearing and refilling would otherwise emit index changes for half-built lists.
        const QSignalBlocker block(sceneSelector);
        sceneSelector->clear();
        for (const SceneDef& s : set) sceneSelector->addItem(s.name);
        sceneSelector->setCurrentIndex(current[editMode]);
    }
    SceneDef& sc = scene();
    canvas->scene = &sc;
    if (canvas->selected >= int(sc.layers.size())) canvas->selected = -1;
    canvas->update();
    refreshLayerList();
}

// Without a stored setting the value is 1, a line break; 2 leaves a blank line, and any other
// number joins with a space.
QString StudioWindow::captionSeparator() {
    switch (settings.value(QStringLiteral("caption_separator"), 1).toInt()) {
        case 1:
            return QStringLiteral("\n");
        case 2:
            return QStringLiteral("\n\n");
        default:
            return QStringLiteral(" ");
    }
}

// Takes the scene unless the focus is in a text field, where a space is something being typed.
void StudioWindow::spacePressed() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == titleEdit || focus == openaiKeyEdit)) return;
    if (focus && (qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))) return;
    take();
}
