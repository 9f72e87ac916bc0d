#pragma once

#include <QRectF>
#include <QString>

#include "scene/layer.h"

// Rules of the scene panel that need no widgets: where a new image layer
// goes, how a layer reads in the layer list, and where the selection lands
// after an edit. GUI thread.
namespace lumora {

// Rectangle of a new image layer of aspect `aspect` (width ÷ height) on a
// W × H picture: 40 % of the picture width at the image's own shape, no
// taller than 90 %, in the top-right area.
QRectF imageLayerRect(double aspect, int pictureWidth, int pictureHeight);

// "👁  name   ·  Kind" for a shown layer, "🚫  …" for a hidden one.
QString layerRowText(const Layer& layer);

// The selection after deleting the layer at `index` from a stack that now
// has `remaining` layers: the same index when a layer now occupies it, else
// the new frontmost layer, else none (−1).
int selectionAfterDelete(int index, int remaining);

// Name of a layer added to a stack of `count` layers: its kind label and
// its position, counting from 1.
QString numberedLayerName(Layer::Kind kind, int count);

// The file-name part of a path or a local-file URL.
QString fileNamePart(const QString& pathOrUrl);

}  // namespace lumora
