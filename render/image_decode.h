#pragma once

#include <QString>
#include <memory>

#include "render/frame.h"

namespace lumora {

// Loads a still picture into a new shared RGBA frame. Throws
// std::runtime_error("Imagen inválida o demasiado grande") when the file
// cannot be decoded or is wider or taller than 8192 pixels. GUI thread.
std::shared_ptr<Frame> decodeImage(const QString& path);

}  // namespace lumora
