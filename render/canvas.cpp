/*
 * Paints the composed picture and edits the scene's layers with mouse and keyboard. A press picks
 * a layer or corner and stores the starting state, moves recompute the rectangle from it, and a
 * release ends the drag. In mode, 0 is idle, 1 moves and 2 resizes. Each edit writes straight into
 * the layer, asks for a repaint and calls onChange. The scene can change between events, so
 * hasSelection() is checked before the selected index is used on it.
 */
#include "render/canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "scene/scene_def.h"

namespace {

const QColor backgroundColour(0x08, 0x0c, 0x14);
const QColor frameColour(0x5a, 0x6e, 0x8c);
const QColor selectionColour(0x65, 0xb0, 0xed);

// Calling an empty std::function throws, so callbacks that were not set are skipped.
void call(const std::function<void()>& callback) {
    if (callback) callback();
}

}  // namespace

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setMinimumSize(240, 135);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Moves without a button pressed set the hover cursor.
    setMouseTracking(true);
    // The arrow keys need the focus, which a click gives.
    setFocusPolicy(Qt::ClickFocus);
}

Canvas::~Canvas() = default;

// Worked out anew on each call, so it follows the widget's size and the aspect.
QRectF Canvas::area() const { return lumora::pictureArea(QSizeF(size()), aspect); }

// The upper bound matters too: layers may have been removed since the index was set.
bool Canvas::hasSelection() const {
    return scene && selected >= 0 && selected < int(scene->layers.size());
}

// An index outside the scene clears the selection. onSelect is called even when nothing changed,
// which is why mousePressEvent compares first.
void Canvas::select(int index) {
    selected = scene && index >= 0 && index < int(scene->layers.size()) ? index : -1;
    update();
    call(onSelect);
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    if (!scene || event->button() != Qt::LeftButton) return;
    const QRectF picture = area();
    const QPointF pos = event->position();

    // Handles come before any layer, so a corner stays grabbable under a
    // layer lying in front of it.
    const int corner =
        hasSelection() ? lumora::handleAt(picture, lumora::layerRect(scene->layers[selected]), pos)
                       : -1;
    if (corner >= 0) {
        mode = 2;
        handle = corner;
    } else {
        const int hit = lumora::layerAt(picture, *scene, pos);
        // A press on empty space drops the selection and starts no drag.
        if (hit < 0) {
            if (selected != -1) select(-1);
            mode = 0;
            return;
        }
        if (hit != selected) select(hit);
        mode = 1;
    }
    // Moves are measured from this point and rectangle, not from the previous move, so small steps
    // do not add up errors.
    pressPos = pos;
    startRect = lumora::layerRect(scene->layers[selected]);
}

// Releasing any button ends the drag.
void Canvas::mouseReleaseEvent(QMouseEvent*) { mode = 0; }

void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!scene) return;
    const int hit = lumora::layerAt(area(), *scene, event->position());
    if (hit < 0) return;
    // The selection comes first, so onOpen finds the clicked layer selected.
    select(hit);
    call(onOpen);
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    if (!scene) return;
    const QRectF picture = area();
    const QPointF pos = event->position();

    // Without a drag only the cursor changes. Handles are tested before layers, as in
    // mousePressEvent, so the cursor shows what a press would do.
    if (mode == 0) {
        if (hasSelection() &&
            lumora::handleAt(picture, lumora::layerRect(scene->layers[selected]), pos) >= 0)
            setCursor(Qt::SizeFDiagCursor);
        else if (lumora::layerAt(picture, *scene, pos) >= 0)
            setCursor(Qt::OpenHandCursor);
        else
            setCursor(Qt::ArrowCursor);
        return;
    }

    // The window may have re-pointed the scene under a drag.
    if (!hasSelection() || picture.width() <= 0 || picture.height() <= 0) return;
    // Offsets are fractions of the picture, independent of the window's size: 96 pixels across a
    // picture 960 wide give 0.1.
    const double dx = (pos.x() - pressPos.x()) / picture.width();
    const double dy = (pos.y() - pressPos.y()) / picture.height();
    Layer& layer = scene->layers[selected];
    if (mode == 1)
        lumora::setLayerRect(layer, lumora::movedRect(startRect, dx, dy));
    else
        lumora::setLayerRect(
            layer, lumora::resizedRect(startRect, handle, dx, dy, lumora::keepsShape(layer.kind)));
    update();
    call(onChange);
}

// Arrow keys move the selected layer by one step, or by the Shift step. Other keys, and all keys
// without a selection, go to QWidget, which by default leaves them for the parent widget.
void Canvas::keyPressEvent(QKeyEvent* event) {
    if (!hasSelection()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double step =
        event->modifiers() & Qt::ShiftModifier ? lumora::nudgeStepShift : lumora::nudgeStep;
    double dx = 0.0, dy = 0.0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -step;
            break;
        case Qt::Key_Right:
            dx = step;
            break;
        case Qt::Key_Up:
            dy = -step;
            break;
        case Qt::Key_Down:
            dy = step;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    Layer& layer = scene->layers[selected];
    // Starts from the current rectangle, not a stored one, so repeated key presses add up.
    lumora::setLayerRect(layer, lumora::movedRect(lumora::layerRect(layer), dx, dy));
    event->accept();
    update();
    call(onChange);
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColour);
    const QRectF picture = area();
    if (!image.isNull()) painter.drawImage(picture, image);

    painter.setPen(QPen(frameColour, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's size, so a 960-wide picture gets
    // a 959-wide rectangle to keep the right edge inside.
    painter.drawRect(QRectF(picture.x(), picture.y(), picture.width() - 1, picture.height() - 1));

    if (!hasSelection()) return;
    // Drawn from the layer's fields, so the outline follows a drag before the
    // next composed picture arrives.
    const lumora::LayerRect rect = lumora::layerRect(scene->layers[selected]);
    const QPen pen(selectionColour, 2);
    painter.setPen(pen);
    painter.drawRect(lumora::screenRect(picture, rect));
    // The filled corner dots mark where handleAt lets a press begin a resize.
    painter.setBrush(selectionColour);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QPointF& corner : lumora::screenCorners(picture, rect))
        painter.drawEllipse(corner, 6.0, 6.0);
}
