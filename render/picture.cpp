/*
 * Paints the current image centred on black and turns the close, key and double-click events into
 * hide(), so they all end in hideEvent and its onHide callback.
 */
#include "render/picture.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

Picture::Picture(QWidget* parent) : QWidget(parent) {
    setMinimumSize(240, 135);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

Picture::~Picture() = default;

void Picture::mouseDoubleClickEvent(QMouseEvent*) {
    if (isFullScreen()) hide();
}

void Picture::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F || event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Picture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (image.isNull()) return;
    // A 1920×1080 image in an 800×600 widget becomes 800×450, with bars of 75 pixels above and
    // below.
    const QSize target = image.size().scaled(size(), Qt::KeepAspectRatio);
    const int x = (width() - target.width()) / 2;
    const int y = (height() - target.height()) / 2;
    painter.drawImage(QRect(QPoint(x, y), target), image);
}

void Picture::closeEvent(QCloseEvent* event) {
    // The object lives as long as the main window; closing only hides it.
    hide();
    // Ignoring the event keeps Qt from going on with the close.
    event->ignore();
}

void Picture::hideEvent(QHideEvent*) {
    if (onHide) onHide();
}
