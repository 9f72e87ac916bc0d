#include "render/picture_cache.h"

#include "scene/layer.h"

namespace {

bool sameInputs(const ComposeInputs& a, const ComposeInputs& b) {
    // Caption lines and separator only reach the picture through the
    // subtitle layers, which are compared after filling.
    return a.width == b.width && a.height == b.height && a.hall == b.hall &&
           a.preview == b.preview && a.band == b.band && a.title == b.title &&
           a.cameraFrame == b.cameraFrame && a.subtitlesOn == b.subtitlesOn &&
           a.captionText == b.captionText;
}

bool sameScene(const SceneDef& a, const SceneDef& b) {
    if (a.layers.size() != b.layers.size()) return false;
    for (size_t i = 0; i < a.layers.size(); ++i)
        if (!sameLayer(a.layers[i], b.layers[i])) return false;
    return true;
}

}  // namespace

bool isLiveLayer(const Layer& layer, const lumora::Frame* cameraFrame) {
    if (!layer.visible || !(layer.opacity > 0)) return false;
    switch (layer.kind) {
        case Layer::Camera:
            return cameraFrame != nullptr;
        case Layer::Video:
        case Layer::Screen:
            return layer.media != nullptr;
        default:
            return false;
    }
}

// Every field of Layer takes part: a field added to Layer belongs here too,
// or an edit of it would not show until something else changes.
bool sameLayer(const Layer& a, const Layer& b) {
    return a.kind == b.kind && a.name == b.name && a.visible == b.visible &&
           a.opacity == b.opacity && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h &&
           a.path == b.path && a.image == b.image && a.text == b.text &&
           a.reference == b.reference && a.font == b.font && a.size == b.size && a.bold == b.bold &&
           a.color == b.color && a.background == b.background && a.align == b.align &&
           a.shadow == b.shadow && a.uri == b.uri && a.media == b.media && a.sound == b.sound &&
           a.cover == b.cover && a.fill == b.fill;
}

QImage PictureCache::compose(SceneDef scene, const ComposeInputs& in) {
    const bool hasSubtitleLayer = fillSubtitleLayers(scene, in);
    bool live = false;
    for (const Layer& layer : scene.layers) live = live || isLiveLayer(layer, in.cameraFrame);

    lastReused = valid && !live && sameInputs(in, inputs) && sameScene(scene, filled);
    if (lastReused) return picture;

    QImage painted = paintScene(scene, hasSubtitleLayer, in);
    valid = !live;
    if (valid) {
        filled = std::move(scene);
        inputs = in;
        picture = painted;
    } else {
        // Nothing to keep: a live scene is painted anew every time.
        filled = SceneDef();
        picture = QImage();
    }
    return painted;
}

void PictureCache::clear() {
    valid = false;
    lastReused = false;
    filled = SceneDef();
    picture = QImage();
}
