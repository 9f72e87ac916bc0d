/*
 * Checks how a scene layer is read from JSON and written back, how a scene keeps its layers in
 * order, and what the starting scenes contain. Small JSON fragments go through fromJson and the
 * resulting fields are compared, then toJson output is compared by key list and value, often after
 * a second read. Two rules run through the cases: reading accepts a key whatever the kind is,
 * while writing picks the keys by kind. Malformed values fall back or are clamped instead of
 * raising an error. The interface language is shared state that decides labels and starting names,
 * so it is put back to Spanish after each test.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <vector>

#include "app/i18n.h"
#include "media/media.h"
#include "render/frame.h"
#include "scene/default_scene.h"
#include "scene/layer.h"
#include "scene/scene_def.h"

namespace {

// Stops the whole run on malformed JSON, because otherwise a typo in test data would give an empty
// object and look like a layer full of defaults. JSON that parses but is not an object still comes
// back as an empty object.
QJsonObject parse(const char* json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON %s: %s", json, qPrintable(error.errorString()));
    return doc.object();
}

// What a project save and open does to one layer: text in between.
Layer throughFile(const Layer& layer) {
    // Going through bytes instead of handing the object straight back makes numbers and accented
    // text survive real serialisation, which an in-memory copy would not exercise.
    const QByteArray bytes = QJsonDocument(layer.toJson()).toJson();
    return Layer::fromJson(QJsonDocument::fromJson(bytes).object());
}

// Both sides of a key comparison have to be sorted the same way, so callers also sort their
// expected list. After that a difference means a missing or extra key, not another order.
QStringList sortedKeys(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// The keys written for each kind tested here. The list is in reading order, not sorted, so a test
// that compares against it must copy and sort it first.
const QStringList baseKeys = {"kind", "name", "visible", "opacity", "x", "y", "w", "h", "cover"};
// The extra keys shared by the text, verse and subtitle kinds. A new stored text property has to
// be added here, or the key comparison for those three kinds fails.
const QStringList textKeys = {"text",  "reference",  "font",  "size",  "bold",
                              "color", "background", "align", "shadow"};

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot without that ending, which then runs once for each row.
class TstLayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and after each data row, even when one fails.
    // Without it a test that switches to English would leave later ones, which expect names such
    // as "Escena 1", in the wrong language.
    void cleanup() { lumora_i18n::language() = QStringLiteral("es"); }

    // The member defaults and the fallbacks used while reading have to agree, so a
    // default-constructed layer and one read from an empty object pass the same checks. Changing a
    // default in just one of the two places fails here.
    void emptyObjectGivesEveryDefault() {
        const std::vector<Layer> layers = {Layer(), Layer::fromJson(QJsonObject())};
        for (const Layer& layer : layers) {
            QCOMPARE(layer.kind, Layer::Camera);
            QCOMPARE(layer.name, QString());
            QCOMPARE(layer.visible, true);
            QCOMPARE(layer.opacity, 1.0);
            QCOMPARE(QRectF(layer.x, layer.y, layer.w, layer.h), QRectF(0, 0, 1, 1));
            QCOMPARE(layer.path, QString());
            QVERIFY(!layer.image);
            QCOMPARE(layer.text, QString());
            QCOMPARE(layer.reference, QString());
            QCOMPARE(layer.font, QStringLiteral("Arial"));
            QCOMPARE(layer.size, 56);
            QCOMPARE(layer.bold, true);
            QCOMPARE(layer.color, QColor(255, 255, 255, 255));
            QCOMPARE(layer.background, QColor(0, 0, 0, 150));
            QCOMPARE(layer.align, 132);
            // The line above pins the number found in stored files, this one ties it to Qt:
            // AlignHCenter is 4 and AlignVCenter is 128, together 132.
            QCOMPARE(layer.align, int(Qt::AlignCenter));
            QCOMPARE(layer.shadow, true);
            QCOMPARE(layer.uri, QString());
            QVERIFY(!layer.media);
            QCOMPARE(layer.sound, true);
            QCOMPARE(layer.cover, false);
            QCOMPARE(layer.fill, QColor(0x0c, 0x30, 0x58, 255));
        }
    }

    // Each row gives a JSON fragment and the four results expected from it. Keys the fragment
    // leaves out must show their defaults, so a row about opacity also proves that the rectangle
    // and size were left alone.
    void readingRules_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<int>("size");

        const QRectF full(0, 0, 1, 1);
        QTest::newRow("kind name") << QByteArray(R"({"kind":"video"})") << 3 << 1.0 << full << 56;
        QTest::newRow("last kind name")
            << QByteArray(R"({"kind":"subtitle"})") << 7 << 1.0 << full << 56;
        // Kind names match exactly. A different case, a number, an unknown word or a trailing
        // blank all give kind 0, the camera, instead of an error.
        QTest::newRow("kind is case-sensitive")
            << QByteArray(R"({"kind":"Video"})") << 0 << 1.0 << full << 56;
        QTest::newRow("numeric kind is no name")
            << QByteArray(R"({"kind":3})") << 0 << 1.0 << full << 56;
        QTest::newRow("unknown kind")
            << QByteArray(R"({"kind":"audio"})") << 0 << 1.0 << full << 56;
        QTest::newRow("kind with blank")
            << QByteArray(R"({"kind":"text "})") << 0 << 1.0 << full << 56;
        // Numbers outside 0 to 1 are clamped to the nearer end, so 1.7 becomes 1.0 and -0.2
        // becomes 0.0.
        QTest::newRow("opacity above 1")
            << QByteArray(R"({"opacity":1.7})") << 0 << 1.0 << full << 56;
        QTest::newRow("opacity below 0")
            << QByteArray(R"({"opacity":-0.2})") << 0 << 0.0 << full << 56;
        QTest::newRow("opacity inside")
            << QByteArray(R"({"opacity":0.35})") << 0 << 0.35 << full << 56;
        // Text is not converted to a number. The string "0.5" counts as a missing value and gives
        // the default 1.0, not 0.5.
        QTest::newRow("opacity not a number")
            << QByteArray(R"({"opacity":"0.5"})") << 0 << 1.0 << full << 56;
        // A side that is too small discards the whole rectangle, not just that side: x 0.4, y 0.2
        // and h 0.5 are usable here, yet the result is 0, 0, 1, 1.
        QTest::newRow("narrow rectangle resets")
            << QByteArray(R"({"x":0.4,"y":0.2,"w":0.005,"h":0.5})") << 0 << 1.0 << full << 56;
        // The limit itself is refused, so a side must be greater than 0.01. The next row checks
        // the same for the height, and 0.02 further down is kept.
        QTest::newRow("width exactly 0.01 resets")
            << QByteArray(R"({"x":0.4,"y":0.2,"w":0.01,"h":0.5})") << 0 << 1.0 << full << 56;
        QTest::newRow("height exactly 0.01 resets")
            << QByteArray(R"({"x":0.4,"y":0.2,"w":0.5,"h":0.01})") << 0 << 1.0 << full << 56;
        QTest::newRow("negative width resets")
            << QByteArray(R"({"x":0.4,"w":-0.5})") << 0 << 1.0 << full << 56;
        QTest::newRow("width 0.02 kept") << QByteArray(R"({"x":0.4,"y":0.2,"w":0.02,"h":0.5})") << 0
                                         << 1.0 << QRectF(0.4, 0.2, 0.02, 0.5) << 56;
        // Position and upper size have no limit. A layer may start left of the picture at -0.6 and
        // be 2.5 times its width, so these values must come through unclamped.
        QTest::newRow("outside and oversized kept")
            << QByteArray(R"({"x":-0.6,"y":1.2,"w":2.5,"h":3.5})") << 0 << 1.0
            << QRectF(-0.6, 1.2, 2.5, 3.5) << 56;
        // Each missing coordinate takes its own default, so giving x alone moves the layer and
        // leaves it at full width and height.
        QTest::newRow("only x given")
            << QByteArray(R"({"x":0.25})") << 0 << 1.0 << QRectF(0.25, 0, 1, 1) << 56;
        QTest::newRow("size below 8") << QByteArray(R"({"size":3})") << 0 << 1.0 << full << 8;
        QTest::newRow("size above 400") << QByteArray(R"({"size":900})") << 0 << 1.0 << full << 400;
        // 1e12 does not fit in a 32-bit int. The upper limit has to hold for such a value too, and
        // not give way to a wrapped number or to the default of 56.
        QTest::newRow("size far above 400")
            << QByteArray(R"({"size":1e12})") << 0 << 1.0 << full << 400;
        QTest::newRow("size inside") << QByteArray(R"({"size":120})") << 0 << 1.0 << full << 120;
        QTest::newRow("size at limits") << QByteArray(R"({"size":8})") << 0 << 1.0 << full << 8;
        QTest::newRow("size as text") << QByteArray(R"({"size":"90"})") << 0 << 1.0 << full << 56;
    }
    void readingRules() {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(double, opacity);
        QFETCH(QRectF, rect);
        QFETCH(int, size);
        const Layer layer = Layer::fromJson(parse(json.constData()));
        QCOMPARE(int(layer.kind), kind);
        QCOMPARE(layer.opacity, opacity);
        QCOMPARE(QRectF(layer.x, layer.y, layer.w, layer.h), rect);
        QCOMPARE(layer.size, size);
    }

    // A row holds the key, the stored text, the colour it must read as and the text it must be
    // written as. Eight digits put alpha first: "#80102030" is alpha 0x80, red 0x10, green 0x20,
    // blue 0x30.
    void colours_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("written");

        // Zero alpha must not wipe the colour channels: red stays 255, so the text written back is
        // the same as the text read.
        QTest::newRow("transparent background")
            << "background"
            << "#00ff0000" << QColor(255, 0, 0, 0) << "#00ff0000";
        QTest::newRow("half transparent text")
            << "color"
            << "#80102030" << QColor(0x10, 0x20, 0x30, 0x80) << "#80102030";
        QTest::newRow("six digits are opaque")
            << "color"
            << "#123456" << QColor(0x12, 0x34, 0x56, 255) << "#ff123456";
        // Each short digit is doubled, so "#f0a" reads as ff, 00, aa. Writing uses the long form
        // with alpha, which gives "#ffff00aa".
        QTest::newRow("three digits") << "background"
                                      << "#f0a" << QColor(255, 0, 0xaa, 255) << "#ffff00aa";
        QTest::newRow("upper case written lower")
            << "color"
            << "#ABCDEF" << QColor(0xab, 0xcd, 0xef, 255) << "#ffabcdef";
        // Colour names are accepted on reading but come back as digits: 70, 130, 180 is 46, 82, b4
        // in hexadecimal.
        QTest::newRow("svg name") << "fill"
                                  << "steelblue" << QColor(70, 130, 180, 255) << "#ff4682b4";
        QTest::newRow("fill with alpha") << "fill"
                                         << "#40080808" << QColor(8, 8, 8, 0x40) << "#40080808";
    }
    void colours() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QColor, colour);
        QFETCH(QString, written);

        QJsonObject object;
        // The kind has to be one that writes the key under test. A text layer would not save
        // "fill", and a color layer would not save "color" or "background", so the check on the
        // saved text would find nothing.
        object.insert(QStringLiteral("kind"), key == QLatin1String("fill") ? "color" : "text");
        object.insert(key, stored);
        const Layer layer = Layer::fromJson(object);
        const QColor read = key == QLatin1String("fill")    ? layer.fill
                            : key == QLatin1String("color") ? layer.color
                                                            : layer.background;
        QCOMPARE(read.rgba(), colour.rgba());

        const QJsonObject saved = layer.toJson();
        QCOMPARE(saved.value(key).toString(), written);
        // The written text often differs from the stored one, as when "#123456" becomes
        // "#ff123456", so it is read once more to show that the normalised form still means the
        // same colour.
        const Layer again = Layer::fromJson(saved);
        const QColor reread = key == QLatin1String("fill")    ? again.fill
                              : key == QLatin1String("color") ? again.color
                                                              : again.background;
        QCOMPARE(reread.rgba(), colour.rgba());
    }

    void missingColoursKeepDefaults() {
        const Layer layer = Layer::fromJson(parse(R"({"kind":"text","font":"Serif"})"));
        QCOMPARE(layer.font, QStringLiteral("Serif"));
        QCOMPARE(layer.color, QColor(255, 255, 255));
        QCOMPARE(layer.background, QColor(0, 0, 0, 150));
        QCOMPARE(layer.fill, QColor(0x0c, 0x30, 0x58));
        const QJsonObject saved = layer.toJson();
        QCOMPARE(saved.value("color").toString(), QStringLiteral("#ffffffff"));
        // The default background has alpha 150, which is 0x96, and that gives the leading 96.
        // Defaults are written out in full, not left out of the file.
        QCOMPARE(saved.value("background").toString(), QStringLiteral("#96000000"));
    }

    // A row names a kind, the keys it adds to the common ones and the name stored for it. Keys of
    // other kinds must be absent from the output.
    void keysWrittenPerKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("kindName");

        QTest::newRow("camera") << int(Layer::Camera) << QStringList() << "camera";
        QTest::newRow("image") << int(Layer::Image) << QStringList{"path"} << "image";
        QTest::newRow("text") << int(Layer::Text) << textKeys << "text";
        QTest::newRow("video") << int(Layer::Video) << QStringList{"uri", "sound"} << "video";
        QTest::newRow("screen") << int(Layer::Screen) << QStringList() << "screen";
        QTest::newRow("color") << int(Layer::Color) << QStringList{"fill"} << "color";
        QTest::newRow("verse") << int(Layer::Verse) << textKeys << "verse";
        QTest::newRow("subtitle") << int(Layer::Subtitle) << textKeys << "subtitle";
        // 9 lies past the last kind, Subtitle, which is 7. Such a value is written under the name
        // "camera" with the common keys alone.
        QTest::newRow("out of range") << 9 << QStringList() << "camera";
    }
    void keysWrittenPerKind() {
        QFETCH(int, kind);
        QFETCH(QStringList, extra);
        QFETCH(QString, kindName);

        // Every field set, so only the kind decides what is written.
        Layer layer;
        layer.kind = Layer::Kind(kind);
        layer.path = "/pictures/logo.png";
        // The picture here and the media object below have no key of their own. Setting them shows
        // that run-time objects add nothing to the saved layer.
        layer.image = std::make_shared<lumora::Frame>(2, 2);
        layer.text = "texto";
        layer.reference = "Juan 3:16";
        layer.uri = "rtsp://127.0.0.1/cam";
        layer.media = std::make_shared<Media>();

        const QJsonObject saved = layer.toJson();
        QStringList expected = baseKeys + extra;
        expected.sort();
        QCOMPARE(sortedKeys(saved), expected);
        QCOMPARE(saved.value("kind").toString(), kindName);
    }

    // The text set on this camera is lost at the first save because its kind does not write it,
    // while cover is a common key and survives. Saving the layer read back gives the same key set
    // again.
    void cameraRoundTripHasExactlyItsKeys() {
        Layer camera;
        camera.name = "Cámara 2";
        camera.text = "not a camera field";
        camera.cover = true;
        QStringList expected = baseKeys;
        expected.sort();

        const QByteArray file = QJsonDocument(camera.toJson()).toJson();
        const QJsonObject saved = QJsonDocument::fromJson(file).object();
        QCOMPARE(sortedKeys(saved), expected);
        const Layer back = Layer::fromJson(saved);
        QCOMPARE(back.kind, Layer::Camera);
        QCOMPARE(back.cover, true);
        QCOMPARE(back.text, QString());
        QCOMPARE(sortedKeys(back.toJson()), expected);
    }

    // Reading does not look at the kind before taking a key, so this camera ends up with text, a
    // path and a fill. Combined with writing by kind, such values live in memory until the next
    // save and are then dropped.
    void anyKeyIsReadForAnyKind() {
        const QJsonObject object{{"kind", "camera"},
                                 {"text", "hola"},
                                 {"reference", "ref"},
                                 {"path", "/a.png"},
                                 {"uri", "file:///v.mp4"},
                                 {"font", "Serif"},
                                 {"size", 30},
                                 {"bold", false},
                                 {"color", "#ff010203"},
                                 {"background", "#00000000"},
                                 {"align", 33},
                                 {"shadow", false},
                                 {"sound", false},
                                 {"cover", true},
                                 {"fill", "#ff112233"},
                                 {"visible", false},
                                 {"name", "n"}};
        const Layer layer = Layer::fromJson(object);
        QCOMPARE(layer.kind, Layer::Camera);
        QCOMPARE(layer.text, QStringLiteral("hola"));
        QCOMPARE(layer.reference, QStringLiteral("ref"));
        QCOMPARE(layer.path, QStringLiteral("/a.png"));
        QCOMPARE(layer.uri, QStringLiteral("file:///v.mp4"));
        QCOMPARE(layer.font, QStringLiteral("Serif"));
        QCOMPARE(layer.size, 30);
        QCOMPARE(layer.bold, false);
        QCOMPARE(layer.color, QColor(1, 2, 3));
        QCOMPARE(layer.background.alpha(), 0);
        QCOMPARE(layer.align, 33);
        QCOMPARE(layer.shadow, false);
        QCOMPARE(layer.sound, false);
        QCOMPARE(layer.cover, true);
        QCOMPARE(layer.fill, QColor(0x11, 0x22, 0x33));
        QCOMPARE(layer.visible, false);
        QCOMPARE(layer.name, QStringLiteral("n"));
    }

    // Alignment is neither clamped nor checked against Qt's flags. 130 is AlignVCenter plus
    // AlignRight (128 + 2), 4095 sets the twelve lowest bits and 0 names no side, and all three
    // come back as given.
    void alignIsTakenAsStored() {
        QCOMPARE(Layer::fromJson(parse(R"({"align":130})")).align, 130);
        QCOMPARE(Layer::fromJson(parse(R"({"align":4095})")).align, 4095);
        QCOMPARE(Layer::fromJson(parse(R"({"align":0})")).align, 0);
    }

    void roundTripKeepsWhatTheKindUses_data() {
        QTest::addColumn<int>("kind");
        // The loop relies on the kinds being numbered without gaps from Camera to Subtitle. A kind
        // added after Subtitle is not covered until the end of the loop is moved.
        for (int kind = Layer::Camera; kind <= Layer::Subtitle; ++kind)
            QTest::newRow(qPrintable(QString::number(kind))) << kind;
    }
    // Stored fields get values away from their defaults, so a dropped field shows up as a default.
    // What should come back depends on the kind: its own fields keep their values and the fields
    // of other kinds return to defaults.
    void roundTripKeepsWhatTheKindUses() {
        QFETCH(int, kind);
        Layer layer;
        layer.kind = Layer::Kind(kind);
        layer.name = "Capa «ñ» 1";
        layer.visible = false;
        layer.opacity = 0.25;
        layer.x = -0.125;
        layer.y = 0.7;
        layer.w = 1.5;
        // Small, but above the 0.01 limit. A height at or below it would make the reader reset the
        // whole rectangle, and the comparison of the position would fail as well.
        layer.h = 0.03;
        layer.path = "/home/op/Imágenes/fondo.png";
        layer.text = "Porque de tal manera\namó Dios";
        layer.reference = "Juan 3:16 · RV1909";
        layer.font = "DejaVu Serif";
        layer.size = 123;
        layer.bold = false;
        layer.color = QColor(10, 20, 30, 40);
        layer.background = QColor(50, 60, 70, 0);
        layer.align = 0x21;
        layer.shadow = false;
        layer.uri = "file:///home/op/Vídeos/culto.mp4";
        layer.sound = false;
        layer.cover = true;
        layer.fill = QColor(1, 2, 3, 4);
        layer.image = std::make_shared<lumora::Frame>(2, 2);
        layer.media = std::make_shared<Media>();

        const Layer back = throughFile(layer);
        QCOMPARE(back.kind, layer.kind);
        QCOMPARE(back.name, layer.name);
        QCOMPARE(back.visible, false);
        QCOMPARE(back.opacity, 0.25);
        QCOMPARE(QRectF(back.x, back.y, back.w, back.h), QRectF(-0.125, 0.7, 1.5, 0.03));
        QCOMPARE(back.cover, true);
        // Run-time objects never travel through the file.
        QVERIFY(!back.image);
        QVERIFY(!back.media);

        const bool image = kind == Layer::Image;
        const bool video = kind == Layer::Video;
        const bool textual = kind == Layer::Text || kind == Layer::Verse || kind == Layer::Subtitle;
        const Layer defaults;
        QCOMPARE(back.path, image ? layer.path : defaults.path);
        QCOMPARE(back.uri, video ? layer.uri : defaults.uri);
        QCOMPARE(back.sound, video ? layer.sound : defaults.sound);
        QCOMPARE(back.fill.rgba(), (kind == Layer::Color ? layer.fill : defaults.fill).rgba());
        // The three textual kinds share one set of style fields, so the expected values come
        // either from the original layer as a whole or from the defaults as a whole.
        const Layer& style = textual ? layer : defaults;
        QCOMPARE(back.text, style.text);
        QCOMPARE(back.reference, style.reference);
        QCOMPARE(back.font, style.font);
        QCOMPARE(back.size, style.size);
        QCOMPARE(back.bold, style.bold);
        QCOMPARE(back.color.rgba(), style.color.rgba());
        QCOMPARE(back.background.rgba(), style.background.rgba());
        QCOMPARE(back.align, style.align);
        QCOMPARE(back.shadow, style.shadow);
    }

    // Reading keeps the path but leaves the picture pointer null. Code that needs pixels must load
    // them in a separate step after the layer has been read.
    void imageLayerReadsPathButNoPicture() {
        const Layer layer = Layer::fromJson(parse(R"({"kind":"image","path":"/tmp/x.png"})"));
        QCOMPARE(layer.kind, Layer::Image);
        QCOMPARE(layer.path, QStringLiteral("/tmp/x.png"));
        QVERIFY(!layer.image);
    }

    void copiesShareRunTimeObjects() {
        Layer layer;
        layer.kind = Layer::Video;
        layer.media = std::make_shared<Media>();
        layer.image = std::make_shared<lumora::Frame>(4, 4);
        const Layer copy = layer;
        QCOMPARE(copy.media.get(), layer.media.get());
        QCOMPARE(copy.image.get(), layer.image.get());
        // The two owners are the layer and its copy. A copied layer therefore shows the same
        // running media, not a second one. The literal is 2L because use_count returns long and
        // QCOMPARE wants equal types.
        QCOMPARE(layer.media.use_count(), 2L);
    }

    void sceneReadsLayersInOrder() {
        const SceneDef scene = SceneDef::fromJson(
            parse(R"({"name":"Culto","layers":[{"kind":"color"},{"kind":"image","path":"a.png"},)"
                  R"({"kind":"subtitle"}]})"));
        QCOMPARE(scene.name, QStringLiteral("Culto"));
        QCOMPARE(int(scene.layers.size()), 3);
        QCOMPARE(scene.layers[0].kind, Layer::Color);
        QCOMPARE(scene.layers[1].kind, Layer::Image);
        QCOMPARE(scene.layers[1].path, QStringLiteral("a.png"));
        QCOMPARE(scene.layers[2].kind, Layer::Subtitle);
    }

    // A "layers" value that is missing, of another type or empty gives a scene without layers. It
    // is not an error, and the name is still read.
    void sceneWithoutLayerArray_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("missing") << QByteArray(R"({"name":"S"})");
        QTest::newRow("object") << QByteArray(R"({"name":"S","layers":{"kind":"text"}})");
        QTest::newRow("string") << QByteArray(R"({"name":"S","layers":"text"})");
        QTest::newRow("empty array") << QByteArray(R"({"name":"S","layers":[]})");
    }
    void sceneWithoutLayerArray() {
        QFETCH(QByteArray, json);
        const SceneDef scene = SceneDef::fromJson(parse(json.constData()));
        QCOMPARE(scene.name, QStringLiteral("S"));
        QVERIFY(scene.layers.empty());
    }

    // The number 7 reads like an empty object and becomes a default camera instead of being
    // skipped. That keeps positions stable: the text layer is still at index 1.
    void sceneElementThatIsNoObjectReadsAsDefaultLayer() {
        const SceneDef scene = SceneDef::fromJson(parse(R"({"layers":[7,{"kind":"text"}]})"));
        QCOMPARE(scene.name, QString());
        QCOMPARE(int(scene.layers.size()), 2);
        QCOMPARE(scene.layers[0].kind, Layer::Camera);
        QCOMPARE(scene.layers[1].kind, Layer::Text);
    }

    // Layers are compared through their JSON, which covers just what is stored for their kind.
    // Running the scene through text first makes this a check of a real save and open.
    void sceneWriterRoundTrips() {
        SceneDef scene = defaultScene(1);
        scene.name = "Pantallas";
        const QJsonObject saved = scene.toJson();
        QCOMPARE(sortedKeys(saved), (QStringList{"layers", "name"}));
        QCOMPARE(saved.value("layers").toArray().size(), 2);
        const SceneDef back =
            SceneDef::fromJson(QJsonDocument::fromJson(QJsonDocument(saved).toJson()).object());
        QCOMPARE(back.name, QStringLiteral("Pantallas"));
        QCOMPARE(int(back.layers.size()), 2);
        for (size_t i = 0; i < back.layers.size(); ++i)
            QCOMPARE(back.layers[i].toJson(), scene.layers[i].toJson());
    }

    void streamDefaultSceneIsOneCamera() {
        const SceneDef scene = defaultScene(0);
        QCOMPARE(scene.name, QStringLiteral("Escena 1"));
        QCOMPARE(int(scene.layers.size()), 1);
        const Layer& camera = scene.layers[0];
        QCOMPARE(camera.kind, Layer::Camera);
        QCOMPARE(camera.name, QString::fromUtf8("Cámara"));
        QCOMPARE(QRectF(camera.x, camera.y, camera.w, camera.h), QRectF(0, 0, 1, 1));
        // The expected layer is a default one with only its name changed, so another common key
        // away from its default in the starting scene would fail the comparison.
        QCOMPARE(camera.toJson(), [] {
            Layer expected;
            expected.name = QString::fromUtf8("Cámara");
            return expected.toJson();
        }());
    }

    // Only 0 selects the camera scene tested above. The values 1, 7 and -1 all give the hall
    // scene, so an unexpected set number still yields something usable.
    void hallDefaultScene_data() {
        QTest::addColumn<int>("set");
        QTest::newRow("set 1") << 1;
        QTest::newRow("set 7") << 7;
        QTest::newRow("set -1") << -1;
    }
    void hallDefaultScene() {
        QFETCH(int, set);
        const SceneDef scene = defaultScene(set);
        QCOMPARE(scene.name, QStringLiteral("Escena 1"));
        QCOMPARE(int(scene.layers.size()), 2);

        const Layer& background = scene.layers[0];
        QCOMPARE(background.kind, Layer::Color);
        QCOMPARE(background.name, QStringLiteral("Fondo"));
        QCOMPARE(QRectF(background.x, background.y, background.w, background.h),
                 QRectF(0, 0, 1, 1));
        QCOMPARE(background.fill.rgba(), QColor(0x08, 0x18, 0x30, 255).rgba());

        const Layer& subtitles = scene.layers[1];
        QCOMPARE(subtitles.kind, Layer::Subtitle);
        QCOMPARE(subtitles.name, QString::fromUtf8("Subtítulos (IA)"));
        // The margins are even: 0.05 + 0.9 leaves 0.05 on the right, and 0.08 + 0.84 leaves 0.08
        // at the bottom.
        QCOMPARE(QRectF(subtitles.x, subtitles.y, subtitles.w, subtitles.h),
                 QRectF(0.05, 0.08, 0.9, 0.84));
        QCOMPARE(subtitles.size, 72);
        QCOMPARE(subtitles.background.alpha(), 0);
        // 33 is AlignLeft (1) plus AlignTop (32), in place of the centred default of 132.
        QCOMPARE(subtitles.align, 33);
        QCOMPARE(subtitles.shadow, true);
        QCOMPARE(subtitles.font, QStringLiteral("Arial"));
        QCOMPARE(subtitles.color, QColor(255, 255, 255));
        QCOMPARE(subtitles.bold, true);
        QCOMPARE(subtitles.text, QString());
    }

    void defaultSceneNamesFollowLanguage() {
        // The names are picked when the scene is built, so the language has to be set before
        // defaultScene is called.
        lumora_i18n::language() = QStringLiteral("en");
        const SceneDef stream = defaultScene(0);
        QCOMPARE(stream.name, QStringLiteral("Scene 1"));
        QCOMPARE(stream.layers[0].name, QStringLiteral("Camera"));
        const SceneDef hall = defaultScene(1);
        QCOMPARE(hall.layers[0].name, QStringLiteral("Background"));
        QCOMPARE(hall.layers[1].name, QStringLiteral("Subtitles (AI)"));
    }

    void labels_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("spanish");
        QTest::addColumn<QString>("english");
        QTest::newRow("camera") << 0 << QString::fromUtf8("Cámara") << "Camera";
        QTest::newRow("image") << 1 << "Imagen"
                               << "Image";
        QTest::newRow("text") << 2 << "Texto"
                              << "Text";
        QTest::newRow("video") << 3 << "Video"
                               << "Video";
        QTest::newRow("screen") << 4 << "Pantalla"
                                << "Screen";
        QTest::newRow("color") << 5 << "Color"
                               << "Color";
        QTest::newRow("verse") << 6 << QString::fromUtf8("Versículo") << "Verse";
        QTest::newRow("subtitle") << 7 << QString::fromUtf8("Subtítulos (IA)") << "Subtitles (AI)";
        // Values outside the known kinds give an empty label in both languages, so a caller can
        // ask for one without checking the range first.
        QTest::newRow("past the end") << 8 << QString() << QString();
        QTest::newRow("negative") << -1 << QString() << QString();
    }
    void labels() {
        QFETCH(int, kind);
        QFETCH(QString, spanish);
        QFETCH(QString, english);
        // The language is set explicitly for both halves, so each row stands alone. The second
        // call must follow the switch at once, which a label remembered from the first call would
        // not do.
        lumora_i18n::language() = QStringLiteral("es");
        QCOMPARE(Layer::label(Layer::Kind(kind)), spanish);
        lumora_i18n::language() = QStringLiteral("en");
        QCOMPARE(Layer::label(Layer::Kind(kind)), english);
    }
};

// The guiless main creates a core application without a window system, so the tests run without a
// display. The moc output is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TstLayer)
#include "tst_layer.moc"
