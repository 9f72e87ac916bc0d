#pragma once

#include <QColor>
#include <QString>
#include <utility>

#include "render/canvas_geometry.h"
#include "scene/layer.h"

// The arithmetic of the properties form: what the position boxes, the
// alignment grid, the opacity slider and "fit to full screen" make of a
// layer's rectangle, and how the form shows a verse reference, an alignment
// and a colour. Pure functions, so the form and the tests run the same code.
// Any thread.
namespace lumora {

// Longest text a layer takes from the form's text editor.
inline constexpr int maxLayerTextChars = 2000;

// The rectangle after the position boxes were edited. `boxes` are the four
// values now in the boxes and `shown` the values they showed for `stored`
// (percent, rounded to the boxes' precision): a box that still shows its
// value keeps the stored fraction exactly, so moving a layer never rounds its
// size. Picture kinds (keepShape) then keep their width/height ratio: W alone
// changed scales h with it, otherwise a changed H scales w.
LayerRect rectFromBoxes(const LayerRect& stored, const LayerRect& shown, const LayerRect& boxes,
                        bool keepShape);

// The layer moved to column (0 left, 1 centre, 2 right) and row (0 top,
// 1 middle, 2 bottom) of the picture; its size is kept.
LayerRect alignedRect(const LayerRect& rect, int column, int row);

// The opacity slider position (0..100) for an opacity; a value stored from
// the slider shows the same position again.
int opacitySliderValue(double opacity);

// Width/height of what the layer shows: the decoded image, or the current
// frame of its own source; 0 when unknown (text kinds, a camera layer).
double layerAspect(const Layer& layer);

// The largest rectangle of the given aspect ratio that fits the picture of
// width × height, centred; the full picture when aspect is not positive.
LayerRect fitToPicture(double aspect, int width, int height);

// A verse layer's reference line split at its first " · ": the reference as
// typed and the name of the Bible it came from (empty when there is none).
std::pair<QString, QString> splitReference(const QString& reference);

// Index in the alignment choice (0 left, 1 centre, 2 right) for the Qt
// alignment flags of a text layer, and the flags each choice stores.
int alignmentChoice(int align);
int alignFromChoice(int choice);

// Style sheet of a colour button showing `colour` (its alpha is not shown).
QString colourButtonStyle(const QColor& colour);

}  // namespace lumora
