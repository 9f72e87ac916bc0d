/*
 * Collects pointers to the layers that name a source, then opens them one after another through
 * the caller's functions and stores the result in the layer itself. The project is changed in
 * place and only the warning lines are returned.
 */
#include "scene/layer_revival.h"

#include <exception>

#include "app/i18n.h"

std::vector<Layer*> layersToRevive(ProjectData& project) {
    std::vector<Layer*> layers;
    for (std::vector<SceneDef>& set : project.scenes) {
        for (SceneDef& scene : set) {
            for (Layer& layer : scene.layers) {
                const bool needsSource = (layer.kind == Layer::Image && !layer.path.isEmpty()) ||
                                         (layer.kind == Layer::Video && !layer.uri.isEmpty()) ||
                                         layer.kind == Layer::Screen;
                if (needsSource) layers.push_back(&layer);
            }
        }
    }
    return layers;
}

QStringList reviveLayers(ProjectData& project, const LayerOpeners& openers) {
    QStringList warnings;
    for (Layer* layer : layersToRevive(project)) {
        // The try sits inside the loop, so an opener that throws leaves its layer's pointer as it
        // was and the next layer is still opened.
        try {
            if (layer->kind == Layer::Image)
                layer->image = openers.decodeImage(layer->path);
            else if (layer->kind == Layer::Video)
                layer->media = openers.openMedia(layer->uri);
            else
                layer->media = openers.openScreen();
        } catch (const std::exception& e) {
            warnings.append(layer->name + QStringLiteral(": ") + T(e.what()));
        }
    }
    return warnings;
}
