#pragma once

#include "scene/scene_def.h"

// The starting scene of a scene set: set 0 (stream) gets one full-picture
// camera layer; any other set (hall screens) gets a dark background with the
// subtitle box over it. Names are translated when the scene is made.
SceneDef defaultScene(int set);
