/*
 * Clamps a level to 0..100 and picks its colour band: 69 gives 0, 70 gives 1, 90 gives 2.
 */
#include "ui/meter_band.h"

namespace lumora {

MeterReading meterReading(int level) {
    if (level < 0) return {0, 0};
    if (level > 100) return {100, 2};
    return {level, level >= 90 ? 2 : level >= 70 ? 1 : 0};
}

QString meterColour(int band) {
    switch (band) {
        case 1:
            return QStringLiteral("#e3b23c");
        case 2:
            return QStringLiteral("#d6453d");
        // An unknown band falls back to green.
        default:
            return QStringLiteral("#29a782");
    }
}

}  // namespace lumora
