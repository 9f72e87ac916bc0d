/*
 * Works out fades, caption expiry, camera reopening, meter levels and diagnostic text from the
 * values passed in, with no state kept between calls. For a fade, fadeProgressAt gives the
 * progress and paintFade lays the old picture over the new one in place; opaqueRow decides for
 * each row whether blendRow may mix the bytes or a painter has to. diagLine builds on
 * diagCentreText, which appends snowChecksum, and both of these read pixels only after hasPixels
 * has accepted the frame.
 */
#include "render/frame_rules.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// ANDs all pixels of both rows together, so the alpha byte of the result stays 255 only if every
// alpha was 255. One lower value anywhere clears a bit.
bool opaqueRow(const quint32* a, const quint32* b, int width) {
    quint32 all = 0xffffffffu;
    int x = 0;
#ifdef __SSE2__
    __m128i wide = _mm_set1_epi32(-1);
    for (; x + 4 <= width; x += 4)
        wide = _mm_and_si128(
            wide, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x))));
    quint32 lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), wide);
    all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
    // Takes the up to three pixels left over from the blocks of four, or the whole row without
    // SSE2.
    for (; x < width; ++x) all &= a[x] & b[x];
    uchar bytes[4];
    // Copied out in memory order, so the alpha byte is the fourth whatever the byte order of the
    // machine.
    std::memcpy(bytes, &all, 4);
    return bytes[3] == 255;  // RGBA8888 keeps alpha in the fourth byte
}

// out = (from·w + out·(255 − w)) / 255, rounded, for every byte of a row.
void blendRow(uchar* out, const uchar* from, qsizetype bytes, unsigned w) {
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i weight = _mm_set1_epi16(short(w));
    const __m128i rest = _mm_set1_epi16(short(255 - w));
    const __m128i half = _mm_set1_epi16(128);
    auto blend = [&](__m128i f, __m128i o) {
        // At most 255·255 + 128: fits an unsigned 16-bit lane.
        __m128i v = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(f, weight), _mm_mullo_epi16(o, rest)), half);
        // Adding v >> 8 before the shift makes this a rounded division by 255 instead of 256. At
        // the largest v, 65153, the sum is 65407 and still fits the lane.
        return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
    };
    for (; i + 16 <= bytes; i += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        // Bytes are widened to 16 bits in two halves because the products need the room; packing
        // restores their order.
        const __m128i low = blend(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(o, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(o, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < bytes; ++i) {
        // Same arithmetic as the wide path, so a byte's result does not depend on which loop
        // reaches it. From 200 over 100 with w 128: v is 38428 and the result 150.
        const unsigned v = from[i] * w + out[i] * (255 - w) + 128;
        out[i] = uchar((v + (v >> 8)) >> 8);
    }
}

}  // namespace

double fadeProgressAt(int64_t nowUs, int64_t fadeStartUs) {
    // A start time still ahead of now gives 0, and a fade long past stays at 1.
    return std::clamp(double(nowUs - fadeStartUs) / double(fadeDurationUs), 0.0, 1.0);
}

void paintFade(QImage& program, const QImage& fadeFrom, double progress) {
    if (progress >= 1.0 || fadeFrom.isNull() || program.isNull()) return;
    const double opacity = 1.0 - std::max(progress, 0.0);
    // Byte blending needs rows of equal length and layout; any other pair is drawn unscaled from
    // the top-left corner.
    if (program.format() != QImage::Format_RGBA8888 ||
        fadeFrom.format() != QImage::Format_RGBA8888 || program.size() != fadeFrom.size()) {
        QPainter painter(&program);
        painter.setOpacity(opacity);
        painter.drawImage(0, 0, fadeFrom);
        return;
    }
    // Composed pictures are opaque: their rows are blended byte by byte in
    // one pass, several times cheaper than the painter's conversions. A row
    // with any translucent pixel goes through the painter.
    const quint32 weight = quint32(opacity * 255.0 + 0.5);
    const int width = program.width();
    std::unique_ptr<QPainter> painter;
    for (int y = 0; y < program.height(); ++y) {
        auto* out = reinterpret_cast<quint32*>(program.scanLine(y));
        const auto* from = reinterpret_cast<const quint32*>(fadeFrom.constScanLine(y));
        if (opaqueRow(out, from, width)) {
            blendRow(reinterpret_cast<uchar*>(out), reinterpret_cast<const uchar*>(from),
                     qsizetype(width) * 4, weight);
            continue;
        }
        // Created at the first translucent row and reused for later ones, so a fully opaque pair
        // never sets up a painter.
        if (!painter) {
            painter = std::make_unique<QPainter>(&program);
            painter->setOpacity(opacity);
        }
        painter->drawImage(QPoint(0, y), fadeFrom, QRect(0, y, width, 1));
    }
}

bool captionsExpired(const QString& captionText, int64_t lastCaptionMs, int64_t nowMs) {
    // A last caption time of 0 means none was recorded, and such a text does not expire.
    return !captionText.isEmpty() && lastCaptionMs != 0 && nowMs - lastCaptionMs > captionExpiryMs;
}

// Only a capture device that exists but has stopped is reopened, and its index must still fall
// within the device count. The spacing keeps a failing camera from being retried on every call.
bool cameraReopenDue(const CameraSlot& slot, int64_t nowUs, int64_t lastReopenUs) {
    return slot.exists && slot.captureDevice && !slot.running && slot.cameraIndex >= 0 &&
           slot.cameraIndex < slot.deviceCount && nowUs - lastReopenUs > cameraReopenSpacingUs;
}

int meterLevel(double peak) {
    // Written as a negation so that NaN also gives 0; log10 never sees zero or a negative peak.
    if (!(peak > 0)) return 0;
    // A peak of 1.0 is 0 dB and gives 100; 0.1 is -20 dB and gives 66. Peaks above 1.0 go past
    // 100.
    const double dB = 20.0 * std::log10(peak);
    if (dB <= -60.0) return 0;
    // An infinite or absurd peak would not fit an int; the meter shows 100 anyway.
    return int(std::min((dB + 60.0) * 100.0 / 60.0, 1000.0));
}

// The count can stay the same over several calls; comparing it with the last reported one keeps a
// line from repeating.
bool diagDue(bool cameraExists, int64_t frames, int64_t lastDiagFrames) {
    return cameraExists && frames > 0 && frames % diagFrameInterval == 0 &&
           frames != lastDiagFrames;
}

// Samples red at every seventh pixel and row of the bottom-right tenth: 28 by 16 points in
// 1920x1080, from (1728, 972). Multiplying by 31 makes the order of values count, and unsigned
// overflow simply wraps.
uint64_t snowChecksum(const Frame& frame) {
    uint64_t sum = 0;
    if (!hasPixels(frame)) return sum;
    for (int y = 9 * frame.height / 10; y < frame.height; y += 7)
        for (int x = 9 * frame.width / 10; x < frame.width; x += 7)
            sum = sum * 31 + uint64_t(channel(frame, x, y, 0));
    return sum;
}

QString diagCentreText(const Frame& frame) {
    // A frame without usable pixels reads "vacio nieve=0".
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
