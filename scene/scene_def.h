#pragma once

#include <QJsonObject>
#include <QString>
#include <vector>

#include "scene/layer.h"

// A named stack of layers, index 0 furthest back. The window keeps one
// vector of these per picture (stream, hall screens). GUI thread only.
struct SceneDef {
    QString name;
    std::vector<Layer> layers;

    // Reads "name" and "layers"; a missing or non-array "layers" gives none.
    static SceneDef fromJson(const QJsonObject& object);
    // {"name", "layers"}, layers back to front.
    QJsonObject toJson() const;
};
