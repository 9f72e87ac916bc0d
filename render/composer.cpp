#include "render/composer.h"

#include <QFont>
#include <QPainter>

#include "app/i18n.h"
#include "render/draw_layer.h"
#include "render/frame.h"
#include "scene/layer.h"

namespace {

const QColor bandColor(12, 48, 88, 235);
const QColor captionShadowColor(0, 0, 0, 200);
// 96 dots per inch.
constexpr int picturesDotsPerMeter = 3780;

QFont overlayFont(int pointSize) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSize(pointSize);
    font.setWeight(QFont::Bold);
    return font;
}

void drawBand(QPainter& painter, const ComposeInputs& in) {
    const QRect rect = bandRect(in.width, in.height);
    painter.fillRect(rect, bandColor);
    painter.setPen(Qt::white);
    painter.setFont(overlayFont(bandPointSize(in.width)));
    painter.drawText(rect.adjusted(24, 8, -24, -8),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     firstChars(in.title, maxBandChars));
}

void drawCaptionBox(QPainter& painter, const ComposeInputs& in) {
    const QRect rect = captionBoxRect(in.width, in.height);
    const QString text = firstChars(in.captionText, maxCaptionBoxChars);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    painter.setFont(overlayFont(captionPointSize(in.height)));
    painter.setPen(captionShadowColor);
    painter.drawText(rect.translated(4, 4), flags, text);
    painter.setPen(Qt::white);
    painter.drawText(rect, flags, text);
}

}  // namespace

QRect bandRect(int width, int height) {
    return QRect(width / 25, height * 78 / 100, width * 23 / 25, height * 15 / 100);
}

int bandPointSize(int width) { return width > 764 ? width / 45 : 16; }

QRect captionBoxRect(int width, int height) {
    return QRect(width / 20, height / 8, width * 18 / 20, height * 3 / 4);
}

int captionPointSize(int height) { return height > 271 ? height / 16 : 16; }

QString firstChars(const QString& text, int n) {
    qsizetype end = 0;
    for (int count = 0; count < n && end < text.size(); ++count)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                       text.at(end + 1).isLowSurrogate()
                   ? 2
                   : 1;
    return end == text.size() ? text : text.left(end);
}

bool fillSubtitleLayers(SceneDef& scene, const ComposeInputs& in) {
    bool found = false;
    for (Layer& layer : scene.layers) {
        if (layer.kind != Layer::Subtitle) continue;
        found = true;
        layer.text = in.subtitlesOn ? in.captionText : QString();
        layer.reference.clear();
        // The newest phrase goes to reference, which the painter draws in
        // full colour under the dimmed earlier ones.
        if (in.subtitlesOn && in.captionLines.size() >= 2 && in.separator != QLatin1String(" ")) {
            layer.text = in.captionLines.mid(0, in.captionLines.size() - 1).join(in.separator);
            layer.reference =
                (in.separator == QLatin1String("\n\n") ? QStringLiteral("\n") : QString()) +
                in.captionLines.last();
        }
        if (in.preview && layer.text.isEmpty())
            layer.text =
                T("Aquí aparecerá la traducción en vivo: se escribe de izquierda a derecha y "
                  "hacia abajo, sin moverse; al llenarse salen las frases de arriba y la nueva "
                  "queda resaltada.");
    }
    return found;
}

QImage paintScene(const SceneDef& filledScene, bool hasSubtitleLayer, const ComposeInputs& in) {
    // Painted in the raster engine's native format, whose blending runs
    // several times faster than into RGBA8888 (3.5 ms against 0.8 ms for a
    // 1080p frame), then turned into RGBA8888 in place. The picture starts
    // opaque and every layer is painted "source over", so it stays opaque and
    // the premultiplied pixels are the plain ones. (Smooth scaling and
    // translucent text round by up to 2 levels differently than in RGBA8888.)
    QImage picture(in.width, in.height, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return QImage();
    // A new image takes the desktop's DPI, which would scale the overlays'
    // point sizes with the operator's monitor. The outputs must look the
    // same everywhere: 96 dpi, so a point is 4/3 of a pixel.
    picture.setDotsPerMeterX(picturesDotsPerMeter);
    picture.setDotsPerMeterY(picturesDotsPerMeter);
    picture.fill(QColor(0, 0, 0, 255));

    QPainter painter(&picture);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    for (const Layer& layer : filledScene.layers) {
        if (!layer.visible || !(layer.opacity > 0)) continue;
        painter.setOpacity(layer.opacity);
        const QRectF rect(layer.x * in.width, layer.y * in.height, layer.w * in.width,
                          layer.h * in.height);
        drawLayer(painter, layer, rect, in.height, in.cameraFrame);
    }
    painter.setOpacity(1.0);
    painter.end();

    const bool drawsBand = !in.hall && (in.band || !in.title.isEmpty());
    const bool drawsCaptionBox =
        in.hall && !hasSubtitleLayer && in.subtitlesOn && !in.captionText.isEmpty();
    if (drawsBand || drawsCaptionBox) {
        QPainter overlay(&picture);
        overlay.setRenderHint(QPainter::TextAntialiasing);
        if (drawsBand) drawBand(overlay, in);
        if (drawsCaptionBox) drawCaptionBox(overlay, in);
    }
    picture.convertTo(QImage::Format_RGBA8888);
    return picture;
}

QImage composeScene(SceneDef scene, const ComposeInputs& in) {
    const bool hasSubtitleLayer = fillSubtitleLayers(scene, in);
    return paintScene(scene, hasSubtitleLayer, in);
}
