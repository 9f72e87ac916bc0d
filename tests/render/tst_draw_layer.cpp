/*
 * Paints single layers with drawLayer on flat canvases and reads the pixels back, to pin down
 * placing, scaling, text and the fallback for missing pictures. A test sets up a Layer, paint runs
 * drawLayer on its own copy of a canvas, and mismatch or changedArea turns the result into
 * something to compare. Canvas colours are chosen so that untouched pixels stand out from painted
 * ones, and a transparent canvas is used where the painted alpha itself matters. The text checks
 * build on insets of 12 pixels at the sides and 8 above and below. Frame limits and the two text
 * size formulas are tested directly.
 */
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <stdexcept>

#include "media/media.h"
#include "render/draw_layer.h"
#include "render/frame.h"
#include "scene/layer.h"

namespace {

// Differs from the colours the layers paint here, so a pixel still holding it was not touched.
const QColor canvasGrey(50, 50, 50);

// Pixels are four bytes each in the order red, green, blue, alpha. Alpha is set to 255 whatever
// the colour says, so these frames are opaque.
lumora::Frame uniformFrame(int width, int height, QColor colour) {
    lumora::Frame frame(width, height);
    // The Frame constructor has already sized the buffer to width * height * 4, so stepping by
    // four ends exactly at its end.
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        frame.pixels[i] = uint8_t(colour.red());
        frame.pixels[i + 1] = uint8_t(colour.green());
        frame.pixels[i + 2] = uint8_t(colour.blue());
        frame.pixels[i + 3] = 255;
    }
    return frame;
}

// Red tells the source column and green the source row (both divided by 8),
// so a painted pixel shows where in the frame it came from.
lumora::Frame gradientFrame(int width, int height) {
    lumora::Frame frame(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The cast comes before the multiplication so the offset is computed in size_t.
            uint8_t* p = frame.pixels.data() + (size_t(y) * width + x) * 4;
            // Dividing by 8 keeps positions within a byte: the last column of a 1920 pixel frame,
            // 1919, gives 239. Frames wider or higher than 2048 would wrap round and show wrong
            // positions.
            p[0] = uint8_t(x / 8);
            p[1] = uint8_t(y / 8);
            p[2] = 0;
            p[3] = 255;
        }
    }
    return frame;
}

QImage canvas(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGBA8888);
    // A new QImage has uninitialised pixels, so it has to be filled before anything is compared
    // with it.
    image.fill(colour);
    return image;
}

// Paints like the composer does: smooth scaling and antialiased text.
QImage paint(QImage image, const Layer& layer, const QRectF& rect,
             const lumora::Frame* camera = nullptr, int pictureHeight = 1080) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // With the default picture height of 1080 text sizes apply as written, so size 56 is 56
    // pixels. Tests of scaling pass another height.
    drawLayer(painter, layer, rect, pictureHeight, camera);
    // Painting must be finished before the image is handed back. The image came in by value, so
    // the caller's canvas stays as it was and can serve as the "before" picture.
    painter.end();
    return image;
}

QString describe(QColor c) {
    return QStringLiteral("(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Empty when every pixel of area has the colour, else the first difference.
QString mismatch(const QImage& image, const QRect& area, QColor expected) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor got = image.pixelColor(x, y);
            // Compares all four channels at eight bits, alpha included, with no tolerance.
            if (got.rgba() != expected.rgba())
                return QStringLiteral("pixel (%1,%2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(describe(got), describe(expected));
        }
    return {};
}

// The alpha channel is left out of both helpers, so on transparent canvases it has to be looked at
// separately.
int maxChannel(QColor c) { return std::max({c.red(), c.green(), c.blue()}); }
int minChannel(QColor c) { return std::min({c.red(), c.green(), c.blue()}); }

// Bounding box of the pixels that differ from the canvas colour.
QRect changedArea(const QImage& image, QColor canvasColour) {
    // Starts as a null rectangle, and uniting that with a pixel gives the pixel. If nothing
    // changed the box stays invalid, which is why callers check isValid before using its edges.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgba() != canvasColour.rgba()) box |= QRect(x, y, 1, 1);
    return box;
}

// Turns off the background and the shadow so that letters alone change the canvas. Size, weight
// and colour keep the Layer defaults, which later checks count on as 56, bold and white.
Layer textLayer(Layer::Kind kind, const QString& text) {
    Layer layer;
    layer.kind = kind;
    layer.text = text;
    layer.background = QColor(0, 0, 0, 0);
    layer.shadow = false;
    return layer;
}

}  // namespace

// Layer kinds and alignments travel through the data tables as int and are cast back or assigned
// in the test. Slots ending in _data feed the slot without that ending.
class TstDrawLayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void frameSizeLimits_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("valid");
        QTest::newRow("zero width") << 0 << 10 << false;
        // The limit is 8192 for each side on its own; the rows for the widest and highest frames
        // sit exactly on it, and these refused sizes lie one step beyond.
        QTest::newRow("too wide") << 8193 << 10 << false;
        QTest::newRow("negative height") << 10 << -1 << false;
        QTest::newRow("too high") << 1 << 8193 << false;
        QTest::newRow("widest") << 8192 << 1 << true;
        QTest::newRow("highest") << 1 << 8192 << true;
        QTest::newRow("one pixel") << 1 << 1 << true;
        QTest::newRow("full hd") << 1920 << 1080 << true;
    }
    void frameSizeLimits() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, valid);
        if (!valid) {
            try {
                lumora::Frame frame(width, height);
                // QFAIL reports and returns instead of throwing, so the catch below sees nothing
                // but the constructor's own exception.
                QFAIL("no exception");
            } catch (const std::runtime_error& error) {
                QCOMPARE(QString::fromUtf8(error.what()),
                         QStringLiteral("Invalid frame dimensions"));
            }
            return;
        }
        const lumora::Frame frame(width, height);
        QCOMPARE(frame.width, width);
        QCOMPARE(frame.height, height);
        // The buffer has no padding at the end of rows: 1920 by 1080 must give exactly 8294400
        // bytes.
        QCOMPARE(frame.pixels.size(), size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            // Every fourth byte is alpha and must be 255, the others 0, so a new frame is opaque
            // black.
            if (frame.pixels[i] != (i % 4 == 3 ? 255 : 0))
                QFAIL(qPrintable(QStringLiteral("byte %1 is %2").arg(i).arg(frame.pixels[i])));
        }
    }

    void defaultFrameHasNoPicture() {
        // An empty frame can be had this way alone, since the constructor with sizes refuses zero.
        // Painting code uses it to recognise a source that has no picture yet.
        const lumora::Frame frame;
        QCOMPARE(frame.width, 0);
        QCOMPARE(frame.height, 0);
        QVERIFY(frame.pixels.empty());
    }

    void fitKeepsAspectAndLeavesBars_data() {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("painted");
        // The smaller of the two scales counts. For 1920 by 1080 into 400 by 400 that is 400 /
        // 1920, so the height becomes 225 and the spare 175 rows are split into two bars of 87.5.
        QTest::newRow("landscape into square")
            << QSize(1920, 1080) << QRectF(0, 0, 400, 400) << QRectF(0, 87.5, 400, 225);
        QTest::newRow("moved rectangle")
            << QSize(1920, 1080) << QRectF(100, 50, 400, 400) << QRectF(100, 137.5, 400, 225);
        QTest::newRow("portrait into square")
            << QSize(1080, 1920) << QRectF(0, 0, 400, 400) << QRectF(87.5, 0, 225, 400);
        // The square frame is enlarged from 100 to 300 pixels, so fitting also scales up and does
        // not stop at the frame's own size.
        QTest::newRow("square into wide")
            << QSize(100, 100) << QRectF(0, 0, 600, 300) << QRectF(150, 0, 300, 300);
        QTest::newRow("same aspect fills")
            << QSize(160, 90) << QRectF(10, 10, 320, 180) << QRectF(10, 10, 320, 180);
    }
    void fitKeepsAspectAndLeavesBars() {
        QFETCH(QSize, frameSize);
        QFETCH(QRectF, rect);
        QFETCH(QRectF, painted);
        const QColor red(200, 0, 0);
        const lumora::Frame frame = uniformFrame(frameSize.width(), frameSize.height(), red);
        Layer layer;
        layer.kind = Layer::Image;
        // The layer's cover flag is left at its default here, which selects fitting with bars;
        // coverCropsTheCentre sets it.
        layer.image = std::make_shared<lumora::Frame>(frame);
        const QImage image = paint(canvas(600, 500, canvasGrey), layer, rect);

        // Pixels cut by a fractional edge are left out of both checks.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // A pixel counts as inside when its whole square lies in the painted area. With
                // the top at 87.5 the first such row is 88, and with the bottom at 312.5 the last
                // is 311.
                const bool inside =
                    x >= std::ceil(painted.left()) && x + 1 <= std::floor(painted.right()) &&
                    y >= std::ceil(painted.top()) && y + 1 <= std::floor(painted.bottom());
                // Outside means no overlap at all, so rows up to 86 and from 313 on. Rows 87 and
                // 312 are half covered, blend both colours and satisfy neither test.
                const bool outside = x + 1 <= painted.left() || x >= painted.right() ||
                                     y + 1 <= painted.top() || y >= painted.bottom();
                const QColor got = image.pixelColor(x, y);
                if (inside && got.rgba() != red.rgba())
                    QFAIL(qPrintable(QStringLiteral("inside pixel (%1,%2) is %3")
                                         .arg(x)
                                         .arg(y)
                                         .arg(describe(got))));
                if (outside && got.rgba() != canvasGrey.rgba())
                    QFAIL(qPrintable(QStringLiteral("outside pixel (%1,%2) is %3")
                                         .arg(x)
                                         .arg(y)
                                         .arg(describe(got))));
            }
        }
    }

    void coverCropsTheCentre_data() {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QRectF>("source");
        // The source is the largest centred part of the frame with the rectangle's shape. A square
        // takes the full height of 1080, so (1920 - 1080) / 2 = 420 columns are dropped on each
        // side.
        QTest::newRow("landscape into square")
            << QSize(1920, 1080) << QRectF(0, 0, 400, 400) << QRectF(420, 0, 1080, 1080);
        QTest::newRow("moved rectangle")
            << QSize(1920, 1080) << QRectF(60, 40, 400, 400) << QRectF(420, 0, 1080, 1080);
        // The rectangle is twice as wide as high, so all 1080 columns and 540 rows are used,
        // starting at (1920 - 540) / 2 = 690.
        QTest::newRow("portrait into wide")
            << QSize(1080, 1920) << QRectF(0, 0, 400, 200) << QRectF(0, 690, 1080, 540);
    }
    void coverCropsTheCentre() {
        QFETCH(QSize, frameSize);
        QFETCH(QRectF, rect);
        QFETCH(QRectF, source);
        Layer layer;
        layer.kind = Layer::Image;
        layer.cover = true;
        layer.image =
            std::make_shared<lumora::Frame>(gradientFrame(frameSize.width(), frameSize.height()));
        // The gradient frame has no blue at all, so any blue left in the rectangle is canvas that
        // the picture failed to cover.
        const QImage image = paint(canvas(600, 500, QColor(0, 0, 255)), layer, rect);

        // The whole rectangle is covered: no bars.
        const QRect whole = rect.toRect();
        for (int y = whole.top(); y <= whole.bottom(); ++y)
            for (int x = whole.left(); x <= whole.right(); ++x)
                if (image.pixelColor(x, y).blue() != 0)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1,%2) not covered").arg(x).arg(y)));

        // Corners and centre show the expected part of the frame.
        const double sx = source.width() / rect.width();
        const double sy = source.height() / rect.height();
        const QList<QPoint> probes = {whole.topLeft(), whole.topRight(), whole.bottomLeft(),
                                      whole.bottomRight(), whole.center()};
        for (const QPoint& p : probes) {
            // Maps the centre of a painted pixel back into the frame. In the first row one pixel
            // spans 1080 / 400 = 2.7 columns, so pixel 0 shows column 420 + 0.5 * 2.7 = 421.35, a
            // red value of about 52.7.
            const double fx = source.x() + (p.x() - rect.x() + 0.5) * sx;
            const double fy = source.y() + (p.y() - rect.y() + 0.5) * sy;
            const QColor got = image.pixelColor(p);
            const QString where = QStringLiteral("at (%1,%2): got %3, frame point (%4,%5)")
                                      .arg(p.x())
                                      .arg(p.y())
                                      .arg(describe(got))
                                      .arg(fx)
                                      .arg(fy);
            // Two levels are sixteen frame pixels. That absorbs the truncation in gradientFrame
            // and the smooth scaling, but a crop that starts at the frame's edge instead of the
            // centre is far off: 420 columns are more than 52 levels.
            QVERIFY2(std::abs(got.red() - fx / 8) <= 2.0, qPrintable(where));
            QVERIFY2(std::abs(got.green() - fy / 8) <= 2.0, qPrintable(where));
        }
    }

    void liveSourcesPaintTheirMediaFrame_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("video") << int(Layer::Video);
        QTest::newRow("screen") << int(Layer::Screen);
    }
    void liveSourcesPaintTheirMediaFrame() {
        QFETCH(int, kind);
        const QColor green(0, 180, 0);
        Layer layer;
        layer.kind = Layer::Kind(kind);
        layer.media = std::make_shared<Media>();
        layer.media->frame = uniformFrame(64, 36, green);
        // A magenta camera frame is offered as well, so a live source that took the camera picture
        // by mistake would show it.
        const lumora::Frame camera = uniformFrame(64, 36, QColor(255, 0, 255));
        const QImage image =
            paint(canvas(320, 180, canvasGrey), layer, QRectF(0, 0, 320, 180), &camera, 180);
        const QString m = mismatch(image, image.rect(), green);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void cameraPaintsTheCameraFrame() {
        const QColor green(0, 180, 0);
        const lumora::Frame camera = uniformFrame(64, 36, green);
        // The kind is not set: a new layer is a camera layer, and this test depends on that
        // default.
        Layer layer;
        const QImage image =
            paint(canvas(320, 180, canvasGrey), layer, QRectF(0, 0, 320, 180), &camera, 180);
        const QString m = mismatch(image, image.rect(), green);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void cameraWithoutPicturePaintsNothing() {
        // The canvas is fully transparent so that even the translucent box used for other missing
        // pictures would be noticed.
        const QImage before = canvas(200, 100, QColor(0, 0, 0, 0));
        const lumora::Frame empty;
        Layer layer;
        layer.kind = Layer::Camera;
        QCOMPARE(paint(before, layer, QRectF(0, 0, 200, 100), nullptr), before);
        // A frame without pixels has to be treated just like a null pointer.
        QCOMPARE(paint(before, layer, QRectF(0, 0, 200, 100), &empty), before);
    }

    void missingPictureShowsDarkBox_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("source");  // 0 nothing, 1 an empty frame
        QTest::newRow("image without frame") << int(Layer::Image) << 0;
        QTest::newRow("image with empty frame") << int(Layer::Image) << 1;
        QTest::newRow("video without media") << int(Layer::Video) << 0;
        QTest::newRow("video without frame yet") << int(Layer::Video) << 1;
        QTest::newRow("screen without media") << int(Layer::Screen) << 0;
        QTest::newRow("screen without frame yet") << int(Layer::Screen) << 1;
        // A number that none of the known kinds uses must end in the same dark box, so a layer of
        // an unexpected kind stays visible.
        QTest::newRow("unknown kind") << 9 << 0;
    }
    void missingPictureShowsDarkBox() {
        QFETCH(int, kind);
        QFETCH(int, source);
        Layer layer;
        layer.kind = Layer::Kind(kind);
        // Both sources are set whatever the kind, so image layers find an empty frame and live
        // layers find media that has not delivered one.
        if (source == 1) {
            layer.image = std::make_shared<lumora::Frame>();
            layer.media = std::make_shared<Media>();
        }
        // A camera picture is at hand but only camera layers may use it.
        const lumora::Frame camera = uniformFrame(16, 9, QColor(255, 255, 0));
        const QRectF rect(10, 20, 50, 40);
        const QImage image = paint(canvas(100, 100, QColor(0, 0, 0, 0)), layer, rect, &camera);

        // On a transparent canvas the box keeps its own alpha, so black at 200 can be read back
        // unchanged. Over an opaque canvas it would be mixed with the colour behind.
        QString m = mismatch(image, rect.toRect(), QColor(0, 0, 0, 200));
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // The first check covers the inside; this one shows that nothing was painted past the
        // rectangle.
        QCOMPARE(changedArea(image, QColor(0, 0, 0, 0)), rect.toRect());
    }

    void colourLayerFillsItsRectangle() {
        Layer layer;
        layer.kind = Layer::Color;
        layer.fill = QColor(0x08, 0x18, 0x30);
        const QRectF rect(20, 10, 60, 30);
        const QImage image = paint(canvas(100, 100, canvasGrey), layer, rect);
        const QString m = mismatch(image, rect.toRect(), layer.fill);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // The fill must end exactly at the rectangle's edges, with no blended rows or columns
        // around it.
        QCOMPARE(changedArea(image, canvasGrey), rect.toRect());
    }

    void blankSubtitlePaintsNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("painted");
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("line breaks and tabs") << "\n\t \n" << false;
        // Blanks around a letter do not make the text blank, so the whole layer is painted.
        QTest::newRow("one letter") << " a " << true;
    }
    void blankSubtitlePaintsNothing() {
        QFETCH(QString, text);
        QFETCH(bool, painted);
        Layer layer = textLayer(Layer::Subtitle, text);
        // Reference, red background and shadow are all set and would each leave marks. A blank
        // text must suppress all of them, not just the letters.
        layer.reference = "La frase nueva";
        layer.background = QColor(255, 0, 0);
        layer.shadow = true;
        const QImage before = canvas(300, 200, canvasGrey);
        const QImage after = paint(before, layer, QRectF(0, 0, 300, 200));
        QCOMPARE(after != before, painted);
    }

    void textBackgroundOnlyWhenVisible_data() {
        QTest::addColumn<int>("alpha");
        QTest::addColumn<QColor>("margin");
        // With alpha 0 the expected margin is the canvas green itself, so the same checks serve
        // both rows.
        QTest::newRow("transparent") << 0 << QColor(0, 160, 0);
        QTest::newRow("opaque") << 255 << QColor(0, 0, 200);
    }
    void textBackgroundOnlyWhenVisible() {
        QFETCH(int, alpha);
        QFETCH(QColor, margin);
        const QColor green(0, 160, 0);
        Layer layer = textLayer(Layer::Text, "Hola");
        layer.background = QColor(0, 0, 200, alpha);
        const QRectF rect(50, 40, 400, 200);
        const QImage image = paint(canvas(500, 300, green), layer, rect);

        // The 8-pixel band above the inner rectangle holds no text.
        QString m = mismatch(image, QRect(50, 40, 400, 8), margin);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        m = mismatch(image, QRect(0, 0, 500, 40), green);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // The rectangle ends at row 40 + 200 = 240, so this is everything below it.
        m = mismatch(image, QRect(0, 240, 500, 60), green);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // Inside the rectangle: the text, and the canvas only where the
        // background lets it through.
        int behind = 0, text = 0;
        for (int y = 40; y < 240; ++y)
            for (int x = 50; x < 450; ++x) {
                const QRgb pixel = image.pixelColor(x, y).rgba();
                // Sorts the pixels of the rectangle into canvas, background and the rest, which is
                // letters with their soft edges. With a transparent background, margin and canvas
                // are the same green and are counted here.
                if (pixel == green.rgba())
                    ++behind;
                else if (pixel != margin.rgba())
                    ++text;
            }
        QVERIFY(text > 0);
        // An opaque background must hide the canvas completely. A transparent one has to leave
        // more than 72000 of the 80000 pixels green, as the word covers a small part.
        if (alpha == 255)
            QCOMPARE(behind, 0);
        else
            QVERIFY(behind > 400 * 200 * 9 / 10);
    }

    void textPixelSizeScalesWithPicture_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<int>("pixels");
        QTest::newRow("56 at 1080") << 56 << 1080 << 56;
        // The rows agree with size * height / 1080, cut and not rounded, with 4 as the smallest
        // result: 56 * 720 / 1080 is 37.3 and gives 37, and 56 * 1000 / 1080 is 51.9 and gives 51.
        QTest::newRow("56 at 720 truncates") << 56 << 720 << 37;
        QTest::newRow("56 at 1000 truncates") << 56 << 1000 << 51;
        QTest::newRow("8 at 360 is at least 4") << 8 << 360 << 4;
        QTest::newRow("72 at 1920") << 72 << 1920 << 128;
        // The largest case, 400 * 8192 / 1080 = 3034.07, shows that there is no upper limit at
        // this size.
        QTest::newRow("400 at 8192") << 400 << 8192 << 3034;
    }
    void textPixelSizeScalesWithPicture() {
        QFETCH(int, size);
        QFETCH(int, pictureHeight);
        QFETCH(int, pixels);
        QCOMPARE(textPixelSize(size, pictureHeight), pixels);
    }

    void outlineOffsetScalesWithPicture_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<int>("offset");
        // The offset follows the scaled text size. The rows agree with one eighteenth of it, cut
        // to a whole number and at least 2: 56 / 18 gives 3, 44 / 18 gives 2, and 175 / 18 = 9.7
        // gives 9.
        QTest::newRow("56 at 1080") << 56 << 1080 << 3;
        QTest::newRow("44 at 1080") << 44 << 1080 << 2;
        // Size 400 is first scaled to about 711 pixels at a height of 1920, and 711 / 18 = 39.5
        // gives 39.
        QTest::newRow("400 at 1920") << 400 << 1920 << 39;
        QTest::newRow("8 at 360 is at least 2") << 8 << 360 << 2;
        QTest::newRow("100 at 1080") << 100 << 1080 << 5;
        QTest::newRow("175 at 1080 truncates") << 175 << 1080 << 9;
    }
    void outlineOffsetScalesWithPicture() {
        QFETCH(int, size);
        QFETCH(int, pictureHeight);
        QFETCH(int, offset);
        QCOMPARE(outlineOffset(size, pictureHeight), offset);
    }

    void painterKeepsTheLayerFont_data() {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("weight");
        QTest::newRow("bold") << true << int(QFont::Bold);
        QTest::newRow("regular") << false << int(QFont::Normal);
    }
    void painterKeepsTheLayerFont() {
        QFETCH(bool, bold);
        QFETCH(int, weight);
        Layer layer = textLayer(Layer::Verse, "Jehová es mi pastor");
        layer.bold = bold;
        layer.font = "Arial";
        QImage image = canvas(400, 300, canvasGrey);
        // Uses its own painter instead of paint, which closes the painter before the font could be
        // read. The font must still be set when drawLayer returns.
        QPainter painter(&image);
        drawLayer(painter, layer, QRectF(0, 0, 400, 300), 720, nullptr);
        // This is the family that was asked for, not the one the system picked, so the check holds
        // on machines without Arial.
        QCOMPARE(painter.font().family(), QStringLiteral("Arial"));
        // The default size of 56 on a picture of 720 rows: 56 * 720 / 1080 = 37.3, cut to 37.
        QCOMPARE(painter.font().pixelSize(), 37);
        QCOMPARE(int(painter.font().weight()), weight);
    }

    void shadowDrawsDarkOutline() {
        const QColor grey(128, 128, 128);
        Layer layer = textLayer(Layer::Text, "HOLA");
        layer.size = 100;
        const QRectF rect(0, 0, 600, 200);
        // Painted first without the outline, so the second picture can be compared with the bare
        // letters.
        const QImage plain = paint(canvas(600, 200, grey), layer, rect);
        layer.shadow = true;
        const QImage shadowed = paint(canvas(600, 200, grey), layer, rect);

        int plainMin = 255, shadowMin = 255;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 600; ++x) {
                plainMin = std::min(plainMin, minChannel(plain.pixelColor(x, y)));
                shadowMin = std::min(shadowMin, minChannel(shadowed.pixelColor(x, y)));
            }
        // White over grey never darkens; black at alpha 200 over 128 gives 28.
        QCOMPARE(plainMin, 128);
        // One copy of the outline gives 28 and overlapping copies go darker. The limit of 40
        // leaves some slack and is still far below the grey of 128.
        QVERIFY2(shadowMin <= 40, qPrintable(QString::number(shadowMin)));

        // The outline reaches d = 5 pixels around the text, 7.5 below it.
        const QRect text = changedArea(plain, grey);
        const QRect outline = changedArea(shadowed, grey);
        QVERIFY(text.isValid());
        // Asks for 4 of the 5 pixels and 6 of the 7.5, because the soft edges of letters can lose
        // part of a pixel on either side. The outline reaches further down than up, so the bottom
        // has its own figure.
        QVERIFY2(outline.left() <= text.left() - 4 && outline.right() >= text.right() + 4 &&
                     outline.top() <= text.top() - 4 && outline.bottom() >= text.bottom() + 6,
                 qPrintable(QStringLiteral("text %1,%2 %3x%4, outline %5,%6 %7x%8")
                                .arg(text.x())
                                .arg(text.y())
                                .arg(text.width())
                                .arg(text.height())
                                .arg(outline.x())
                                .arg(outline.y())
                                .arg(outline.width())
                                .arg(outline.height())));
    }

    void textKeepsInsideTheInsets_data() {
        QTest::addColumn<int>("align");
        // Two opposite corners are enough to see all four insets, each row checking one vertical
        // and one horizontal edge.
        QTest::newRow("left top") << int(Qt::AlignLeft | Qt::AlignTop);
        QTest::newRow("right bottom") << int(Qt::AlignRight | Qt::AlignBottom);
    }
    void textKeepsInsideTheInsets() {
        QFETCH(int, align);
        const QColor black(0, 0, 0);
        // The straight sides and flat ends of an H put its ink exactly where the font metrics say,
        // unlike a round letter.
        Layer layer = textLayer(Layer::Text, "H");
        layer.align = align;
        // Taking 12 pixels off the sides and 8 off top and bottom leaves 112 to 488 across and 108
        // to 292 down, the figures used below.
        const QRectF rect(100, 100, 400, 200);
        const QRect ink = changedArea(paint(canvas(600, 400, black), layer, rect), black);
        QVERIFY(ink.isValid());
        const QString where = QStringLiteral("ink %1,%2 to %3,%4")
                                  .arg(ink.left())
                                  .arg(ink.top())
                                  .arg(ink.right())
                                  .arg(ink.bottom());
        // 12 pixels at the sides and 8 at top and bottom; where the ink of
        // the letter starts inside the line follows from the font.
        QFont font(layer.font);
        // Size and weight repeat the Layer defaults at a picture height of 1080 and have to change
        // together with them.
        font.setPixelSize(56);
        font.setWeight(QFont::Bold);
        // Metrics are taken for an image of the same kind as the canvas, so both use the same
        // resolution.
        const QImage device = canvas(1, 1, black);
        const QFontMetricsF metrics(font, &device);
        if (align & Qt::AlignLeft) {
            const double left = 112 + metrics.leftBearing(QLatin1Char('H'));
            // The line begins at 108, its baseline lies one ascent lower, and the top of the H
            // stands one capital height above that baseline.
            const double top = 108 + metrics.ascent() - metrics.capHeight();
            QVERIFY2(std::abs(ink.left() - left) <= 1.5, qPrintable(where));
            QVERIFY2(std::abs(ink.top() - top) <= 1.5, qPrintable(where));
        } else {
            const double right = 488 - metrics.rightBearing(QLatin1Char('H'));
            // The bottom of the line is at 292 and the H stands on the baseline, one descent
            // higher.
            const double baseline = 292 - metrics.descent();
            // QRect's right and bottom name the last pixel inside, so 1 is added to get the edge
            // that the metrics describe.
            QVERIFY2(std::abs(ink.right() + 1 - right) <= 1.5, qPrintable(where));
            QVERIFY2(std::abs(ink.bottom() + 1 - baseline) <= 1.5, qPrintable(where));
        }
    }

    void longTextWraps() {
        const QColor black(0, 0, 0);
        Layer layer = textLayer(Layer::Text, "UNO DOS TRES CUATRO CINCO SEIS SIETE");
        layer.align = int(Qt::AlignLeft | Qt::AlignTop);
        const QRect ink =
            changedArea(paint(canvas(400, 400, black), layer, QRectF(0, 0, 300, 400)), black);
        QVERIFY(ink.isValid());
        // More than 168 rows of ink cannot come from one line of 56 pixel text, so the words must
        // have been broken over several lines.
        QVERIFY2(ink.height() > 3 * 56, qPrintable(QString::number(ink.height())));
        // The rectangle is 300 wide, and the text has to stop at the right inset, 300 - 12 = 288.
        QVERIFY(ink.right() < 288);
    }

    void overflowingTextIsCutAtItsRectangle_data() {
        QTest::addColumn<bool>("shadow");
        QTest::newRow("plain") << false;
        QTest::newRow("shadowed") << true;
    }
    void overflowingTextIsCutAtItsRectangle() {
        QFETCH(bool, shadow);
        const QColor black(0, 0, 0);
        const QColor grey(128, 128, 128);
        Layer layer = textLayer(Layer::Text,
                                "En el principio era el Verbo, y el Verbo era con "
                                "Dios, y el Verbo era Dios. Este era en el principio "
                                "con Dios. Todas las cosas por él fueron hechas.");
        layer.shadow = shadow;
        // Far too low for the passage: the insets leave 176 by 44 pixels, less than one line of 56
        // pixel text.
        const QRectF rect(100, 100, 200, 60);
        // The black outline could not be seen on a black canvas, so the shadowed row uses grey.
        const QColor canvasColour = shadow ? grey : black;
        const QRect ink =
            changedArea(paint(canvas(500, 400, canvasColour), layer, rect), canvasColour);
        // The outline copies are cut at their own moved rectangles (d = 3).
        const int d = shadow ? 3 : 0;
        // The inner rectangle, widened by the reach of the outline copies. They move 3 pixels to
        // the sides and up and 1.5 * 3 = 4.5 down, so the 9 rows allowed below are an upper bound,
        // not the exact reach.
        const QRect allowed = QRect(112, 108, 176, 44).adjusted(-d, -d, d, d + 2 * d);
        QVERIFY(ink.isValid());
        QVERIFY2(allowed.contains(ink), qPrintable(QStringLiteral("ink %1,%2 to %3,%4")
                                                       .arg(ink.left())
                                                       .arg(ink.top())
                                                       .arg(ink.right())
                                                       .arg(ink.bottom())));
    }

    void outlinePenIsBlackAtAlpha200() {
        const QColor clear(0, 0, 0, 0);
        Layer layer = textLayer(Layer::Text, "HOLA");
        layer.size = 100;
        layer.color = QColor(255, 255, 255);
        const QRectF rect(0, 0, 600, 200);
        // The reach of the letters alone, measured first, since the outline picture is judged by
        // its distance from them.
        const QRect text = changedArea(paint(canvas(600, 200, clear), layer, rect), clear);
        // Only the outline, with an invisible text colour.
        layer.shadow = true;
        // The letters keep their place but add nothing to the picture, which leaves the alpha of
        // the outline pen readable.
        layer.color = QColor(255, 255, 255, 0);
        const QImage outline = paint(canvas(600, 200, clear), layer, rect);
        // d = 5: rows 6 and 7 below the letters are reached only by the copy
        // moved down by 1.5 d, so they show one layer of the outline pen.
        int alpha = 0;
        // The other copies end at most 5 rows below the letters, and the lowest one reaches 7.5.
        // In rows nearer the text several copies overlap and their alpha adds up to more than 200.
        for (int y = text.bottom() + 6; y <= text.bottom() + 7; ++y)
            for (int x = 0; x < 600; ++x) {
                const QColor c = outline.pixelColor(x, y);
                // The maximum is taken because soft edges have less alpha; the fully covered
                // pixels show the pen itself.
                alpha = std::max(alpha, c.alpha());
                // Transparent pixels are skipped, as their colour means nothing. Those with some
                // alpha must be black, so no white from the text colour may leak in.
                if (c.alpha() > 0 && maxChannel(c) != 0) QFAIL(qPrintable(describe(c)));
            }
        QCOMPARE(alpha, 200);
        // 7.5 pixels: the last, partly covered row is the eighth.
        QCOMPARE(changedArea(outline, clear).bottom(), text.bottom() + 8);
    }

    void verseAppendsReferenceInOneBlock() {
        const QString passage = "Porque de tal manera amó Dios al mundo";
        const QString reference = "Juan 3:16 (RV1909)";
        const QRectF rect(0, 0, 640, 360);
        Layer verse = textLayer(Layer::Verse, passage);
        Layer text = textLayer(Layer::Text, passage);

        const QImage alone = paint(canvas(640, 360, canvasGrey), verse, rect, nullptr, 720);
        // Without a reference a verse must come out pixel for pixel like a text layer, with no
        // empty line reserved that would shift the centring.
        QCOMPARE(alone, paint(canvas(640, 360, canvasGrey), text, rect, nullptr, 720));

        verse.reference = reference;
        // The reference is expected as one more line of the same text, with the same font and
        // alignment, and not as a block of its own.
        text.text = passage + "\n" + reference;
        const QImage both = paint(canvas(640, 360, canvasGrey), verse, rect, nullptr, 720);
        QCOMPARE(both, paint(canvas(640, 360, canvasGrey), text, rect, nullptr, 720));
        // Guards the comparison above, which would also hold if the added line were drawn in
        // neither picture.
        QVERIFY(both != alone);

        // A text layer shows its reference field nowhere.
        Layer plain = textLayer(Layer::Text, passage);
        plain.reference = reference;
        QCOMPARE(paint(canvas(640, 360, canvasGrey), plain, rect, nullptr, 720), alone);
    }

    void subtitleStartsAtTheTop() {
        const QColor black(0, 0, 0);
        const QRectF rect(0, 0, 800, 600);
        Layer subtitle = textLayer(Layer::Subtitle, "AAAA");
        subtitle.align = int(Qt::AlignCenter);
        // A copy that differs in its kind alone, so a different position can come from nothing
        // else.
        Layer text = subtitle;
        text.kind = Layer::Text;

        const QRect captions = changedArea(paint(canvas(800, 600, black), subtitle, rect), black);
        const QRect centred = changedArea(paint(canvas(800, 600, black), text, rect), black);
        QVERIFY(captions.isValid() && centred.isValid());
        // The first line starts at the inset of 8, so the tops of its capitals must lie within the
        // next 56 rows, although the layer asks for vertical centring.
        QVERIFY2(captions.top() < 8 + 56, qPrintable(QString::number(captions.top())));
        // One line centred in 600 rows has its middle near row 300, which puts the top of the
        // letters well below 200.
        QVERIFY2(centred.top() > 200, qPrintable(QString::number(centred.top())));
        // The horizontal part of the alignment stays.
        QVERIFY(std::abs(captions.center().x() - centred.center().x()) <= 1);
        // Half of the 800 pixel width, with some slack because the ink of a word is not exactly as
        // wide as its advance.
        QVERIFY(std::abs(captions.center().x() - 400) <= 20);
    }

    void subtitleDimsEarlierLinesAboveTheNewest() {
        const QColor black(0, 0, 0);
        Layer layer = textLayer(Layer::Subtitle, "AAAA");
        // In a subtitle the reference carries the newest phrase and the text holds the earlier
        // ones.
        layer.reference = "BBBB";
        const QImage image = paint(canvas(800, 600, black), layer, QRectF(0, 0, 800, 600));

        // Rows with any text, split into the two blocks at the first gap.
        QList<int> brightest(600, 0);
        // Reduces the picture to the brightest value of each row. Soft edges are darker than the
        // pen, so the maximum over a block gives the colour its text was drawn in.
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                brightest[y] = std::max(brightest[y], maxChannel(image.pixelColor(x, y)));
        // One index walks down through empty rows, the first block, the gap and the second block,
        // so the steps below depend on their order. Capitals without descenders keep the gap
        // between the lines empty.
        int y = 0;
        while (y < 600 && brightest[y] == 0) ++y;
        int earlierMax = 0;
        const int earlierTop = y;
        for (; y < 600 && brightest[y] > 0; ++y) earlierMax = std::max(earlierMax, brightest[y]);
        // The first empty row after the block, one past its last lit row.
        const int earlierBottom = y;
        while (y < 600 && brightest[y] == 0) ++y;
        const int newestTop = y;
        int newestMax = 0;
        for (; y < 600 && brightest[y] > 0; ++y) newestMax = std::max(newestMax, brightest[y]);

        QVERIFY2(earlierTop < 8 + 56, qPrintable(QString::number(earlierTop)));
        // If the second line is missing, or the two lines touch, the walk runs to row 600 and the
        // first condition fails.
        QVERIFY2(newestTop < 600 && newestTop > earlierBottom,
                 qPrintable(QStringLiteral("%1 %2").arg(earlierBottom).arg(newestTop)));
        // White at alpha 255 * 0.55 over black.
        QVERIFY2(std::abs(earlierMax - 140) <= 3, qPrintable(QString::number(earlierMax)));
        // The newest phrase is drawn at full strength, without the dimming of the line above.
        QCOMPARE(newestMax, 255);
        // The newest line follows right after the earlier one, not centred below.
        QVERIFY2(newestTop < earlierTop + 2 * 70, qPrintable(QString::number(newestTop)));
    }
    void newestCaptionGoesBelowWrappedEarlierLines() {
        const QColor black(0, 0, 0);
        // Capitals only, so the line blocks are separated by empty rows.
        Layer layer = textLayer(Layer::Subtitle, "UNO DOS TRES CUATRO CINCO");
        layer.reference = "SEIS";
        layer.align = int(Qt::AlignLeft | Qt::AlignTop);
        const QImage image = paint(canvas(400, 600, black), layer, QRectF(0, 0, 400, 600));

        QList<int> blockMax;  // brightest value of each block of lit rows
        bool inBlock = false;
        for (int y = 0; y < 600; ++y) {
            int brightest = 0;
            for (int x = 0; x < 400; ++x)
                brightest = std::max(brightest, maxChannel(image.pixelColor(x, y)));
            // A lit row after a dark one opens a new block, starting from 0, and the rows that
            // follow raise its maximum. The last() call further down is reached after this append,
            // so the list is not empty there.
            if (brightest > 0 && !inBlock) blockMax.append(0);
            inBlock = brightest > 0;
            if (inBlock) blockMax.last() = std::max(blockMax.last(), brightest);
        }
        // At least two wrapped lines and the newest one. Fewer would mean that the text did not
        // wrap, or that the newest phrase was drawn over an earlier line.
        QVERIFY2(blockMax.size() >= 3, qPrintable(QString::number(blockMax.size())));
        // Leaves out the last block. The limit of 143 is the dimmed white of 255 * 0.55, about
        // 140, plus the same slack of 3 as in the test above, so every wrapped line has to be
        // dimmed and not just the first.
        for (int i = 0; i + 1 < blockMax.size(); ++i)
            QVERIFY2(blockMax[i] <= 143, qPrintable(QString::number(blockMax[i])));
        // The block at full white has to be the lowest one, which places the newest phrase below
        // all the wrapped lines.
        QCOMPARE(blockMax.last(), 255);
    }
};

// Drawing text needs the application object that this main creates before the tests run. The moc
// include has to follow the class, as it refers to its declaration.
QTEST_MAIN(TstDrawLayer)
#include "tst_draw_layer.moc"
