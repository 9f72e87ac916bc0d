#pragma once

#include <QString>
#include <array>
#include <vector>

#include "scene/scene_def.h"

// What a project file carries, without any window: both scene sets with
// their selected scenes, the picture orientation, the lower-band title and
// its switch, and the input gain. The window fills one to save and applies
// one after a successful read. GUI thread only.
struct ProjectData {
    // The version the file was read as (1, 2 or 3); writing always gives 3.
    int version = 3;
    // Index 0 the stream scenes, 1 the hall-screen scenes, in selector order.
    std::array<std::vector<SceneDef>, 2> scenes;
    std::array<int, 2> current{0, 0};
    // The stream picture is taller than wide.
    bool vertical = false;
    bool band = false;
    QString title;
    // Input gain slider position, 0..200 percent.
    int gain = 100;
};
