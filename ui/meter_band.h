#pragma once

#include <QString>

namespace lumora {

// What a level meter shows for a level: the bar value (0..100) and its
// colour band (0 green, 1 amber, 2 red).
struct MeterReading {
    int value = 0;
    int band = 0;
};

MeterReading meterReading(int level);

// Chunk colour of a band.
QString meterColour(int band);

}  // namespace lumora
