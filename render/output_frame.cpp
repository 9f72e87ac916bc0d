/*
 * Copies a composed picture into a frame buffer and turns the loop's µs schedule into ns time
 * stamps, counted first from the clock base and then from each output's first frame.
 */
#include "render/output_frame.h"

#include <algorithm>
#include <cstring>

namespace lumora {

Frame frameFromPicture(const QImage& picture) {
    Frame frame;
    if (picture.isNull()) return frame;
    const QImage rgba = picture.format() == QImage::Format_RGBA8888
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGBA8888);
    frame.width = rgba.width();
    frame.height = rgba.height();
    const size_t rowBytes = size_t(frame.width) * 4;
    frame.pixels.resize(rowBytes * size_t(frame.height));
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(frame.pixels.data() + rowBytes * size_t(y), rgba.constScanLine(y), rowBytes);
    return frame;
}

int64_t framePtsNs(int64_t frameTimeUs, int64_t clockBaseUs) {
    // A frame 33 333 µs after the base gets 33 333 000 ns.
    return (frameTimeUs - clockBaseUs) * 1000;
}

int64_t outputTimeNs(int64_t& startNs, int64_t ptsNs) {
    // The caller keeps startNs, so later calls measure from the same first frame.
    if (startNs < 0) {
        startNs = ptsNs;
        return 0;
    }
    return std::max<int64_t>(ptsNs - startNs, 0);
}

}  // namespace lumora
