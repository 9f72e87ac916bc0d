#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "scene/project_data.h"

namespace lumora {
struct Frame;
}
class Media;

// After a project is read its layers only name their sources. Bringing them
// to life (decoding images, opening media and screen captures) is done by
// the window through these openers, one layer at a time in set, scene and
// layer order; a layer whose source fails stays in its scene without a
// picture and gives one warning line. GUI thread only.
struct LayerOpeners {
    std::function<std::shared_ptr<lumora::Frame>(const QString& path)> decodeImage =
        [](const QString&) { return std::shared_ptr<lumora::Frame>(); };
    std::function<std::shared_ptr<Media>(const QString& uri)> openMedia = [](const QString&) {
        return std::shared_ptr<Media>();
    };
    // A screen capture at the stream picture size.
    std::function<std::shared_ptr<Media>()> openScreen = [] { return std::shared_ptr<Media>(); };
};

// The layers that need a source, in the order they are opened: Image with a
// path, Video with a uri, and every Screen. The pointers stay valid while
// the project's scene vectors are not resized.
std::vector<Layer*> layersToRevive(ProjectData& project);

// Opens the source of each layer of layersToRevive. Returns one line per
// failure: the layer's name, ": " and the translated message.
QStringList reviveLayers(ProjectData& project, const LayerOpeners& openers);
