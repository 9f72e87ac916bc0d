/*
 * Maps layer rectangles between picture fractions and widget pixels, hit-tests them and works out
 * the rectangle a drag produces. handleAt and layerAt both measure against screenRect, so every
 * hit agrees with that one mapping. movedRect and resizedRect keep nothing between calls: each
 * takes a start rectangle and an offset in fractions, and a change of either kind ends in
 * clampedPosition.
 */
#include "render/canvas_geometry.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

#include "scene/scene_def.h"

namespace lumora {

LayerRect layerRect(const Layer& layer) { return {layer.x, layer.y, layer.w, layer.h}; }

void setLayerRect(Layer& layer, const LayerRect& rect) {
    layer.x = rect.x;
    layer.y = rect.y;
    layer.w = rect.w;
    layer.h = rect.h;
}

QRectF pictureArea(const QSizeF& widget, double aspect) {
    // Only the ratio of the 1.0 high size matters: 16:9 in an 800 by 600 widget gives 800 by 450,
    // placed at y 75.
    const QSizeF size = QSizeF(aspect, 1.0).scaled(widget, Qt::KeepAspectRatio);
    return QRectF((widget.width() - size.width()) * 0.5, (widget.height() - size.height()) * 0.5,
                  size.width(), size.height());
}

QRectF screenRect(const QRectF& area, const LayerRect& rect) {
    return QRectF(area.x() + rect.x * area.width(), area.y() + rect.y * area.height(),
                  rect.w * area.width(), rect.h * area.height());
}

std::array<QPointF, 4> screenCorners(const QRectF& area, const LayerRect& rect) {
    const QRectF r = screenRect(area, rect);
    return {r.topLeft(), QPointF(r.x() + r.width(), r.y()),
            QPointF(r.x() + r.width(), r.y() + r.height()), QPointF(r.x(), r.y() + r.height())};
}

int handleAt(const QRectF& area, const LayerRect& rect, const QPointF& pos) {
    const std::array<QPointF, 4> corners = screenCorners(area, rect);
    for (int i = 0; i < 4; ++i) {
        // The reach is a circle and includes its edge. Where the corners of a small layer lie
        // close together, the lowest index wins.
        if (QLineF(corners[i], pos).length() <= handleReachPx) return i;
    }
    return -1;
}

int layerAt(const QRectF& area, const SceneDef& scene, const QPointF& pos) {
    // Later layers are painted over earlier ones, so the search runs from the back of the list.
    for (int i = int(scene.layers.size()) - 1; i >= 0; --i) {
        const Layer& layer = scene.layers[i];
        if (layer.visible && screenRect(area, layerRect(layer)).contains(pos)) return i;
    }
    return -1;
}

LayerRect clampedPosition(const LayerRect& rect) {
    LayerRect r = rect;
    // A width of 0.3 lets x fall to -0.25, which leaves 0.05 on the picture.
    r.x = std::min(0.95, std::max(0.05 - r.w, r.x));
    r.y = std::min(0.95, std::max(0.05 - r.h, r.y));
    return r;
}

LayerRect movedRect(const LayerRect& start, double dx, double dy) {
    return clampedPosition({start.x + dx, start.y + dy, start.w, start.h});
}

bool keepsShape(Layer::Kind kind) {
    return kind == Layer::Camera || kind == Layer::Image || kind == Layer::Video ||
           kind == Layer::Screen;
}

LayerRect resizedRect(const LayerRect& start, int handle, double dx, double dy, bool keepShape) {
    if (handle < 0 || handle > 3) return start;
    const double left = start.x, top = start.y;
    const double right = start.x + start.w, bottom = start.y + start.h;
    const std::array<QPointF, 4> corners = {QPointF(left, top), QPointF(right, top),
                                            QPointF(right, bottom), QPointF(left, bottom)};
    // Corners run clockwise, so two steps on is the opposite one: handle 3, bottom-left, holds
    // corner 1, top-right.
    const QPointF anchor = corners[(handle + 2) % 4];
    const QPointF corner = corners[handle] + QPointF(dx, dy);

    double w = std::abs(corner.x() - anchor.x());
    double h = std::abs(corner.y() - anchor.y());
    // A zero start width would make the ratio 0 and the height infinite.
    if (keepShape && start.h > 0.0 && start.w > 0.0) {
        // The axis that asks for the larger size wins. From 0.4 by 0.2 (ratio 2), a drag to 0.5 by
        // 0.2 gives t = 0.25, so the height grows to 0.25.
        const double ratio = start.w / start.h;
        const double t = w / ratio;
        if (t > h)
            h = t;
        else
            w = ratio * h;
    }
    // Raised before the position is derived, so the anchor corner also holds at the minimum size.
    w = std::max(w, minLayerSize);
    h = std::max(h, minLayerSize);

    LayerRect r;
    r.w = w;
    r.h = h;
    r.x = anchor.x() > corner.x() ? anchor.x() - w : anchor.x();
    r.y = anchor.y() > corner.y() ? anchor.y() - h : anchor.y();
    return clampedPosition(r);
}

}  // namespace lumora
