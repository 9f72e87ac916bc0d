#pragma once

#include <QImage>

#include "render/composer.h"
#include "scene/scene_def.h"

// Keeps the last picture composed for one of the loop's pictures (Preview,
// stream Program, hall Program) and hands it out again while nothing it
// depends on has changed, so a static scene is painted once rather than 30
// times a second. The picture is the one composeScene would paint.
//
// Unchanged means: the same inputs (size, kind of picture, title, band,
// caption switch and text, camera frame pointer); the same layers after the
// captions were written into the subtitle layers, every field by value and
// the shared image and media by identity (the Preview placeholder is one of
// those texts, so a change of language counts too); and no live layer: a
// visible camera layer while a camera frame is given, or a visible video or
// screen layer with a media. Live sources change their pixels in place, so
// such a scene is painted every time. Decoded images are never changed in
// place, so the same image pointer means the same pixels.
// GUI thread, one instance per picture.
class PictureCache {
public:
    QImage compose(SceneDef scene, const ComposeInputs& in);
    // Forgets the stored picture; the next compose paints.
    void clear();
    // Whether the last compose handed out the stored picture.
    bool reused() const { return lastReused; }

private:
    bool valid = false;
    bool lastReused = false;
    SceneDef filled;
    ComposeInputs inputs;
    QImage picture;
};

// A layer composeScene paints whose pixels may change without any field of
// the layer changing.
bool isLiveLayer(const Layer& layer, const lumora::Frame* cameraFrame);
// Field-by-field equality; image and media compare by identity.
bool sameLayer(const Layer& a, const Layer& b);
