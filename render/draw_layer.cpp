/*
 * Paints a layer according to its kind. Pictures are scaled into the rectangle once hasPicture
 * accepts their pixels, a Color layer is a plain fill, and the three text kinds share
 * drawTextLayer, which hands each block to drawTextBlock for outline and text. An image, video or
 * screen without usable pixels gets a dark placeholder, while a camera without them paints
 * nothing. Text size and outline follow the picture height, so text keeps its proportions from one
 * output size to another.
 */
#include "render/draw_layer.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "media/media.h"
#include "render/frame.h"
#include "scene/layer.h"

namespace {

const QColor placeholderColor(0, 0, 0, 200);
const QColor outlineColor(0, 0, 0, 200);

// drawPicture wraps the vector's bytes without a check of its own, so a buffer shorter than width
// * height * 4 has to be refused here or the draw would read past its end.
bool hasPicture(const lumora::Frame* frame) {
    return frame && frame->width > 0 && frame->height > 0 &&
           frame->pixels.size() >= size_t(frame->width) * size_t(frame->height) * 4;
}

// Fits (cover false) or fills and crops (cover true) the frame into rect.
void drawPicture(QPainter& painter, const lumora::Frame& frame, const QRectF& rect, bool cover) {
    // The image only borrows the frame's bytes for the one draw call below.
    const QImage picture(frame.pixels.data(), frame.width, frame.height, frame.width * 4,
                         QImage::Format_RGBA8888);
    const QSizeF source(frame.width, frame.height);
    if (!cover) {
        // Fitting a 1920x1080 frame into a 400x400 rect gives 400x225, placed 87.5 below the top;
        // the bars are left unpainted.
        const QSizeF fitted = source.scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.x() + (rect.width() - fitted.width()) * 0.5,
                            rect.y() + (rect.height() - fitted.height()) * 0.5, fitted.width(),
                            fitted.height());
        painter.drawImage(target, picture);
        return;
    }
    // Here the scaling runs the other way: the crop is the largest part of the source with the
    // proportions of rect. For a 400x400 rect, a 1920x1080 frame gives 1080x1080 taken from x 420.
    const QSizeF crop = rect.size().scaled(source, Qt::KeepAspectRatio);
    const QRectF from((source.width() - crop.width()) * 0.5,
                      (source.height() - crop.height()) * 0.5, crop.width(), crop.height());
    painter.drawImage(rect, picture, from);
}

void drawPictureOrPlaceholder(QPainter& painter, const lumora::Frame* frame, const QRectF& rect,
                              bool cover) {
    if (hasPicture(frame))
        drawPicture(painter, *frame, rect, cover);
    else
        painter.fillRect(rect, placeholderColor);
}

void drawTextBlock(QPainter& painter, const Layer& layer, int pictureHeight, const QRectF& rect,
                   int flags, const QString& text, const QColor& color) {
    flags |= Qt::TextWordWrap;
    if (layer.shadow) {
        // The copies go down before the text so that they stay behind it. With d = 4 they sit 4
        // pixels away on each diagonal, and one more sits 6 pixels below.
        const int d = outlineOffset(layer.size, pictureHeight);
        painter.setPen(outlineColor);
        const QPointF offsets[] = {{qreal(d), qreal(d)},
                                   {qreal(-d), qreal(d)},
                                   {qreal(d), qreal(-d)},
                                   {qreal(-d), qreal(-d)},
                                   {0.0, 1.5 * d}};
        for (const QPointF& offset : offsets)
            painter.drawText(rect.translated(offset), flags, text);
    }
    painter.setPen(color);
    painter.drawText(rect, flags, text);
}

void drawTextLayer(QPainter& painter, const Layer& layer, const QRectF& rect, int pictureHeight) {
    const bool subtitle = layer.kind == Layer::Subtitle;
    // Returning before the fill keeps an empty caption from leaving its background box on the
    // picture; Text and Verse layers still paint theirs.
    if (subtitle && layer.text.trimmed().isEmpty()) return;

    QFont font(layer.font);
    font.setPixelSize(textPixelSize(layer.size, pictureHeight));
    font.setWeight(layer.bold ? QFont::Bold : QFont::Normal);
    painter.setFont(font);

    if (layer.background.alpha() > 0) painter.fillRect(rect, layer.background);

    // In a verse the reference is a last line of the same block. In a subtitle it holds the newest
    // phrase, which is drawn separately below.
    const QString text = layer.kind == Layer::Verse && !layer.reference.isEmpty()
                             ? layer.text + QLatin1Char('\n') + layer.reference
                             : layer.text;
    const QRectF inner = rect.adjusted(12, 8, -12, -8);
    int flags = layer.align;
    // Captions grow downwards from the top however the box is aligned.
    if (subtitle) flags = (flags & Qt::AlignHorizontal_Mask) | Qt::AlignTop;

    if (!subtitle || layer.reference.isEmpty()) {
        drawTextBlock(painter, layer, pictureHeight, inner, flags, text, layer.color);
        return;
    }

    // Earlier caption lines dimmed, the newest one in full colour below them.
    QColor dim = layer.color;
    // Scales the colour's own alpha, so a caption colour that is already translucent becomes
    // fainter still.
    dim.setAlphaF(dim.alphaF() * 0.55f);
    qreal earlierHeight = 0;
    // Measured with the same font, width and flags as the draw below, so the lines wrap alike and
    // the newest phrase starts right under the last earlier line.
    if (!layer.text.isEmpty())
        earlierHeight = painter
                            .boundingRect(QRectF(inner.x(), inner.y(), inner.width(), 100000),
                                          flags | Qt::TextWordWrap, layer.text)
                            .height();
    drawTextBlock(painter, layer, pictureHeight, inner, flags, layer.text, dim);
    // When fillSubtitleLayers puts a newline at the start of reference, it shows as the blank line
    // between the two blocks.
    const QRectF newest(inner.x(), inner.y() + earlierHeight, inner.width(),
                        inner.height() - earlierHeight);
    drawTextBlock(painter, layer, pictureHeight, newest, flags, layer.reference, layer.color);
}

}  // namespace

int textPixelSize(int size, int pictureHeight) {
    // Size 48 on a picture 720 high gives 32. The 64-bit product cannot overflow before the
    // division.
    return std::max(4, int(qint64(size) * pictureHeight / 1080));
}

int outlineOffset(int size, int pictureHeight) {
    // 19440 is 18 * 1080, so size 72 on a 1080 high picture gives 4.
    return std::max(2, int(qint64(size) * pictureHeight / 19440));
}

void drawLayer(QPainter& painter, const Layer& layer, const QRectF& rect, int pictureHeight,
               const lumora::Frame* cameraFrame) {
    switch (layer.kind) {
        case Layer::Camera:
            // No camera open: the layers behind show through.
            if (hasPicture(cameraFrame)) drawPicture(painter, *cameraFrame, rect, layer.cover);
            return;
        case Layer::Image:
            drawPictureOrPlaceholder(painter, layer.image.get(), rect, layer.cover);
            return;
        case Layer::Video:
        case Layer::Screen:
            // Missing media becomes a null frame, which hasPicture turns down.
            drawPictureOrPlaceholder(painter, layer.media ? &layer.media->frame : nullptr, rect,
                                     layer.cover);
            return;
        case Layer::Color:
            painter.fillRect(rect, layer.fill);
            return;
        case Layer::Text:
        case Layer::Verse:
        case Layer::Subtitle:
            drawTextLayer(painter, layer, rect, pictureHeight);
            return;
    }
    // Each case returns, so only a kind that has no case gets here.
    painter.fillRect(rect, placeholderColor);
}
