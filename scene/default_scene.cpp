/*
 * Builds the first scene of a set by pushing layers from the bottom up, so the hall's colour lies
 * beneath its subtitles.
 */
#include "scene/default_scene.h"

#include "app/i18n.h"

SceneDef defaultScene(int set) {
    SceneDef scene;
    scene.name = T("Escena 1");

    if (set == 0) {
        Layer camera;
        camera.kind = Layer::Camera;
        camera.name = T("Cámara");
        scene.layers.push_back(camera);
        return scene;
    }

    Layer background;
    background.kind = Layer::Color;
    background.name = T("Fondo");
    background.fill = QColor(0x08, 0x18, 0x30);
    scene.layers.push_back(background);

    Layer subtitles;
    subtitles.kind = Layer::Subtitle;
    subtitles.name = T("Subtítulos (IA)");
    // Fractions of the picture: 0.05 + 0.9 leaves 5% free on either side, 0.08 + 0.84 leaves 8%
    // above and below.
    subtitles.x = 0.05;
    subtitles.y = 0.08;
    subtitles.w = 0.9;
    subtitles.h = 0.84;
    subtitles.size = 72;
    subtitles.background = QColor(0, 0, 0, 0);
    subtitles.align = int(Qt::AlignLeft | Qt::AlignTop);
    subtitles.shadow = true;
    scene.layers.push_back(subtitles);
    return scene;
}
