#pragma once

// Small helpers shared by the composition and cache tests: frames of one
// colour and pixel checks on painted pictures.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdlib>

#include "render/frame.h"

namespace checks {

inline lumora::Frame uniformFrame(int width, int height, QColor colour) {
    lumora::Frame frame(width, height);
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        frame.pixels[i] = uint8_t(colour.red());
        frame.pixels[i + 1] = uint8_t(colour.green());
        frame.pixels[i + 2] = uint8_t(colour.blue());
        frame.pixels[i + 3] = 255;
    }
    return frame;
}

inline QString describe(QColor c) {
    return QStringLiteral("(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

inline bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Empty when every pixel of area is within tolerance of expected, else the
// first difference.
inline QString mismatch(const QImage& image, const QRect& area, QColor expected,
                        int tolerance = 0) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor got = image.pixelColor(x, y);
            if (!near(got, expected, tolerance))
                return QStringLiteral("pixel (%1,%2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(describe(got), describe(expected));
        }
    return {};
}

// Pixels of area brighter than 200 in every channel: drawn white text.
inline int whitePixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++count;
        }
    return count;
}

// The band colour (12, 48, 88) at alpha 235 over black.
inline QColor bandOverBlack() { return QColor(12 * 235 / 255, 48 * 235 / 255, 88 * 235 / 255); }

}  // namespace checks
