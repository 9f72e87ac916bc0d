/*
 * Checks that PictureCache hands back the kept picture while nothing visible has changed, and
 * paints anew otherwise. Tests compose once to fill the cache, change the scene or the inputs,
 * compose again and ask reused() about that latest call. Where the pixels matter, the result is
 * compared with a direct composeScene call or with a flat colour, so a wrong picture fails even
 * when reused() gives the expected answer.
 */
#include <QPainter>
#include <QTest>
#include <functional>
#include <memory>

#include "media/media.h"
#include "picture_checks.h"
#include "render/composer.h"
#include "render/frame.h"
#include "render/picture_cache.h"
#include "scene/layer.h"
#include "scene/scene_def.h"

using checks::mismatch;

using Change = std::function<void(SceneDef&, ComposeInputs&)>;
// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so the function type has
// to be declared there. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(Change)

namespace {

// A static hall scene as a service has it: a picture behind, a text, the
// subtitle box and a camera layer while no camera is open.
struct StaticHall {
    // Not connected to the inputs here. Tests that open the camera point in.cameraFrame at this
    // member, so the hall has to outlive the compose calls that use it.
    lumora::Frame camera = checks::uniformFrame(32, 18, QColor(0, 200, 0));
    std::shared_ptr<lumora::Frame> background =
        std::make_shared<lumora::Frame>(checks::uniformFrame(16, 9, QColor(20, 40, 60)));
    SceneDef scene;
    ComposeInputs in;

    // The tests reach the layers by position: 0 image, 1 text, 2 subtitle, 3 camera. Changing the
    // order of the push_back calls would make them alter the wrong layer.
    StaticHall() {
        Layer image;
        image.kind = Layer::Image;
        image.image = background;
        scene.layers.push_back(image);

        Layer text;
        text.kind = Layer::Text;
        text.text = QStringLiteral("Bienvenidos");
        text.x = 0.1;
        text.y = 0.1;
        text.w = 0.5;
        text.h = 0.2;
        scene.layers.push_back(text);

        Layer subtitle;
        subtitle.kind = Layer::Subtitle;
        subtitle.y = 0.7;
        subtitle.h = 0.3;
        scene.layers.push_back(subtitle);

        Layer cameraLayer;
        cameraLayer.kind = Layer::Camera;
        // On a picture 1920 wide the camera starts at 0.7 * 1920 = 1344 and is 576 wide.
        cameraLayer.x = 0.7;
        cameraLayer.w = 0.3;
        cameraLayer.h = 0.3;
        scene.layers.push_back(cameraLayer);

        in.hall = true;
        in.subtitlesOn = true;
        in.captionLines = QStringList{QStringLiteral("Uno."), QStringLiteral("Dos.")};
        in.separator = QStringLiteral("\n");
        // Gives "Uno.\nDos."; the lines, the separator and the joined text are separate inputs,
        // and later tests change one without updating the others.
        in.captionText = in.captionLines.join(in.separator);
    }
};

}  // namespace

class TstPictureCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unchangedStaticPictureIsReused() {
        StaticHall hall;
        PictureCache cache;
        const QImage first = cache.compose(hall.scene, hall.in);
        QVERIFY(!cache.reused());
        QCOMPARE(first, composeScene(hall.scene, hall.in));
        for (int i = 0; i < 3; ++i) {
            const QImage again = cache.compose(hall.scene, hall.in);
            QVERIFY(cache.reused());
            // Equal addresses prove that the pixels were shared and not painted or copied again.
            // constBits() is needed because bits() would detach the image and give it a buffer of
            // its own.
            QCOMPARE(again.constBits(), first.constBits());
        }
    }

    // Each row makes a single kind of change to the hall, so a failing row names the input that
    // the cache did not notice. An input added to the composer needs a row here as well.
    void anyChangeIsPainted_data() {
        QTest::addColumn<Change>("change");
        QTest::newRow("title") << Change([](SceneDef&, ComposeInputs& in) { in.title = "T"; });
        QTest::newRow("band") << Change([](SceneDef&, ComposeInputs& in) { in.band = true; });
        QTest::newRow("caption text") << Change(
            [](SceneDef&, ComposeInputs& in) { in.captionText += QStringLiteral(" Tres."); });
        // captionText stays as it was, so the lines have to be compared on their own.
        QTest::newRow("caption lines") << Change(
            [](SceneDef&, ComposeInputs& in) { in.captionLines.append(QStringLiteral("Tres.")); });
        QTest::newRow("separator")
            << Change([](SceneDef&, ComposeInputs& in) { in.separator = QStringLiteral("\n\n"); });
        QTest::newRow("captions switched off")
            << Change([](SceneDef&, ComposeInputs& in) { in.subtitlesOn = false; });
        QTest::newRow("preview") << Change([](SceneDef&, ComposeInputs& in) { in.preview = true; });
        QTest::newRow("size") << Change([](SceneDef&, ComposeInputs& in) {
            in.width = 1280;
            in.height = 720;
        });
        QTest::newRow("stream picture")
            << Change([](SceneDef&, ComposeInputs& in) { in.hall = false; });
        QTest::newRow("layer text") << Change(
            [](SceneDef& s, ComposeInputs&) { s.layers[1].text = QStringLiteral("Bienvenidas"); });
        // One hundredth of the width is about 19 pixels at 1920.
        QTest::newRow("layer moved")
            << Change([](SceneDef& s, ComposeInputs&) { s.layers[1].x += 0.01; });
        QTest::newRow("layer colour")
            << Change([](SceneDef& s, ComposeInputs&) { s.layers[1].color = QColor(255, 255, 0); });
        QTest::newRow("layer hidden")
            << Change([](SceneDef& s, ComposeInputs&) { s.layers[1].visible = false; });
        QTest::newRow("layer opacity")
            << Change([](SceneDef& s, ComposeInputs&) { s.layers[0].opacity = 0.5; });
        QTest::newRow("layer added") << Change([](SceneDef& s, ComposeInputs&) {
            Layer colour;
            colour.kind = Layer::Color;
            colour.w = 0.1;
            s.layers.push_back(colour);
        });
        // Takes out the text layer; the subtitle and camera layers move down one place.
        QTest::newRow("layer removed")
            << Change([](SceneDef& s, ComposeInputs&) { s.layers.erase(s.layers.begin() + 1); });
        // The new frame has the same size as the old one, so comparing sizes would not reveal the
        // change.
        QTest::newRow("image replaced") << Change([](SceneDef& s, ComposeInputs&) {
            s.layers[0].image =
                std::make_shared<lumora::Frame>(checks::uniformFrame(16, 9, QColor(200, 40, 60)));
        });
    }
    void anyChangeIsPainted() {
        QFETCH(Change, change);
        StaticHall hall;
        PictureCache cache;
        // Fills the cache; without this call the next one would paint anyway and prove nothing.
        cache.compose(hall.scene, hall.in);
        change(hall.scene, hall.in);
        const QImage changed = cache.compose(hall.scene, hall.in);
        QVERIFY(!cache.reused());
        QCOMPARE(changed, composeScene(hall.scene, hall.in));
        // And the changed picture is the one kept from now on.
        cache.compose(hall.scene, hall.in);
        QVERIFY(cache.reused());
    }

    void captionBoxTextChangeIsPainted() {
        // Without a subtitle layer the captions reach the picture only
        // through the caption box.
        StaticHall hall;
        // Position 2 is the subtitle layer.
        hall.scene.layers.erase(hall.scene.layers.begin() + 2);
        PictureCache cache;
        cache.compose(hall.scene, hall.in);
        // captionLines keeps the old sentences, so this text is the one input that differs.
        hall.in.captionText = QStringLiteral("Otra frase.");
        const QImage changed = cache.compose(hall.scene, hall.in);
        QVERIFY(!cache.reused());
        QCOMPARE(changed, composeScene(hall.scene, hall.in));
    }

    void cameraOpeningIsPainted() {
        StaticHall hall;
        PictureCache cache;
        cache.compose(hall.scene, hall.in);
        // The scene itself is untouched; what changes is that its camera layer now has a frame to
        // show.
        hall.in.cameraFrame = &hall.camera;
        const QImage withCamera = cache.compose(hall.scene, hall.in);
        QVERIFY(!cache.reused());
        // The rectangle lies well inside the camera area, which spans columns 1344 to 1919 on a
        // 1920 x 1080 picture, so scaled edges do not affect the check.
        const QString m = mismatch(withCamera, QRect(1400, 50, 400, 200), QColor(0, 200, 0));
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void liveSourcesArePaintedEveryTime_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("camera") << int(Layer::Camera);
        QTest::newRow("video") << int(Layer::Video);
        QTest::newRow("screen") << int(Layer::Screen);
    }
    void liveSourcesArePaintedEveryTime() {
        QFETCH(int, kind);
        lumora::Frame camera = checks::uniformFrame(32, 18, QColor(0, 200, 0));
        Layer live;
        live.kind = Layer::Kind(kind);
        // Points at the frame the layer takes its picture from: the one in the inputs for a
        // camera, the one inside the media object for video and screen.
        lumora::Frame* source = &camera;
        if (live.kind != Layer::Camera) {
            live.media = std::make_shared<Media>();
            live.media->frame = camera;
            source = &live.media->frame;
        }
        SceneDef scene;
        // The scene gets a copy of the layer, but the copy shares the same media, so writing
        // through source still reaches it.
        scene.layers.push_back(live);
        ComposeInputs in;
        // 320 x 180 has the same 16:9 shape as the 32 x 18 source, so the layer can fill the
        // picture without bars.
        in.width = 320;
        in.height = 180;
        in.cameraFrame = &camera;

        PictureCache cache;
        cache.compose(scene, in);
        // The source delivers a new picture into the same frame object.
        *source = checks::uniformFrame(32, 18, QColor(200, 0, 0));
        // Neither the scene nor any pointer in the inputs has changed, so a cache that compared
        // only those would return the old green picture.
        const QImage next = cache.compose(scene, in);
        QVERIFY(!cache.reused());
        const QString m = mismatch(next, next.rect(), QColor(200, 0, 0));
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void hiddenLiveLayerKeepsThePictureStatic() {
        StaticHall hall;
        hall.in.cameraFrame = &hall.camera;
        // The camera is open but its layer is not visible, so new camera frames cannot alter the
        // picture and it may be reused.
        hall.scene.layers[3].visible = false;
        PictureCache cache;
        cache.compose(hall.scene, hall.in);
        cache.compose(hall.scene, hall.in);
        QVERIFY(cache.reused());
    }

    void paintingOnAHandedOutPictureLeavesTheKeptOneAlone() {
        StaticHall hall;
        PictureCache cache;
        // The returned QImage may share its pixels with the kept one. QImage copies on write, so
        // painting detaches this copy first. The inner block ends the painter before the cache is
        // used again.
        QImage handedOut = cache.compose(hall.scene, hall.in);
        {
            // What the cross-fade does to the stream Program picture.
            QPainter painter(&handedOut);
            painter.fillRect(handedOut.rect(), Qt::red);
        }
        const QImage again = cache.compose(hall.scene, hall.in);
        QVERIFY(cache.reused());
        QCOMPARE(again, composeScene(hall.scene, hall.in));
    }

    void clearForcesARepaint() {
        StaticHall hall;
        PictureCache cache;
        cache.compose(hall.scene, hall.in);
        // The inputs stay equal, so without clear() the second compose would reuse the picture.
        cache.clear();
        cache.compose(hall.scene, hall.in);
        QVERIFY(!cache.reused());
    }
};

QTEST_MAIN(TstPictureCache)
#include "tst_picture_cache.moc"
