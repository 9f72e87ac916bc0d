#pragma once

#include <QRectF>

class QPainter;
struct Layer;
namespace lumora {
struct Frame;
}

// Paints one layer into its rectangle of the picture being composed. The
// caller has set the layer's opacity, smooth pixmap transformation and text
// antialiasing on the painter and skips hidden layers; the font and pen are
// left changed. Source pixels are painted in place, never copied. GUI thread.
void drawLayer(QPainter& painter, const Layer& layer, const QRectF& rect, int pictureHeight,
               const lumora::Frame* cameraFrame);

// Text sizes are given for a picture 1080 pixels high. The font's pixel size
// on a picture pictureHeight high, at least 4.
int textPixelSize(int size, int pictureHeight);
// Offset of the dark outline copies: about 1/18 of the font size, at least 2.
int outlineOffset(int size, int pictureHeight);
