// Saving and opening projects from the window. The format and every check
// live in scene/project_file; this applies a project that passed them.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/media.h"
#include "render/canvas.h"
#include "scene/layer_revival.h"
#include "scene/project_file.h"

// Saves or opens depending on the flag; a cancelled dialog returns with nothing changed. Failures
// leave as exceptions, so the caller has to catch them.
void StudioWindow::project(bool save) {
    if (outputsActive()) throw std::runtime_error("Detén salidas antes de abrir/guardar proyecto");
    if (save) {
        const QString path =
            askSaveFile(T("Guardar proyecto"), T("Lumora (*.lumora)"), projectPath);
        if (path.isEmpty()) return;
        ProjectData data;
        data.scenes = scenes;
        data.current = current;
        data.vertical = streamHeight > streamWidth;
        data.band = bandCheck->isChecked();
        data.title = titleEdit->text();
        data.gain = gainSlider->value();
        // Throws on failure, so projectPath moves to the new file only once it has been written.
        saveProjectFile(path, data);
        projectPath = path;
        notify(T("Proyecto guardado/abierto. Programa comienza en negro; claves no se incluyen."));
        return;
    }

    const QString path = askOpenFile(T("Abrir proyecto"), T("Lumora (*.lumora)"));
    if (path.isEmpty()) return;
    // Reads into a local value first: if this throws, the scenes, controls and path of the open
    // project are untouched.
    ProjectData data = readProjectFile(path);

    // Nothing below can refuse the file any more.
    formatCombo->setCurrentIndex(data.vertical ? 1 : 0);
    LayerOpeners openers;
    openers.decodeImage = [](const QString& image) { return decodeImage(image); };
    openers.openMedia = [this](const QString& uri) { return openMedia(uri); };
    // The stream size is read when a Screen layer is opened, which is after the format choice
    // above.
    openers.openScreen = [this] {
        return std::make_shared<Media>(streamWidth, streamHeight, nullptr, std::string(), false,
                                       true);
    };
    // Sources are opened while the old scenes are still in place; the new ones wait in data until
    // the swap below.
    const QStringList warnings = reviveLayers(data, openers);

    for (auto& set : scenes)
        for (SceneDef& sc : set)
            for (Layer& layer : sc.layers) retireMedia(std::move(layer.media));
    // The canvas points into the scenes about to be replaced.
    canvas->scene = nullptr;
    canvas->selected = -1;
    scenes = std::move(data.scenes);
    current = data.current;
    // Program still holds what came from the previous project, so both pictures are reset along
    // with the scenes.
    programStream = {};
    programHall = {};

    refreshSceneList();
    bandCheck->setChecked(data.band);
    titleEdit->setText(data.title);
    gainSlider->setValue(data.gain);
    // Shown after everything is applied: a source that failed to open does not stop the project
    // from opening.
    if (!warnings.isEmpty()) showWarning(T("Abrir proyecto"), warnings.join(QLatin1Char('\n')));
    projectPath = path;
    notify(T("Proyecto guardado/abierto. Programa comienza en negro; claves no se incluyen."));
}
