// libFuzzer target over the project reader. Any input must either be
// refused with one of the reader's own messages or give a project that can
// be applied as it is (both sets non-empty, indices inside them, options in
// range); saving that project and reading it back must give the same
// document again.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "scene/layer_revival.h"
#include "scene/project_file.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "project reader fuzz: %s\n", what);
    std::abort();
}

bool knownMessage(const char* message) {
    for (const char* known :
         {"Proyecto inválido", "Versión de proyecto inválida", "Opciones de proyecto inválidas"}) {
        if (std::strcmp(message, known) == 0) return true;
    }
    return false;
}

void checkApplicable(const ProjectData& project) {
    if (project.version < 1 || project.version > 3) fail("version out of range");
    if (project.gain < 0 || project.gain > 200) fail("gain out of range");
    for (int set = 0; set < 2; ++set) {
        if (project.scenes[set].empty()) fail("empty scene set");
        if (project.current[set] < 0 || project.current[set] >= int(project.scenes[set].size()))
            fail("selected scene outside its set");
    }
    if (project.title.size() > projectTitleLimit) fail("title longer than the limit");
    if (!project.title.isEmpty() && project.title.back().isHighSurrogate())
        fail("title ends inside a surrogate pair");
    for (const auto& set : project.scenes) {
        for (const SceneDef& scene : set) {
            for (const Layer& layer : scene.layers) {
                if (layer.image || layer.media) fail("a layer came with a run-time source");
                if (!(layer.opacity >= 0.0 && layer.opacity <= 1.0)) fail("opacity out of range");
                if (layer.size < 8 || layer.size > 400) fail("size out of range");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ProjectData project;
    try {
        project = readProject(bytes);
    } catch (const std::runtime_error& e) {
        if (!knownMessage(e.what())) fail("refused with an unknown message");
        return 0;
    }
    checkApplicable(project);
    if (!reviveLayers(project, LayerOpeners()).isEmpty()) fail("warnings without a failure");

    const QByteArray saved = writeProject(project);
    ProjectData reopened;
    try {
        reopened = readProject(saved);
    } catch (const std::runtime_error&) {
        fail("a saved project was refused");
    }
    if (writeProject(reopened) != saved) fail("save and open changed the project");
    return 0;
}
