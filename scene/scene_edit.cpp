/*
 * Small functions without state that compute the placement, texts and selection index the scene
 * panel needs.
 */
#include "scene/scene_edit.h"

#include <QFileInfo>
#include <QUrl>

namespace lumora {

QRectF imageLayerRect(double aspect, int pictureWidth, int pictureHeight) {
    double w = 0.4;
    // On 1920 × 1080 a square image gets h = 0.4 · 1920 / 1080 ≈ 0.71 and stays. At aspect 0.5 h
    // would be 1.42, so it becomes 0.9 and w ≈ 0.25. The aspect and both sizes must be above zero.
    double h = 0.4 * pictureWidth / (pictureHeight * aspect);
    if (h > 0.9) {
        h = 0.9;
        w = aspect * 0.9 * pictureHeight / pictureWidth;
    }
    return {0.55, 0.05, w, h};
}

QString layerRowText(const Layer& layer) {
    const QString sign =
        layer.visible ? QString::fromUtf8("\U0001F441  ") : QString::fromUtf8("\U0001F6AB  ");
    return sign + layer.name + QString::fromUtf8("   ·  ") + Layer::label(layer.kind);
}

int selectionAfterDelete(int index, int remaining) {
    if (index < remaining) return index;
    return remaining > 0 ? remaining - 1 : -1;
}

QString numberedLayerName(Layer::Kind kind, int count) {
    return Layer::label(kind) + QLatin1Char(' ') + QString::number(count + 1);
}

QString fileNamePart(const QString& pathOrUrl) {
    // A plain path has no file scheme, so it falls through to QFileInfo below.
    const QUrl url(pathOrUrl);
    if (url.isLocalFile()) return QFileInfo(url.toLocalFile()).fileName();
    return QFileInfo(pathOrUrl).fileName();
}

}  // namespace lumora
