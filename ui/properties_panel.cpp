// The properties form of the layer selected in Preview, wired to the window.
#include <QListWidget>

#include "app/studio_window.h"
#include "media/media.h"
#include "render/canvas.h"
#include "scene/scene_edit.h"
#include "ui/properties_form.h"

// Creates the properties form inside propsPanel and ties its hooks to the window's methods, so the
// form reaches the selection, decoding, sources and status line through them. propsPanel must
// exist first; buildSceneTab makes it just before calling this. From then on refreshProps hands
// the form the selected layer and the size of the picture being edited.
void StudioWindow::buildPropsForm() {
    propsForm = new PropertiesForm(propsPanel);
    propsForm->currentLayer = [this] { return selectedLayer(); };
    propsForm->decodeImage = [](const QString& path) { return decodeImage(path); };
    propsForm->openMedia = [this](const QString& uri) { return openMedia(uri); };
    propsForm->retireMedia = [this](std::shared_ptr<Media> media) {
        retireMedia(std::move(media));
    };
    propsForm->lookupVerse = [this](const QString& reference) {
        lookupVerse(canvas->selected, reference);
    };
    propsForm->refreshLayerList = [this] { refreshLayerList(); };
    propsForm->layerRenamed = [this](const Layer&) {
        // Only the row text changes; rebuilding the list would take the
        // focus away from the name field.
        const Layer* layer = selectedLayer();
        if (!layerList || !layer) return;
        for (int row = 0; row < layerList->count(); ++row) {
            QListWidgetItem* item = layerList->item(row);
            if (item->data(Qt::UserRole).toInt() == canvas->selected) {
                // setText emits itemChanged, which is connected to layerRowTicked; the block keeps
                // a rename from being handled as a tick.
                const QSignalBlocker block(layerList);
                item->setText(lumora::layerRowText(*layer));
            }
        }
    };
    propsForm->repaintCanvas = [this] { canvas->update(); };
    propsForm->notify = [this](const QString& text) { notify(text); };
    propsForm->showError = [this](const std::exception& e) { showActionError(e); };
}

void StudioWindow::refreshProps() {
    if (!propsForm) return;
    // Mode 1 edits the hall picture, other modes the stream picture.
    const bool hall = editMode == 1;
    propsForm->refresh(selectedLayer(), hall ? hallWidth : streamWidth,
                       hall ? hallHeight : streamHeight);
}
