#include "render/frame_rules.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "render/frame.h"

namespace lumora {

namespace {

bool hasPixels(const Frame& frame) {
    return frame.width > 0 && frame.height > 0 &&
           frame.pixels.size() >= size_t(frame.width) * size_t(frame.height) * 4;
}

// Byte c (0 red, 1 green, 2 blue) of pixel (x, y).
int channel(const Frame& frame, int x, int y, int c) {
    return frame.pixels[(size_t(y) * size_t(frame.width) + size_t(x)) * 4 + size_t(c)];
}

}  // namespace

double fadeProgressAt(int64_t nowUs, int64_t fadeStartUs) {
    return std::clamp(double(nowUs - fadeStartUs) / double(fadeDurationUs), 0.0, 1.0);
}

void paintFade(QImage& program, const QImage& fadeFrom, double progress) {
    if (progress >= 1.0 || fadeFrom.isNull() || program.isNull()) return;
    const double opacity = 1.0 - std::max(progress, 0.0);
    if (program.format() != QImage::Format_RGBA8888 ||
        fadeFrom.format() != QImage::Format_RGBA8888 || program.size() != fadeFrom.size()) {
        QPainter painter(&program);
        painter.setOpacity(opacity);
        painter.drawImage(0, 0, fadeFrom);
        return;
    }
    // The common case, two opaque pictures of one size, is a plain blend of
    // the bytes: one pass instead of the painter's three conversions.
    const int weight = int(opacity * 255.0 + 0.5);
    const int width = program.width();
    for (int y = 0; y < program.height(); ++y) {
        uchar* out = program.scanLine(y);
        const uchar* from = fadeFrom.constScanLine(y);
        for (int x = 0; x < width; ++x, out += 4, from += 4) {
            if (out[3] == 255 && from[3] == 255) {
                for (int c = 0; c < 3; ++c)
                    out[c] = uchar((from[c] * weight + out[c] * (255 - weight) + 127) / 255);
                continue;
            }
            // Source over with plain (not premultiplied) colours.
            const double fa = from[3] / 255.0 * opacity;
            const double pa = out[3] / 255.0 * (1.0 - fa);
            const double a = fa + pa;
            for (int c = 0; c < 3; ++c)
                out[c] = a > 0 ? uchar(std::lround((from[c] * fa + out[c] * pa) / a)) : 0;
            out[3] = uchar(std::lround(a * 255.0));
        }
    }
}

bool captionsExpired(const QString& captionText, int64_t lastCaptionMs, int64_t nowMs) {
    return !captionText.isEmpty() && lastCaptionMs != 0 && nowMs - lastCaptionMs > captionExpiryMs;
}

bool cameraReopenDue(const CameraSlot& slot, int64_t nowUs, int64_t lastReopenUs) {
    return slot.exists && slot.captureDevice && !slot.running && slot.cameraIndex >= 0 &&
           slot.cameraIndex < slot.deviceCount && nowUs - lastReopenUs > cameraReopenSpacingUs;
}

int meterLevel(double peak) {
    if (!(peak > 0)) return 0;
    const double dB = 20.0 * std::log10(peak);
    if (dB <= -60.0) return 0;
    // An infinite or absurd peak would not fit an int; the meter shows 100 anyway.
    return int(std::min((dB + 60.0) * 100.0 / 60.0, 1000.0));
}

bool diagDue(bool cameraExists, int64_t frames, int64_t lastDiagFrames) {
    return cameraExists && frames > 0 && frames % diagFrameInterval == 0 &&
           frames != lastDiagFrames;
}

uint64_t snowChecksum(const Frame& frame) {
    uint64_t sum = 0;
    if (!hasPixels(frame)) return sum;
    for (int y = 9 * frame.height / 10; y < frame.height; y += 7)
        for (int x = 9 * frame.width / 10; x < frame.width; x += 7)
            sum = sum * 31 + uint64_t(channel(frame, x, y, 0));
    return sum;
}

QString diagCentreText(const Frame& frame) {
    QString text = QStringLiteral("vacio");
    if (hasPixels(frame)) {
        const int x = frame.width / 2;
        const int y = frame.height / 2;
        text = QStringLiteral("%1,%2,%3")
                   .arg(channel(frame, x, y, 0))
                   .arg(channel(frame, x, y, 1))
                   .arg(channel(frame, x, y, 2));
    }
    return text + QStringLiteral(" nieve=%1").arg(snowChecksum(frame));
}

QString diagLine(int64_t frames, quintptr mediaId, int layerCount, const Frame& camera,
                 const QImage& preview, int streamWidth, int streamHeight, bool running) {
    // The Preview may be the hall picture while the stream is vertical: a
    // point outside it reads as black.
    const QPoint at(streamWidth / 2, streamHeight / 2);
    const QColor centre = preview.valid(at) ? preview.pixelColor(at) : QColor(0, 0, 0);
    return QStringLiteral(
               "DIAG frames=%1 media=%2 capas=%3 latest=%4x%5 centro=%6 "
               "preparado.centro=%7,%8,%9 active=%10")
        .arg(frames)
        .arg(quint64(mediaId))
        .arg(layerCount)
        .arg(camera.width)
        .arg(camera.height)
        .arg(diagCentreText(camera))
        .arg(centre.red())
        .arg(centre.green())
        .arg(centre.blue())
        .arg(running ? 1 : 0);
}

}  // namespace lumora
