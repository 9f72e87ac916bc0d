/*
 * Turns a scene into JSON and back, leaving the keys of a layer to Layer and keeping the array
 * order as the stacking order.
 */
#include "scene/scene_def.h"

#include <QJsonArray>
#include <QJsonValue>

SceneDef SceneDef::fromJson(const QJsonObject& object) {
    SceneDef scene;
    scene.name = object.value(QLatin1String("name")).toString();
    const QJsonArray layers = object.value(QLatin1String("layers")).toArray();
    scene.layers.reserve(size_t(layers.size()));
    // An element that is not an object becomes an empty one and still yields a default layer.
    for (const QJsonValue& value : layers)
        scene.layers.push_back(Layer::fromJson(value.toObject()));
    return scene;
}

QJsonObject SceneDef::toJson() const {
    QJsonArray array;
    for (const Layer& layer : layers) array.append(layer.toJson());
    QJsonObject o;
    o.insert(QLatin1String("name"), name);
    o.insert(QLatin1String("layers"), array);
    return o;
}
