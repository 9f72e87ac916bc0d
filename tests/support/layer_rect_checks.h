/*
 * Checks two rectangles field by field and, on a mismatch, fails the calling test with both of
 * them printed.
 */
#pragma once

#include <QString>
#include <QTest>
#include <cmath>

#include "render/canvas_geometry.h"

// Comparing layer rectangles (fractions of the picture) in tests, with a
// readable message on failure.
namespace rectcheck {

inline QString describe(const lumora::LayerRect& r) {
    return QStringLiteral("(x %1, y %2, w %3, h %4)").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
}

// The difference must be strictly below the tolerance: 0.1 + 0.2 matches 0.3, and a NaN matches
// nothing.
inline bool sameRect(const lumora::LayerRect& a, const lumora::LayerRect& b,
                     double tolerance = 1e-9) {
    const auto near = [tolerance](double p, double q) { return std::abs(p - q) < tolerance; };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.w, b.w) && near(a.h, b.h);
}

}  // namespace rectcheck

// A macro because QVERIFY2 must report the caller's line and return from the caller. Copying into
// a_ and e_ evaluates each argument once.
#define COMPARE_RECT(actual, expected)                                         \
    do {                                                                       \
        const lumora::LayerRect a_ = (actual), e_ = (expected);                \
        QVERIFY2(rectcheck::sameRect(a_, e_),                                  \
                 qPrintable(rectcheck::describe(a_) + QStringLiteral(" != ") + \
                            rectcheck::describe(e_)));                         \
    } while (false)
