/*
 * Composes small scenes with composeScene and reads the resulting pixels back to check layers, the
 * title band and the captions. A test fills a SceneDef with layers and a ComposeInputs with the
 * picture's size, texts and switches, then hands both over and compares areas of the returned
 * QImage with expected colours, or with a second composed picture. The band belongs to the stream
 * picture and the caption box to the hall picture, so the inputs start from streamInputs or
 * hallInputs. Font sizes, cuts and caption filling are also checked directly through the functions
 * that compute them.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "picture_checks.h"
#include "render/composer.h"
#include "render/frame.h"
#include "scene/layer.h"
#include "scene/scene_def.h"

using checks::mismatch;
using checks::whitePixels;

namespace {

// Spelled with full alpha because the picture must be opaque where nothing is painted, not merely
// dark.
const QColor black(0, 0, 0, 255);

// The rectangle is in fractions of the picture, not pixels, so the default of 0, 0, 1, 1 covers a
// picture of any size.
Layer colourLayer(QColor fill, QRectF rect = QRectF(0, 0, 1, 1)) {
    Layer layer;
    layer.kind = Layer::Color;
    layer.fill = fill;
    layer.x = rect.x();
    layer.y = rect.y();
    layer.w = rect.width();
    layer.h = rect.height();
    return layer;
}

// A subtitle box along the bottom edge, clear of the hall caption box.
Layer subtitleLayer() {
    Layer layer;
    layer.kind = Layer::Subtitle;
    // On a 1080 row picture 0.9 and 0.1 give rows 972 to 1079, the strip that
    // composeLeavesTheCallersSceneAlone searches for the caption.
    layer.y = 0.9;
    layer.h = 0.1;
    return layer;
}

// The hall flag stays at its default, which the tests take to mean the stream picture.
ComposeInputs streamInputs(int width = 1920, int height = 1080) {
    ComposeInputs in;
    in.width = width;
    in.height = height;
    return in;
}

// Width and height stay at their defaults; composeLeavesTheCallersSceneAlone reads the result as a
// 1920 by 1080 picture.
ComposeInputs hallInputs() {
    ComposeInputs in;
    in.hall = true;
    return in;
}

// Words of five characters and a space, numbered so no two lines look alike.
QString words(int chars) {
    // Each round adds six characters, "w0000 ", "w0001 " and so on, until there are enough, and
    // the final cut trims the surplus. For 800 characters the loop stops after 134 words, 804
    // characters, and the last word is left as "w0".
    QString text;
    for (int i = 0; text.size() < chars; ++i)
        text += QStringLiteral("w%1 ").arg(i, 4, 10, QChar('0'));
    return text.left(chars);
}

// Must match, character for character, what fillSubtitleLayers writes in Preview when there is no
// caption to show. It holds accented letters, so the tests turn it into a QString with fromUtf8.
const char* placeholder =
    "Aquí aparecerá la traducción en vivo: se escribe de izquierda a derecha y hacia abajo, sin "
    "moverse; al llenarse salen las frases de arriba y la nueva queda resaltada.";

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data builds the table for the slot
// without that ending, and QFETCH there must use the same column names and types as addColumn.
class TstComposer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest pins every paint device to 96 dpi; the studio runs with the
    // desktop's, which the 144 dpi run of this test sets.
    void initTestCase() { QCoreApplication::setAttribute(Qt::AA_Use96Dpi, false); }

    void emptySceneIsOpaqueBlack_data() {
        QTest::addColumn<bool>("hall");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("stream landscape") << false << 1920 << 1080;
        QTest::newRow("stream portrait") << false << 1080 << 1920;
        QTest::newRow("hall") << true << 1920 << 1080;
    }
    void emptySceneIsOpaqueBlack() {
        QFETCH(bool, hall);
        QFETCH(int, width);
        QFETCH(int, height);
        ComposeInputs in = streamInputs(width, height);
        // Setting the flag on top of the stream inputs sends both kinds of picture through the
        // same checks at a chosen size.
        in.hall = hall;
        const QImage picture = composeScene(SceneDef(), in);
        // Format and size come first, so the pixel scan below runs over a picture of the expected
        // shape.
        QCOMPARE(picture.format(), QImage::Format_RGBA8888);
        QCOMPARE(picture.size(), QSize(width, height));
        const QString m = mismatch(picture, picture.rect(), black);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void layersPaintBottomFirstInTheirRectangles() {
        SceneDef scene;
        scene.layers.push_back(colourLayer(QColor(0, 0, 255)));
        // On 400 by 200 pixels this rectangle starts at 0.25 * 400 = 100 and 0.5 * 200 = 100 and
        // measures 200 by 50. Being later in the list, it has to cover the blue layer there.
        scene.layers.push_back(colourLayer(QColor(255, 0, 0), QRectF(0.25, 0.5, 0.5, 0.25)));
        const QImage picture = composeScene(scene, streamInputs(400, 200));
        QString m = mismatch(picture, QRect(100, 100, 200, 50), QColor(255, 0, 0));
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // Strips above, below, left and right of the red rectangle. Together with it they tile the
        // whole picture, so a layer painted one pixel too large or too small is caught.
        for (const QRect& outside : {QRect(0, 0, 400, 100), QRect(0, 150, 400, 50),
                                     QRect(0, 100, 100, 50), QRect(300, 100, 100, 50)}) {
            m = mismatch(picture, outside, QColor(0, 0, 255));
            QVERIFY2(m.isEmpty(), qPrintable(m));
        }
    }

    void hiddenLayersAreNotPainted_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("painted");
        QTest::newRow("visible, opaque") << true << 1.0 << true;
        QTest::newRow("invisible") << false << 1.0 << false;
        QTest::newRow("opacity 0") << true << 0.0 << false;
        // An opacity below zero has to act like zero instead of reaching the painter as it is.
        QTest::newRow("negative opacity") << true << -0.5 << false;
        QTest::newRow("invisible at opacity 0") << false << 0.0 << false;
    }
    void hiddenLayersAreNotPainted() {
        QFETCH(bool, visible);
        QFETCH(double, opacity);
        QFETCH(bool, painted);
        Layer layer = colourLayer(QColor(255, 0, 0));
        layer.visible = visible;
        layer.opacity = opacity;
        SceneDef scene;
        scene.layers.push_back(layer);
        const QImage picture = composeScene(scene, streamInputs(64, 36));
        const QString m = mismatch(picture, picture.rect(), painted ? QColor(255, 0, 0) : black);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void layerOpacityBlendsOverWhatLiesBehind() {
        Layer top = colourLayer(QColor(255, 255, 255));
        top.opacity = 0.5;
        SceneDef scene;
        scene.layers.push_back(top);
        const QImage picture = composeScene(scene, streamInputs(64, 36));
        // Half of 255 is 127.5, which may be rounded either way, so one step of difference is
        // accepted.
        const QString m = mismatch(picture, picture.rect(), QColor(128, 128, 128), 1);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void cameraLayersShowTheCameraFrame() {
        const lumora::Frame camera = checks::uniformFrame(32, 18, QColor(0, 200, 0));
        SceneDef scene;
        scene.layers.emplace_back();  // a camera layer over the whole picture
        ComposeInputs in = streamInputs(320, 180);
        // No camera frame is set yet, and the missing picture must leave the scene black instead
        // of failing.
        QString m = mismatch(composeScene(scene, in), QRect(0, 0, 320, 180), black);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // The inputs hold a pointer to the frame, so the frame has to live until composing is
        // done.
        in.cameraFrame = &camera;
        m = mismatch(composeScene(scene, in), QRect(0, 0, 320, 180), QColor(0, 200, 0));
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void overlayBelongsToItsPicture_data() {
        QTest::addColumn<bool>("hall");
        QTest::addColumn<bool>("band");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("subtitlesOn");
        QTest::addColumn<QString>("captionText");
        QTest::addColumn<bool>("withSubtitleLayer");
        QTest::addColumn<bool>("bandDrawn");
        QTest::addColumn<bool>("boxDrawn");
        const QString caption = QStringLiteral("For God so loved the world");
        // In the stream rows the band appears when it is switched on or when there is a title;
        // either one is enough. Captions alone add neither band nor box there.
        QTest::newRow("stream, band on, empty title")
            << false << true << QString() << false << QString() << false << true << false;
        QTest::newRow("stream, band off, title") << false << false << QStringLiteral("Culto")
                                                 << false << QString() << false << true << false;
        QTest::newRow("stream, band off, no title")
            << false << false << QString() << false << QString() << false << false << false;
        QTest::newRow("stream, captions on")
            << false << false << QString() << true << caption << false << false << false;
        QTest::newRow("hall, band on and title") << true << true << QStringLiteral("Culto") << false
                                                 << QString() << false << false << false;
        // The hall box needs three things at once: captions switched on, some caption text, and no
        // subtitle layer in the scene. The rows after this one take away one of them at a time.
        QTest::newRow("hall, empty scene, captions on")
            << true << false << QString() << true << caption << false << false << true;
        QTest::newRow("hall, captions switched off")
            << true << false << QString() << false << caption << false << false << false;
        QTest::newRow("hall, captions with a subtitle layer")
            << true << false << QString() << true << caption << true << false << false;
        QTest::newRow("hall, no caption text")
            << true << false << QString() << true << QString() << false << false << false;
    }
    void overlayBelongsToItsPicture() {
        QFETCH(bool, hall);
        QFETCH(bool, band);
        QFETCH(QString, title);
        QFETCH(bool, subtitlesOn);
        QFETCH(QString, captionText);
        QFETCH(bool, withSubtitleLayer);
        QFETCH(bool, bandDrawn);
        QFETCH(bool, boxDrawn);
        ComposeInputs in = streamInputs();
        in.hall = hall;
        in.band = band;
        in.title = title;
        in.subtitlesOn = subtitlesOn;
        in.captionText = captionText;
        // With an empty text this is a list of one empty line, not an empty list, so the row
        // without caption text also covers that form.
        in.captionLines = QStringList{captionText};
        SceneDef scene;
        if (withSubtitleLayer) scene.layers.push_back(subtitleLayer());
        const QImage picture = composeScene(scene, in);

        // A corner of the band the title never reaches.
        const QRect bandCorner(bandRect(1920, 1080).topLeft() + QPoint(2, 2), QSize(10, 4));
        const QString m = mismatch(picture, bandCorner, checks::bandOverBlack(), 1);
        // Both outcomes are tested with one comparison: an empty mismatch means the band is there.
        // When a band shows up unexpectedly there is no mismatch to report, hence the substitute
        // message.
        QVERIFY2(m.isEmpty() == bandDrawn, qPrintable(m.isEmpty() ? "band drawn" : m));

        // The caption box above the band's top edge, where a title never goes.
        QRect box = captionBoxRect(1920, 1080);
        // QRect's bottom is the last row inside, so the box ends at row 841 when the band starts
        // at 842.
        box.setBottom(bandRect(1920, 1080).top() - 1);
        const int white = whitePixels(picture, box);
        // A threshold is used because the exact number of white pixels depends on the font.
        QVERIFY2((white > 500) == boxDrawn, qPrintable(QString::number(white)));
    }

    void bandRectangleAt1920x1080() {
        ComposeInputs in = streamInputs();
        in.band = true;
        const QImage picture = composeScene(SceneDef(), in);
        QCOMPARE(bandRect(1920, 1080), QRect(76, 842, 1766, 162));
        const QColor band = checks::bandOverBlack();
        struct Probe {
            QPoint at;
            QColor colour;
        };
        // Pairs of pixels on both sides of each edge. The band covers columns 76 to 76 + 1766 - 1
        // = 1841 and rows 842 to 842 + 162 - 1 = 1003, so columns 75 and 1842 and rows 841 and
        // 1004 must still be black.
        for (const Probe& p :
             {Probe{{75, 900}, black}, Probe{{76, 900}, band}, Probe{{1841, 900}, band},
              Probe{{1842, 900}, black}, Probe{{200, 841}, black}, Probe{{200, 842}, band},
              Probe{{200, 1003}, band}, Probe{{200, 1004}, black}}) {
            const QString m = mismatch(picture, QRect(p.at, QSize(1, 1)), p.colour, 1);
            QVERIFY2(m.isEmpty(), qPrintable(m));
        }
        // With an empty title nothing but the band itself is drawn.
        QCOMPARE(whitePixels(picture, picture.rect()), 0);
    }

    void bandFontFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("points");
        // The rows agree with width / 45 cut to a whole number, with 16 as the smallest size: 764
        // / 45 is 16.98 and gives 16, 765 / 45 is exactly 17, and 200 / 45 is raised from 4 to 16.
        QTest::newRow("764") << 764 << 16;
        QTest::newRow("765") << 765 << 17;
        QTest::newRow("1080") << 1080 << 24;
        QTest::newRow("1920") << 1920 << 42;
        QTest::newRow("narrow") << 200 << 16;
    }
    void bandFontFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(int, points);
        QCOMPARE(bandPointSize(width), points);
    }

    void captionFontFollowsTheHeight_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("points");
        // The rows agree with height / 16 cut to a whole number: 271 gives 16, 272 gives 17, and
        // 1080 / 16 = 67.5 gives 67.
        QTest::newRow("271") << 271 << 16;
        QTest::newRow("272") << 272 << 17;
        QTest::newRow("1080") << 1080 << 67;
    }
    void captionFontFollowsTheHeight() {
        QFETCH(int, height);
        QFETCH(int, points);
        QCOMPARE(captionPointSize(height), points);
    }

    void bandTextSizeIgnoresTheDesktopDpi() {
        // 42 points are 56 pixels at 96 dpi on every desktop; the capital
        // height of the bold sans font is about 0.73 of that.
        qInfo("desktop dpi %g", QGuiApplication::primaryScreen()->logicalDotsPerInchY());
        ComposeInputs in = streamInputs();
        // An H has a flat top and foot and nothing below the baseline, so its lit rows span the
        // capital height.
        in.title = QStringLiteral("HHHH");
        const QImage picture = composeScene(SceneDef(), in);
        QCOMPARE(picture.logicalDpiY(), 96);
        int top = -1, bottom = -1;
        const QRect band = bandRect(1920, 1080);
        for (int y = band.top(); y <= band.bottom(); ++y)
            if (whitePixels(picture, QRect(band.left(), y, band.width(), 1)) > 0) {
                // The top is set once and the bottom moves with each lit row. If no row is lit
                // both stay at -1, the height comes out as 1, and the range check below fails.
                if (top < 0) top = y;
                bottom = y;
            }
        const int capHeight = bottom - top + 1;
        // 0.73 * 56 is about 41, and the range leaves room for different fonts. Scaled at 144 dpi
        // the text would be 84 pixels high with capitals near 61, far outside it.
        QVERIFY2(capHeight >= 36 && capHeight <= 46, qPrintable(QString::number(capHeight)));
    }

    void titleIsCutTo500Characters() {
        // Tall enough for the whole 600 characters to fit in the band, so
        // any character past the cut would show.
        ComposeInputs in = streamInputs(764, 2500);
        // One hundred whole words of six characters. The cut at 500 falls inside w0083 and leaves
        // "w0", so a cut even one character later would draw another digit.
        const QString title = words(600);
        in.title = title;
        const QImage full = composeScene(SceneDef(), in);
        in.title = title.left(500);
        QCOMPARE(full, composeScene(SceneDef(), in));
        // Ten characters less must change the picture. This shows that the end of the text is
        // really drawn; if it were clipped away, the equality above would hold with no cut at all.
        in.title = title.left(490);
        QVERIFY(full != composeScene(SceneDef(), in));
    }

    void captionBoxIsCutTo700Characters() {
        // Wide enough for more than 700 characters to fit in the box.
        ComposeInputs in = hallInputs();
        in.width = 8000;
        in.subtitlesOn = true;
        const QString caption = words(800);
        in.captionText = caption;
        const QImage full = composeScene(SceneDef(), in);
        in.captionText = caption.left(700);
        QCOMPARE(full, composeScene(SceneDef(), in));
        // 690 characters are exactly 115 words, so the 700 character caption shows "w0115 w011"
        // beyond them. The difference proves that the box has room up to the cut.
        in.captionText = caption.left(690);
        QVERIFY(full != composeScene(SceneDef(), in));

        // The subtitle layer keeps the whole text.
        SceneDef scene;
        scene.layers.push_back(subtitleLayer());
        in.captionText = caption;
        // The scene is filled in place here, and the return value says that there was a subtitle
        // layer to fill.
        QVERIFY(fillSubtitleLayers(scene, in));
        QCOMPARE(scene.layers[0].text, caption);
    }

    void cutsNeverSplitASurrogatePair() {
        // The clef lies outside the basic plane, so it takes two UTF-16 units in a QString, and a
        // plain cut after three units would keep half of it.
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        const QString text = QStringLiteral("ab") + clef + QStringLiteral("cd");
        QCOMPARE(firstChars(text, 2), QStringLiteral("ab"));
        // Three characters of "ab" and the clef are four UTF-16 units; the result must hold the
        // clef whole.
        QCOMPARE(firstChars(text, 3), QStringLiteral("ab") + clef);
        QCOMPARE(firstChars(text, 10), text);
        QCOMPARE(firstChars(QString(), 5), QString());
    }

    void subtitleLayersGetTheCaptions_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("subtitlesOn");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reference");
        const QStringList one{QStringLiteral("Dios es amor.")};
        const QStringList three{QStringLiteral("Uno."), QStringLiteral("Dos."),
                                QStringLiteral("Tres.")};
        QTest::newRow("one phrase, one per line") << one << "\n"
                                                  << true << false << "Dios es amor." << QString();
        // Phrases joined by a space run on in one paragraph, so no newest line can be set apart
        // and the reference stays empty.
        QTest::newRow("three phrases joined")
            << three << " " << true << false << "Uno. Dos. Tres." << QString();
        QTest::newRow("three phrases, one per line") << three << "\n"
                                                     << true << false << "Uno.\nDos."
                                                     << "Tres.";
        // The text, one line break and the reference together spell the whole caption. With a
        // blank line as separator the reference therefore keeps the second break: "Uno.\n\nDos."
        // and "\nTres." give back all three phrases.
        QTest::newRow("three phrases, blank line between") << three << "\n\n"
                                                           << true << false << "Uno.\n\nDos."
                                                           << "\nTres.";
        QTest::newRow("switched off") << three << "\n" << false << false << QString() << QString();
        QTest::newRow("switched off in Preview")
            << three << "\n"
            << false << true << QString::fromUtf8(placeholder) << QString();
        QTest::newRow("no captions in Preview")
            << QStringList() << "\n"
            << true << true << QString::fromUtf8(placeholder) << QString();
        QTest::newRow("captions in Preview") << three << "\n\n"
                                             << true << true << "Uno.\n\nDos."
                                             << "\nTres.";
    }
    void subtitleLayersGetTheCaptions() {
        QFETCH(QStringList, lines);
        QFETCH(QString, separator);
        QFETCH(bool, subtitlesOn);
        QFETCH(bool, preview);
        QFETCH(QString, text);
        QFETCH(QString, reference);
        ComposeInputs in = hallInputs();
        in.captionLines = lines;
        in.captionText = lines.join(separator);
        in.separator = separator;
        in.subtitlesOn = subtitlesOn;
        in.preview = preview;

        SceneDef scene;
        // Starts from old texts so that the rows expecting empty strings prove that both fields
        // are cleared, not just left alone.
        Layer stale = subtitleLayer();
        stale.text = QStringLiteral("old caption");
        stale.reference = QStringLiteral("old reference");
        scene.layers.push_back(stale);
        scene.layers.push_back(colourLayer(Qt::red));
        // Subtitle layers stand on both sides of a colour layer, so filling must reach more than
        // the first one and skip other kinds.
        scene.layers.push_back(stale);
        QVERIFY(fillSubtitleLayers(scene, in));
        for (size_t i : {size_t(0), size_t(2)}) {
            QCOMPARE(scene.layers[i].text, text);
            QCOMPARE(scene.layers[i].reference, reference);
        }
        QCOMPARE(scene.layers[1].text, QString());
    }

    void composeLeavesTheCallersSceneAlone() {
        SceneDef scene;
        scene.layers.push_back(subtitleLayer());
        ComposeInputs in = hallInputs();
        in.subtitlesOn = true;
        in.captionText = QStringLiteral("Hola");
        in.captionLines = QStringList{in.captionText};
        const QImage picture = composeScene(scene, in);
        // The caption is drawn, as the last check here shows, yet the caller's layer keeps its
        // empty text.
        QCOMPARE(scene.layers[0].text, QString());
        // The caption went to the layer, not to the caption box.
        QCOMPARE(whitePixels(picture, captionBoxRect(1920, 1080)), 0);
        // Without this check the two above would also pass if the caption were drawn nowhere.
        QVERIFY(whitePixels(picture, QRect(0, 972, 1920, 108)) > 50);
    }

    void zeroSizeGivesANullPicture() {
        // Zero size is accepted as input and answered with a null image, so callers have to test
        // for it before using the picture.
        QVERIFY(composeScene(SceneDef(), streamInputs(0, 0)).isNull());
    }
};

// Supplies this test's own main, with the application object that fonts and screens need. The moc
// include below must stay because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstComposer)
#include "tst_composer.moc"
