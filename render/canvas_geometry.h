#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>

#include "scene/layer.h"

struct SceneDef;

// The arithmetic behind the Preview canvas: where the picture sits in the
// widget, where a layer and its corner handles sit on screen, what the
// pointer hits, and how a move, a nudge or a corner drag changes a layer's
// rectangle. Pure functions without state, so the widget and the tests call
// the same code. Any thread.
namespace lumora {

// A layer's rectangle in fractions of the picture.
struct LayerRect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;

    bool operator==(const LayerRect&) const = default;
};

// Distance in widget pixels within which a press grabs a corner handle.
inline constexpr double handleReachPx = 10.0;
// Smallest width and height a corner drag leaves.
inline constexpr double minLayerSize = 0.03;
// Arrow key steps in fractions of the picture: plain and with Shift.
inline constexpr double nudgeStep = 0.005;
inline constexpr double nudgeStepShift = 0.05;

LayerRect layerRect(const Layer& layer);
void setLayerRect(Layer& layer, const LayerRect& rect);

// The largest rectangle of the given width/height ratio that fits in the
// widget, centred.
QRectF pictureArea(const QSizeF& widget, double aspect);
// A layer's rectangle in widget pixels.
QRectF screenRect(const QRectF& area, const LayerRect& rect);
// Its corners in handle order: top-left, top-right, bottom-right, bottom-left.
std::array<QPointF, 4> screenCorners(const QRectF& area, const LayerRect& rect);
// The first corner within handleReachPx of pos, or -1.
int handleAt(const QRectF& area, const LayerRect& rect, const QPointF& pos);
// The frontmost visible layer whose rectangle contains pos, or -1.
int layerAt(const QRectF& area, const SceneDef& scene, const QPointF& pos);

// Keeps at least 5 % of the width and height on the picture and the top-left
// corner at most at 95 %.
LayerRect clampedPosition(const LayerRect& rect);
// start shifted by (dx, dy) fractions, then clamped; also used by the arrow keys.
LayerRect movedRect(const LayerRect& start, double dx, double dy);
// Picture kinds keep their shape while a corner is dragged.
bool keepsShape(Layer::Kind kind);
// start with corner `handle` dragged by (dx, dy) fractions and the opposite
// corner held; dragging past that corner flips the rectangle. An invalid
// handle leaves start as it is.
LayerRect resizedRect(const LayerRect& start, int handle, double dx, double dy, bool keepShape);

}  // namespace lumora
