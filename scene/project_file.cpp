#include "scene/project_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

#include "app/i18n.h"
#include "scene/default_scene.h"

namespace {

[[noreturn]] void invalidFile() { throw std::runtime_error("Proyecto inválido"); }

QJsonArray sceneArray(const std::vector<SceneDef>& scenes) {
    QJsonArray array;
    for (const SceneDef& scene : scenes) array.append(scene.toJson());
    return array;
}

std::vector<SceneDef> readScenes(const QJsonValue& value) {
    const QJsonArray array = value.toArray();
    std::vector<SceneDef> scenes;
    scenes.reserve(size_t(array.size()));
    for (const QJsonValue& element : array)
        scenes.push_back(SceneDef::fromJson(element.toObject()));
    return scenes;
}

// The older single-scene layout: a camera, a still image and a video, each
// present only when the file asks for it.
SceneDef readVersion1Scene(const QJsonObject& root) {
    SceneDef scene;
    scene.name = T("Escena 1");
    const int layout = root.value(QLatin1String("scene")).toInt(0);

    if (layout == 0) {
        Layer camera;
        camera.kind = Layer::Camera;
        camera.name = T("Cámara");
        scene.layers.push_back(camera);
    }

    const QString image = root.value(QLatin1String("image")).toString();
    if (!image.isEmpty()) {
        Layer layer;
        layer.kind = Layer::Image;
        layer.path = image;
        layer.name = QFileInfo(image).fileName();
        if (layout != 2) {
            // A small picture in the top-right corner.
            layer.x = 0.8;
            layer.y = 0.03;
            layer.w = 0.17;
            layer.h = 0.17;
        }
        scene.layers.push_back(layer);
    }

    const QString media = root.value(QLatin1String("media")).toString();
    if (!media.isEmpty()) {
        Layer layer;
        layer.kind = Layer::Video;
        layer.uri = media;
        layer.name = T("Video");
        scene.layers.push_back(layer);
    }
    return scene;
}

QString cutTitle(const QString& title) {
    if (title.size() <= projectTitleLimit) return title;
    qsizetype n = projectTitleLimit;
    if (title.at(n - 1).isHighSurrogate() && title.at(n).isLowSurrogate()) --n;
    return title.left(n);
}

}  // namespace

QByteArray writeProject(const ProjectData& project) {
    QJsonObject root;
    root.insert(QLatin1String("version"), 3);
    root.insert(QLatin1String("vertical"), project.vertical);
    root.insert(QLatin1String("current"), project.current[0]);
    root.insert(QLatin1String("currentHall"), project.current[1]);
    root.insert(QLatin1String("scenes"), sceneArray(project.scenes[0]));
    root.insert(QLatin1String("hall"), sceneArray(project.scenes[1]));
    root.insert(QLatin1String("band"), project.band);
    root.insert(QLatin1String("title"), project.title);
    root.insert(QLatin1String("gain"), project.gain);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void saveProjectFile(const QString& path, const ProjectData& project) {
    const QByteArray bytes = writeProject(project);
    QSaveFile file(path);
    // The explicit flush matters: commit() does not notice that writing out
    // its buffer failed (QTBUG-75077) and would rename a cut file into place.
    // On any failure the temporary is dropped and the old file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit())
        throw std::runtime_error("No se pudo guardar proyecto");
}

ProjectData readProject(const QByteArray& bytes) {
    if (bytes.size() > projectSizeLimit) invalidFile();

    // Anything but a top-level object reads as an empty one and so fails
    // on the version below, not as a parse error of its own.
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();

    ProjectData project;
    project.version = root.value(QLatin1String("version")).toInt(0);
    if (project.version < 1 || project.version > 3)
        throw std::runtime_error("Versión de proyecto inválida");
    project.gain = root.value(QLatin1String("gain")).toInt(-1);
    if (project.gain < 0 || project.gain > 200)
        throw std::runtime_error("Opciones de proyecto inválidas");

    project.vertical = root.value(QLatin1String("vertical")).toBool(false);
    if (project.version == 1) {
        project.scenes[0].push_back(readVersion1Scene(root));
    } else {
        project.scenes[0] = readScenes(root.value(QLatin1String("scenes")));
        project.scenes[1] = readScenes(root.value(QLatin1String("hall")));
    }
    for (int set = 0; set < 2; ++set) {
        if (project.scenes[set].empty()) project.scenes[set].push_back(defaultScene(set));
    }

    const QLatin1String currentKeys[2] = {QLatin1String("current"), QLatin1String("currentHall")};
    for (int set = 0; set < 2; ++set) {
        const int last = int(project.scenes[set].size()) - 1;
        project.current[set] = std::clamp(root.value(currentKeys[set]).toInt(0), 0, last);
    }

    project.band = root.value(QLatin1String("band")).toBool(false);
    project.title = cutTitle(root.value(QLatin1String("title")).toString());
    return project;
}

ProjectData readProjectFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > projectSizeLimit) invalidFile();
    // One byte past the limit, in case the size changed or was not known.
    const QByteArray bytes = file.read(projectSizeLimit + 1);
    if (file.error() != QFileDevice::NoError) invalidFile();
    return readProject(bytes);
}
