#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>

#include "render/canvas_geometry.h"

struct SceneDef;

// The Preview widget: shows the latest composed Preview picture letterboxed
// and lets the operator select, move, resize and nudge the layers of the
// scene being prepared, writing only their x, y, w and h in place. It never
// composes; the frame loop hands it the picture. GUI thread only.
class Canvas : public QWidget {
    Q_OBJECT

public:
    explicit Canvas(QWidget* parent = nullptr);
    ~Canvas() override;

    // Selects layers[index], or none when the index is out of range or there
    // is no scene; repaints and calls onSelect.
    void select(int index);

    QImage image;
    SceneDef* scene = nullptr;  // not owned; null makes the canvas inert
    int selected = -1;
    int mode = 0;  // 0 idle, 1 moving, 2 resizing
    int handle = -1;
    QPointF pressPos;
    lumora::LayerRect startRect;
    double aspect = 16.0 / 9.0;
    std::function<void()> onChange;
    std::function<void()> onSelect;
    std::function<void()> onOpen;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF area() const;
    bool hasSelection() const;
};
