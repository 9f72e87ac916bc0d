/*
 * Decodes a picture through Qt and copies its pixels into a tightly packed frame, with the size
 * limit checked both before and after decoding.
 */
#include "render/image_decode.h"

#include <QImage>
#include <QImageReader>
#include <cstring>
#include <stdexcept>

namespace lumora {

std::shared_ptr<Frame> decodeImage(const QString& path) {
    QImageReader reader(path);
    // Refuse oversized pictures before their pixels are allocated.
    const QSize declared = reader.size();
    // An invalid size means the format did not announce one, so the check after read() has to
    // catch those pictures.
    if (declared.isValid() && (declared.width() > 8192 || declared.height() > 8192))
        throw std::runtime_error("Imagen inválida o demasiado grande");
    QImage image = reader.read();
    if (image.isNull() || image.width() > 8192 || image.height() > 8192)
        throw std::runtime_error("Imagen inválida o demasiado grande");
    image = image.convertToFormat(QImage::Format_RGBA8888);
    auto frame = std::make_shared<Frame>(image.width(), image.height());
    // Four bytes per RGBA pixel, so 1920 pixels make 7680 bytes.
    const size_t row = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame->pixels.data() + row * y, image.constScanLine(y), row);
    return frame;
}

}  // namespace lumora
