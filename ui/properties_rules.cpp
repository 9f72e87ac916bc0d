/*
 * Converts between a layer's stored fractions and what the form's widgets show, and works out
 * rectangles for aligning and fitting. The functions keep no state: the form passes in the stored
 * values and writes the result back itself.
 */
#include "ui/properties_rules.h"

#include <cmath>

#include "media/media.h"
#include "render/frame.h"

namespace lumora {
namespace {

// Below this a change of a fraction is taken as no change.
constexpr double changeEpsilon = 0.000001;

// The exact comparison is intended: if a box shows 33.33 for a stored 1/3 and is left alone, 1/3
// comes back, not 0.3333.
double fromBox(double storedFraction, double shownPercent, double boxPercent) {
    return boxPercent == shownPercent ? storedFraction : boxPercent / 100.0;
}

}  // namespace

LayerRect rectFromBoxes(const LayerRect& stored, const LayerRect& shown, const LayerRect& boxes,
                        bool keepShape) {
    LayerRect next{fromBox(stored.x, shown.x, boxes.x), fromBox(stored.y, shown.y, boxes.y),
                   fromBox(stored.w, shown.w, boxes.w), fromBox(stored.h, shown.h, boxes.h)};
    if (!keepShape) return next;
    const bool wChanged = std::abs(next.w - stored.w) > changeEpsilon;
    const bool hChanged = std::abs(next.h - stored.h) > changeEpsilon;
    // Stored 0.4 by 0.2 with W set to 50 gives h = 0.2 * 0.5 / 0.4 = 0.25. When both boxes
    // changed, H decides and w is recomputed. A stored side of zero is never divided by.
    if (wChanged && !hChanged && stored.w > 0)
        next.h = stored.h * next.w / stored.w;
    else if (hChanged && stored.h > 0)
        next.w = stored.w * next.h / stored.h;
    return next;
}

LayerRect alignedRect(const LayerRect& rect, int column, int row) {
    // A size of 0.4 starts at 0, 0.3 or 0.6. A size above 1 gets a negative start: 1.2 centred
    // begins at -0.1.
    auto place = [](int slot, double size) {
        if (slot <= 0) return 0.0;
        if (slot == 1) return (1.0 - size) * 0.5;
        return 1.0 - size;
    };
    return {place(column, rect.w), place(row, rect.h), rect.w, rect.h};
}

int opacitySliderValue(double opacity) {
    // 0.29 * 100 is 28.999...; the small margin keeps a value stored from the
    // slider on the same position, while 0.557 still shows 55.
    const double position = std::floor(opacity * 100.0 + 1e-9);
    // Written as a negated test so that NaN also ends here and never reaches the cast to int.
    if (!(position > 0.0)) return 0;
    return position >= 100.0 ? 100 : static_cast<int>(position);
}

double layerAspect(const Layer& layer) {
    if (layer.kind == Layer::Image) {
        if (layer.image && layer.image->height >= 1)
            return double(layer.image->width) / layer.image->height;
        return 0.0;
    }
    if (layer.kind == Layer::Camera || layer.kind == Layer::Video || layer.kind == Layer::Screen) {
        if (layer.media && layer.media->frame.height >= 1)
            return double(layer.media->frame.width) / layer.media->frame.height;
    }
    return 0.0;
}

LayerRect fitToPicture(double aspect, int width, int height) {
    if (!(aspect > 0.0) || width <= 0 || height <= 0) return {0.0, 0.0, 1.0, 1.0};
    // r is the picture's aspect divided by the layer's. A 4:3 layer in 1920 by 1080 gives r =
    // 1.333, so w = 0.75 and x = 0.125.
    const double r = double(width) / (double(height) * aspect);
    if (r > 1.0) {
        const double w = 1.0 / r;
        return {(1.0 - w) * 0.5, 0.0, w, 1.0};
    }
    return {0.0, (1.0 - r) * 0.5, 1.0, r};
}

std::pair<QString, QString> splitReference(const QString& reference) {
    static const QString separator = QString::fromUtf8(" · ");
    const qsizetype at = reference.indexOf(separator);
    if (at < 0) return {reference, QString()};
    return {reference.left(at), reference.mid(at + separator.size())};
}

int alignmentChoice(int align) {
    // Flags with neither left nor right, such as plain vertical centring, count as centre.
    if (align & Qt::AlignLeft) return 0;
    if (align & Qt::AlignRight) return 2;
    return 1;
}

int alignFromChoice(int choice) {
    if (choice == 0) return Qt::AlignLeft | Qt::AlignVCenter;
    if (choice == 2) return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignCenter;
}

QString colourButtonStyle(const QColor& colour) {
    return QStringLiteral("QPushButton{background:%1;border:1px solid #88a;}")
        .arg(colour.name(QColor::HexRgb));
}

}  // namespace lumora
