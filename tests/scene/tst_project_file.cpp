/*
 * Exercises the project file from end to end: writing and opening it, refusing bad input,
 * converting the older layout and reopening the sources its layers refer to. A fully populated
 * project serves as the common sample, and it is compared field by field after a trip through
 * bytes or through a temporary folder. Opening checks size first, then version, then gain, and
 * reports failure by exception, while other wrong values fall back to defaults. Reading leaves
 * run-time objects empty, so reviveLayers has to follow it and fill in pictures and media through
 * the openers it is given. Names and warnings depend on the shared language setting, which is
 * restored after each test.
 */
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <stdexcept>
#include <vector>

#include "app/i18n.h"
#include "media/media.h"
#include "render/frame.h"
#include "render/image_decode.h"
#include "scene/default_scene.h"
#include "scene/layer_revival.h"
#include "scene/project_file.h"

namespace {

// The exact texts the reader throws. The tests tell the failing check apart by its message alone,
// so rewording one in the reader means changing it here too.
const char* versionMessage = "Versión de proyecto inválida";
const char* optionsMessage = "Opciones de proyecto inválidas";
const char* invalidMessage = "Proyecto inválido";

// The message readProject throws for bytes, or an empty text when it opens.
QString readFailure(const QByteArray& bytes) {
    // Only runtime_error is turned into a message. An exception of another type leaves this helper
    // and makes the test fail, so a refusal by the wrong kind of exception does not pass
    // unnoticed.
    try {
        readProject(bytes);
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The same as readFailure for a path, which adds the cases that bytes cannot show: a missing file,
// a folder and an empty path. An empty result means the file opened.
QString fileFailure(const QString& path) {
    try {
        readProjectFile(path);
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// JSON written with single quotes, so the tests need no escapes.
QByteArray j(const char* text) { return QByteArray(text).replace('\'', '"'); }

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write stops the run, since a truncated test file would be refused for the wrong
    // reason. The file is flushed and closed when the QFile goes out of scope, before the caller
    // reads it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A file that cannot be opened gives empty bytes, the same as an empty file, so the comparisons
// made with this helper expect content that is not empty.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

Layer layerOf(Layer::Kind kind, const QString& name) {
    Layer layer;
    layer.kind = kind;
    layer.name = name;
    return layer;
}

// Every kind with each field it stores away from its default.
std::vector<Layer> everyKind() {
    // The order follows the numbering of the kinds, and other code here picks layers by position:
    // 0 is the camera, 2 the text, 5 the color, 6 the verse and 7 the subtitle. Inserting a layer
    // in the middle changes those picks.
    std::vector<Layer> layers;

    Layer camera = layerOf(Layer::Camera, QStringLiteral("Cámara principal"));
    camera.visible = false;
    camera.opacity = 0.25;
    camera.x = 0.125;
    camera.y = 0.0625;
    camera.w = 0.5;
    camera.h = 0.75;
    camera.cover = true;
    layers.push_back(camera);

    Layer image = layerOf(Layer::Image, QStringLiteral("logo.png"));
    image.path = QStringLiteral("/srv/fotos/logo ñ.png");
    image.x = 0.8;
    image.y = 0.03;
    image.w = 0.17;
    image.h = 0.17;
    layers.push_back(image);

    Layer text = layerOf(Layer::Text, QStringLiteral("Anuncio"));
    text.text = QStringLiteral("Bienvenidos\nsegunda línea");
    text.font = QStringLiteral("DejaVu Serif");
    text.size = 120;
    text.bold = false;
    // These channels reappear as text in the writer test: alpha 40 is 28, then 10, 200 and 30 are
    // 0a, c8 and 1e, giving "#280ac81e".
    text.color = QColor(10, 200, 30, 40);
    text.background = QColor(0, 0, 0, 0);
    text.align = int(Qt::AlignRight | Qt::AlignBottom);
    text.shadow = false;
    layers.push_back(text);

    Layer video = layerOf(Layer::Video, QStringLiteral("Video"));
    // The address holds an ampersand, an equals sign and an escaped blank. It must come back
    // character for character, without being decoded or encoded again.
    video.uri = QStringLiteral("rtsp://127.0.0.1:8554/misa?canal=2&x=%20");
    video.sound = false;
    video.opacity = 0.5;
    layers.push_back(video);

    layers.push_back(layerOf(Layer::Screen, QStringLiteral("Pantalla")));

    Layer color = layerOf(Layer::Color, QStringLiteral("Fondo"));
    color.fill = QColor(0x12, 0x34, 0x56, 0x78);
    layers.push_back(color);

    Layer verse = layerOf(Layer::Verse, QStringLiteral("Versículo"));
    verse.reference = QStringLiteral("Juan 3:16");
    verse.text = QStringLiteral("Porque de tal manera amó Dios al mundo");
    // 8 here and 400 on the subtitle below are the two ends of the permitted size range, so the
    // round trip also shows that clamping leaves the limits themselves alone.
    verse.size = 8;
    verse.background = QColor(255, 255, 255, 200);
    verse.align = int(Qt::AlignHCenter | Qt::AlignVCenter);
    layers.push_back(verse);

    Layer subtitle = layerOf(Layer::Subtitle, QStringLiteral("Subtítulos (IA)"));
    subtitle.size = 400;
    subtitle.align = int(Qt::AlignLeft | Qt::AlignTop);
    subtitle.color = QColor(255, 255, 0, 255);
    layers.push_back(subtitle);
    return layers;
}

// The two sets differ in length and content, so mixing up stream and hall shows. The middle stream
// scene has no layers, which proves that an empty scene is kept as it is.
ProjectData fullProject() {
    ProjectData project;
    const std::vector<Layer> layers = everyKind();
    project.scenes[0] = {SceneDef{QStringLiteral("Bienvenida"), layers},
                         SceneDef{QStringLiteral("Vacía"), {}},
                         SceneDef{QStringLiteral("Predicación"), {layers[0], layers[2]}}};
    project.scenes[1] = {SceneDef{QStringLiteral("Sala 1"), {layers[5], layers[7]}},
                         SceneDef{QStringLiteral("Sala 2"), {layers[6]}}};
    // Both selections point at the last scene of their set, 2 of three and 1 of two. They are
    // valid, so clamping must not move them, and they differ from the fallback of 0.
    project.current = {2, 1};
    project.vertical = true;
    project.band = true;
    project.title = QStringLiteral("Culto dominical · «Gracia»");
    project.gain = 150;
    return project;
}

// A failed QCOMPARE returns from this helper only, not from the test that called it, so a caller
// that loops has to ask whether the test has failed. The picture and media pointers are left out
// because they are not stored.
void compareLayers(const Layer& got, const Layer& want) {
    QCOMPARE(got.kind, want.kind);
    QCOMPARE(got.name, want.name);
    QCOMPARE(got.visible, want.visible);
    QCOMPARE(got.opacity, want.opacity);
    QCOMPARE(QRectF(got.x, got.y, got.w, got.h), QRectF(want.x, want.y, want.w, want.h));
    QCOMPARE(got.path, want.path);
    QCOMPARE(got.text, want.text);
    QCOMPARE(got.reference, want.reference);
    QCOMPARE(got.font, want.font);
    QCOMPARE(got.size, want.size);
    QCOMPARE(got.bold, want.bold);
    QCOMPARE(got.color.rgba(), want.color.rgba());
    QCOMPARE(got.background.rgba(), want.background.rgba());
    QCOMPARE(got.align, want.align);
    QCOMPARE(got.shadow, want.shadow);
    QCOMPARE(got.uri, want.uri);
    QCOMPARE(got.sound, want.sound);
    QCOMPARE(got.cover, want.cover);
    QCOMPARE(got.fill.rgba(), want.fill.rgba());
}

void compareSets(const std::vector<SceneDef>& got, const std::vector<SceneDef>& want) {
    // The sizes are compared before any indexing. When they differ, QCOMPARE returns here and the
    // loop below cannot run past the end of the shorter set.
    QCOMPARE(got.size(), want.size());
    for (size_t s = 0; s < got.size(); ++s) {
        QCOMPARE(got[s].name, want[s].name);
        QCOMPARE(got[s].layers.size(), want[s].layers.size());
        for (size_t l = 0; l < got[s].layers.size(); ++l) {
            compareLayers(got[s].layers[l], want[s].layers[l]);
            // Without this check the loop would go on after the first mismatch and report later
            // layers too, hiding where the difference began.
            if (QTest::currentTestFailed()) return;
        }
    }
}

// Labels are translated, so the result depends on the language at the time of the call. The test
// that uses this expects the Spanish names.
QStringList layerKinds(const SceneDef& scene) {
    QStringList kinds;
    for (const Layer& layer : scene.layers) kinds << Layer::label(layer.kind);
    return kinds;
}

QRectF rectOf(const Layer& layer) { return QRectF(layer.x, layer.y, layer.w, layer.h); }

// A valid file of exactly `size` bytes: the object padded with spaces.
QByteArray paddedProject(qsizetype size) {
    // The head lacks its closing brace, and the padding goes before it, where JSON ignores blanks.
    // The head is 46 bytes, so a size of 4194304 needs 4194304 - 46 - 1 = 4194257 spaces. The size
    // must be at least the head plus one.
    const QByteArray head = j("{'version': 3, 'gain': 100, 'title': 'relleno'");
    QByteArray bytes = head + QByteArray(size - head.size() - 1, ' ') + '}';
    Q_ASSERT(bytes.size() == size);
    return bytes;
}

// Hidden files are listed as well, so a temporary file left by a save is noticed even when its
// name starts with a dot. Folders are not listed.
QStringList tempFiles(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// The slots are independent of one another. Those that need files make their own temporary folder,
// which is removed when the slot returns, and each row of a _data table gets a fresh one.
class TstProjectFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Several tests switch to English, and the ones after them compare Spanish names such as
    // "Escena 1". Running after each row keeps the result free of the order in which tests are
    // run.
    void cleanup() { lumora_i18n::language() = QStringLiteral("es"); }

    void versionThreeRoundTripKeepsEveryField() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("culto.lumora"));
        ProjectData saved = fullProject();
        // Run-time objects must not travel through the file.
        saved.scenes[0][0].layers[1].image = std::make_shared<lumora::Frame>(2, 2);
        // Saving must not be affected by the picture attached above. The opened copy is later
        // expected to have the path but no picture.
        saveProjectFile(path, saved);

        const ProjectData opened = readProjectFile(path);
        QCOMPARE(opened.version, 3);
        compareSets(opened.scenes[0], saved.scenes[0]);
        compareSets(opened.scenes[1], saved.scenes[1]);
        QCOMPARE(opened.current, saved.current);
        QCOMPARE(opened.vertical, true);
        QCOMPARE(opened.band, true);
        QCOMPARE(opened.title, saved.title);
        QCOMPARE(opened.gain, 150);
        QVERIFY(!opened.scenes[0][0].layers[1].image);
        QCOMPARE(opened.scenes[0][0].layers[1].path, saved.scenes[0][0].layers[1].path);

        // Saving what was opened gives the same document again.
        QCOMPARE(writeProject(opened), fileBytes(path));
    }

    void writerWritesOnlyTheNineKeysIndented() {
        ProjectData project = fullProject();
        // The version in the project says which layout it was opened from, not which one to write.
        // It is set to 1 here and the file must still say 3, so an old project is upgraded when it
        // is saved.
        project.version = 1;
        const QByteArray bytes = writeProject(project);
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();

        QStringList keys = root.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"band", "current", "currentHall", "gain", "hall", "scenes",
                                    "title", "version", "vertical"}));
        QCOMPARE(root.value("version"), QJsonValue(3));
        QCOMPARE(root.value("current"), QJsonValue(2));
        QCOMPARE(root.value("currentHall"), QJsonValue(1));
        QCOMPARE(root.value("scenes").toArray().size(), 3);
        QCOMPARE(root.value("hall").toArray().at(1).toObject().value("name").toString(),
                 QStringLiteral("Sala 2"));
        // Top-level keys are indented by four blanks on lines of their own, which keeps the file
        // readable and easy to compare as text.
        QVERIFY(bytes.contains("\n    \"band\": true"));

        // Index 2 is the text layer of the sample. Its colours and alignment are checked in their
        // stored form, since a round trip alone would accept a wrong format used by both reader
        // and writer.
        const QJsonObject text = root.value("scenes")
                                     .toArray()
                                     .at(0)
                                     .toObject()
                                     .value("layers")
                                     .toArray()
                                     .at(2)
                                     .toObject();
        QCOMPARE(text.value("color").toString(), QStringLiteral("#280ac81e"));
        QCOMPARE(text.value("background").toString(), QStringLiteral("#00000000"));
        // AlignRight is 2 and AlignBottom is 64, so the stored number is 66.
        QCOMPARE(text.value("align").toInt(), 66);
    }

    // The limit is 500 QString units, and a character outside the basic range takes two of them.
    // The rows place such a pair on either side of the limit.
    void titleIsWrittenAsTypedAndCutOnOpen_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("opened");
        const QString a500(500, QLatin1Char('a'));
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("exactly the limit") << a500 << a500;
        QTest::newRow("longer") << QString(4000, QLatin1Char('a')) << a500;
        // The pair fills units 500 and 501. Cutting at 500 would leave half a character, so the
        // whole pair goes and 499 letters remain.
        QTest::newRow("pair across the cut")
            << QString(499, QLatin1Char('a')) + smile + "b" << QString(499, QLatin1Char('a'));
        // 498 letters plus the pair make exactly 500, so the pair stays and only "bc" is cut.
        QTest::newRow("pair before the cut") << QString(498, QLatin1Char('a')) + smile + "bc"
                                             << QString(498, QLatin1Char('a')) + smile;
    }

    // Only opening shortens the title. The writer stores all of it, so a title of 4000 letters is
    // complete in the file and 500 long once it is read.
    void titleIsWrittenAsTypedAndCutOnOpen() {
        QFETCH(QString, title);
        QFETCH(QString, opened);
        ProjectData project;
        project.title = title;
        const QByteArray bytes = writeProject(project);
        QCOMPARE(QJsonDocument::fromJson(bytes).object().value("title").toString(), title);
        QCOMPARE(readProject(bytes).title, opened);
    }

    void titleOfAnotherTypeReadsEmpty() {
        QCOMPARE(readProject(j("{'version': 3, 'gain': 0, 'title': ['x']}")).title, QString());
    }

    // An empty message marks a row that must open. The version is judged before the gain, and
    // input that does not parse to an object has no version, so it gets the version message even
    // where the text contains a valid one.
    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString version = QString::fromUtf8(versionMessage);
        const QString options = QString::fromUtf8(optionsMessage);

        QTest::newRow("gain without version") << j("{'gain': 150}") << version;
        QTest::newRow("version without gain") << j("{'version': 3}") << options;
        // Both values are wrong, and only the first check is reported. Swapping the checks would
        // change the message a user sees.
        QTest::newRow("both wrong: version first") << j("{'version': 7, 'gain': 900}") << version;
        QTest::newRow("not JSON") << QByteArray("Culto del domingo\nescena 1\n") << version;
        QTest::newRow("empty file") << QByteArray() << version;
        QTest::newRow("JSON array") << j("[{'version': 3, 'gain': 100}]") << version;
        QTest::newRow("JSON string") << j("'version'") << version;
        QTest::newRow("JSON null") << QByteArray("null") << version;
        QTest::newRow("truncated object")
            << QByteArray("{\"version\": 3, \"gain\": 100") << version;
        QTest::newRow("trailing garbage") << j("{'version': 3, 'gain': 100} x") << version;
        QTest::newRow("NaN literal") << j("{'version': NaN, 'gain': 100}") << version;
        // The version in this row is fine, but 1e999 does not fit in a double, so parsing fails as
        // a whole. That is why the version message is expected and not the one about options.
        QTest::newRow("overflowing number") << j("{'version': 3, 'gain': 1e999}") << version;
        QTest::newRow("deep nesting") << QByteArray("{\"version\": 3, \"gain\": 100, \"x\": ") +
                                             QByteArray(5000, '[') + QByteArray(5000, ']') + "}"
                                      << version;
        QTest::newRow("version 0") << j("{'version': 0, 'gain': 100}") << version;
        QTest::newRow("version 4") << j("{'version': 4, 'gain': 100}") << version;
        QTest::newRow("version as text") << j("{'version': '3', 'gain': 100}") << version;
        // A fraction is refused, not rounded or cut to 2, which would be a valid version.
        QTest::newRow("version fraction") << j("{'version': 2.5, 'gain': 100}") << version;
        // 4294967299 is 2 to the power of 32, plus 3. Cut to 32 bits it would become 3 and pass as
        // valid, so the range has to be checked before the number is narrowed.
        QTest::newRow("version beyond int") << j("{'version': 4294967299, 'gain': 100}") << version;
        QTest::newRow("version true") << j("{'version': true, 'gain': 100}") << version;
        // The accepted gain runs from 0 to 200 with both ends included. 201 and -1 are refused,
        // not clamped, unlike opacity or size in a layer.
        QTest::newRow("gain 201") << j("{'version': 3, 'gain': 201}") << options;
        QTest::newRow("gain -1") << j("{'version': 2, 'gain': -1}") << options;
        QTest::newRow("gain as text") << j("{'version': 3, 'gain': '100'}") << options;
        QTest::newRow("gain fraction") << j("{'version': 3, 'gain': 99.5}") << options;
        QTest::newRow("gain null") << j("{'version': 1, 'gain': null}") << options;
        QTest::newRow("gain 0 opens") << j("{'version': 3, 'gain': 0}") << QString();
        QTest::newRow("gain 200 opens") << j("{'version': 1, 'gain': 200}") << QString();
        // JSON does not separate whole numbers from decimals, so 2.0 and 100.0 count as the
        // integers 2 and 100.
        QTest::newRow("gain 100.0 opens") << j("{'version': 2.0, 'gain': 100.0}") << QString();
        // The toolkit's reader skips a byte-order mark.
        QTest::newRow("UTF-8 BOM opens")
            << QByteArray("\xEF\xBB\xBF{\"version\": 3, \"gain\": 100}") << QString();
    }

    void refusedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // The same bytes are tried in memory and then from a file, and both ways must give the
        // same message. Reading from disk may not add or hide a refusal.
        QCOMPARE(readFailure(bytes), message);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.lumora"));
        writeFile(path, bytes);
        QCOMPARE(fileFailure(path), message);
    }

    // The limit is 4 MiB, 4 * 1024 * 1024 = 4194304 bytes, and a file of exactly that size still
    // opens. One more byte is refused both on disk and in memory.
    void sizeLimitIsExact() {
        QTemporaryDir dir;
        const QString atLimit = dir.filePath(QStringLiteral("limit.lumora"));
        const QString overLimit = dir.filePath(QStringLiteral("over.lumora"));
        writeFile(atLimit, paddedProject(projectSizeLimit));
        writeFile(overLimit, paddedProject(projectSizeLimit + 1));
        QCOMPARE(QFileInfo(atLimit).size(), 4194304);
        QCOMPARE(QFileInfo(overLimit).size(), 4194305);

        QCOMPARE(readProjectFile(atLimit).title, QStringLiteral("relleno"));
        QCOMPARE(fileFailure(overLimit), QString::fromUtf8(invalidMessage));
        QCOMPARE(readFailure(paddedProject(projectSizeLimit + 1)),
                 QString::fromUtf8(invalidMessage));
        // Too large is refused before the contents are looked at.
        QCOMPARE(readFailure(QByteArray(projectSizeLimit + 1, '[')),
                 QString::fromUtf8(invalidMessage));
    }

    // Failing to read gives the general message, not the version one that an empty file gets. The
    // three rows cover nothing at the path, a folder at the path and no path at all.
    void unreadableFileIsInvalid_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("nada.lumora");
        QTest::newRow("folder") << QStringLiteral("carpeta.lumora");
        QTest::newRow("empty path") << QString();
    }

    void unreadableFileIsInvalid() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("carpeta.lumora")));
        // The empty name must stay an empty path. Joining it to the temporary folder would name
        // that folder and repeat the row before.
        const QString path = name.isEmpty() ? QString() : dir.filePath(name);
        QCOMPARE(fileFailure(path), QString::fromUtf8(invalidMessage));
    }

    // With three stream scenes and two hall scenes, 9 becomes 2 and 5 becomes 1, while negative
    // numbers become 0. An undefined value stands for a key that is not in the file.
    void selectedScenesAreClamped_data() {
        QTest::addColumn<QJsonValue>("current");
        QTest::addColumn<QJsonValue>("currentHall");
        QTest::addColumn<int>("stream");
        QTest::addColumn<int>("hall");
        QTest::newRow("past the end") << QJsonValue(9) << QJsonValue(5) << 2 << 1;
        QTest::newRow("negative") << QJsonValue(-2) << QJsonValue(-1) << 0 << 0;
        QTest::newRow("in range") << QJsonValue(1) << QJsonValue(1) << 1 << 1;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined)
                                 << QJsonValue(QJsonValue::Undefined) << 0 << 0;
        QTest::newRow("text") << QJsonValue("2") << QJsonValue("1") << 0 << 0;
        QTest::newRow("fraction") << QJsonValue(1.5) << QJsonValue(0.5) << 0 << 0;
        // 1e12 is too large for an int and therefore counts as no number, giving 0. It is not
        // pulled to the last scene as 9 is.
        QTest::newRow("beyond int") << QJsonValue(1e12) << QJsonValue(-1e12) << 0 << 0;
    }

    void selectedScenesAreClamped() {
        QFETCH(QJsonValue, current);
        QFETCH(QJsonValue, currentHall);
        QFETCH(int, stream);
        QFETCH(int, hall);
        // The starting document already selects 2 and 1, so a result of 0 has to come from the row
        // and cannot be left over from the sample.
        QJsonObject root = QJsonDocument::fromJson(writeProject(fullProject())).object();
        if (current.isUndefined()) {
            root.remove("current");
            root.remove("currentHall");
        } else {
            root.insert("current", current);
            root.insert("currentHall", currentHall);
        }
        const ProjectData project = readProject(json(root));
        QCOMPARE(project.scenes[0].size(), size_t(3));
        QCOMPARE(project.scenes[1].size(), size_t(2));
        QCOMPARE(project.current[0], stream);
        QCOMPARE(project.current[1], hall);
    }

    // A set that is missing, empty or not an array receives its starting scene. A stored selection
    // of 4 or 3 has to be clamped after that, when the set has one scene, and so becomes 0.
    void emptySetsGetTheirStartingScenes_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty and missing")
            << "es" << j("{'version': 3, 'gain': 100, 'scenes': [], 'current': 4}");
        QTest::newRow("both missing") << "es" << j("{'version': 2, 'gain': 100}");
        QTest::newRow("not arrays")
            << "en"
            << j("{'version': 3, 'gain': 100,\n"
                 "                                          'scenes': {'name': 'x'}, 'hall': "
                 "'Sala',\n"
                 "                                          'currentHall': 3}");
    }

    void emptySetsGetTheirStartingScenes() {
        QFETCH(QString, language);
        QFETCH(QByteArray, bytes);
        // The starting scenes are named while the project is being opened, so the language must be
        // set before readProject. The expected scenes below are built under the same setting.
        lumora_i18n::language() = language;
        const ProjectData project = readProject(bytes);
        compareSets(project.scenes[0], {defaultScene(0)});
        compareSets(project.scenes[1], {defaultScene(1)});
        QCOMPARE(project.scenes[0][0].layers.size(), size_t(1));
        QCOMPARE(project.scenes[1][0].layers.size(), size_t(2));
        QCOMPARE(project.scenes[0][0].name,
                 QString::fromUtf8(language == "en" ? "Scene 1" : "Escena 1"));
        QCOMPARE(project.current, (std::array<int, 2>{0, 0}));
    }

    // In version 1 a number chose the layout: 0 gives camera and image, 1 the image in the corner,
    // 2 the image over the whole picture. Opening turns it into one scene with ordinary layers.
    void versionOneLayouts_data() {
        QTest::addColumn<int>("scene");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QRectF>("imageRect");
        // The corner leaves the same margin on both sides, 0.03 at the top and 1 - 0.8 - 0.17 =
        // 0.03 on the right.
        const QRectF corner(0.8, 0.03, 0.17, 0.17);
        QTest::newRow("camera behind the image")
            << 0 << QStringList({"Cámara", "Imagen"}) << corner;
        QTest::newRow("image only") << 1 << QStringList({"Imagen"}) << corner;
        QTest::newRow("image fills the picture")
            << 2 << QStringList({"Imagen"}) << QRectF(0, 0, 1, 1);
    }

    void versionOneLayouts() {
        QFETCH(int, scene);
        QFETCH(QStringList, kinds);
        QFETCH(QRectF, imageRect);
        QJsonObject root{{"version", 1},
                         {"gain", 100},
                         {"scene", scene},
                         {"image", "/home/culto/fotos/anuncio.png"},
                         // A later layout's keys mean nothing in version 1.
                         {"scenes", QJsonArray{QJsonObject{{"name", "no"}}}}};
        const ProjectData project = readProject(json(root));

        QCOMPARE(project.version, 1);
        QCOMPARE(project.scenes[0].size(), size_t(1));
        const SceneDef& only = project.scenes[0][0];
        QCOMPARE(only.name, QStringLiteral("Escena 1"));
        QCOMPARE(layerKinds(only), kinds);
        // The image is the last layer in all three layouts, so back() finds it whether or not a
        // camera comes before it.
        const Layer& image = only.layers.back();
        QCOMPARE(image.path, QStringLiteral("/home/culto/fotos/anuncio.png"));
        // Version 1 stored no layer names, so the last part of the path is used: "anuncio.png".
        QCOMPARE(image.name, QStringLiteral("anuncio.png"));
        QVERIFY(!image.image);
        QCOMPARE(rectOf(image), imageRect);
        if (scene == 0) {
            QCOMPARE(only.layers[0].name, QStringLiteral("Cámara"));
            QCOMPARE(rectOf(only.layers[0]), QRectF(0, 0, 1, 1));
        }
        // The sample sets no hall scenes, and opening it gives the usual starting hall scene.
        compareSets(project.scenes[1], {defaultScene(1)});
    }

    // A version 1 media address becomes a video layer over the full picture, placed after the
    // camera. Gain, title and the two switches carry over, while the layer and scene names follow
    // the language set here.
    void versionOneMediaAndOptions() {
        lumora_i18n::language() = QStringLiteral("en");
        const ProjectData project =
            readProject(j("{'version': 1, 'gain': 37, 'scene': 0,\n"
                          "            'media': 'https://127.0.0.1:8443/culto.m3u8', 'vertical': "
                          "true, 'band': true,\n"
                          "            'title': 'Bienvenidos', 'current': 3, 'currentHall': 1}"));
        const SceneDef& only = project.scenes[0].at(0);
        QCOMPARE(only.name, QStringLiteral("Scene 1"));
        QCOMPARE(only.layers.size(), size_t(2));
        QCOMPARE(only.layers[0].kind, Layer::Camera);
        QCOMPARE(only.layers[0].name, QStringLiteral("Camera"));
        QCOMPARE(only.layers[1].kind, Layer::Video);
        QCOMPARE(only.layers[1].name, QStringLiteral("Video"));
        QCOMPARE(only.layers[1].uri, QStringLiteral("https://127.0.0.1:8443/culto.m3u8"));
        QCOMPARE(rectOf(only.layers[1]), QRectF(0, 0, 1, 1));
        QCOMPARE(project.gain, 37);
        QCOMPARE(project.vertical, true);
        QCOMPARE(project.band, true);
        QCOMPARE(project.title, QStringLiteral("Bienvenidos"));
        // The file asks for scenes 3 and 1, but each set ends up with one scene, so both
        // selections are 0.
        QCOMPARE(project.current, (std::array<int, 2>{0, 0}));
    }

    void versionOneWithoutSourcesKeepsAnEmptyScene() {
        // The set is not empty, so no starting scene replaces it.
        const ProjectData project =
            readProject(j("{'version': 1, 'gain': 100, 'scene': 1, 'image': '', 'media': 5}"));
        QCOMPARE(project.scenes[0].size(), size_t(1));
        QVERIFY(project.scenes[0][0].layers.empty());
    }

    // Only version and gain can make a file fail to open. Here other values have the wrong type,
    // and each one falls back on its own without affecting its neighbours.
    void wrongTypesFallBackToDefaults() {
        const ProjectData project =
            readProject(j("{'version': 3, 'gain': 100,\n"
                          "            'vertical': 'true', 'band': 1, 'title': 42, 'current': [1], "
                          "'currentHall': {},\n"
                          "            'scenes': [7, 'Culto', null, [], {'name': 5, 'layers': "
                          "{'kind': 'text'}},\n"
                          "                       {'name': 'Capas', 'layers': [3, 'image', "
                          "{'kind': 'Text'}, {'kind': 2}]}],\n"
                          "            'hall': [true]}"));
        QCOMPARE(project.vertical, false);
        QCOMPARE(project.band, false);
        QCOMPARE(project.title, QString());
        QCOMPARE(project.current, (std::array<int, 2>{0, 0}));
        // Elements that are not objects still count as scenes, so six entries give six scenes and
        // later ones keep their index. The first five have neither a usable name nor a layer
        // array.
        QCOMPARE(project.scenes[0].size(), size_t(6));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(project.scenes[0][i].name, QString());
            QVERIFY(project.scenes[0][i].layers.empty());
        }
        const SceneDef& last = project.scenes[0][5];
        QCOMPARE(last.layers.size(), size_t(4));
        // Four different faults lead to the same default layer: a number, a string, a kind in the
        // wrong case and a kind given as a number.
        for (const Layer& layer : last.layers) compareLayers(layer, Layer());
        // The hall array holds one unusable element, so the set is not empty. It gets a nameless
        // scene, not the starting one.
        QCOMPARE(project.scenes[1].size(), size_t(1));
        QCOMPARE(project.scenes[1][0].name, QString());
    }

    void thousandsOfLayersOpen() {
        QJsonArray layers;
        // Even numbers are images with a path and odd ones are screens, so each layer has a source
        // to reopen. Three scenes of 20000 make the 60000 expected from layersToRevive.
        for (int i = 0; i < 20000; ++i)
            layers.append(
                QJsonObject{{"kind", i % 2 ? "screen" : "image"}, {"path", QString::number(i)}});
        QJsonArray scenes;
        for (int i = 0; i < 3; ++i) scenes.append(QJsonObject{{"name", "s"}, {"layers", layers}});
        const QByteArray bytes =
            QJsonDocument(QJsonObject{{"version", 3}, {"gain", 100}, {"scenes", scenes}})
                .toJson(QJsonDocument::Compact);
        // Guards the test itself: past the limit the project would be refused for its size and the
        // layers would never be read. The compact form above keeps the text short enough.
        QVERIFY(bytes.size() < projectSizeLimit);

        ProjectData project = readProject(bytes);
        QCOMPARE(project.scenes[0].size(), size_t(3));
        QCOMPARE(project.scenes[0][2].layers.size(), size_t(20000));
        QCOMPARE(project.scenes[0][2].layers[19998].path, QStringLiteral("19998"));
        QCOMPARE(layersToRevive(project).size(), size_t(60000));
    }

    // The old content is shorter than the new and must be gone completely. The file name has no
    // extension, which shows that none is appended.
    void savingReplacesThePreviousFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("culto"));
        writeFile(path, "antiguo");
        saveProjectFile(path, fullProject());
        QCOMPARE(fileBytes(path), writeProject(fullProject()));
        // The path is used exactly; no extension is added and nothing is left beside it.
        QCOMPARE(tempFiles(dir.path()), QStringList({"culto"}));
    }

    // The three ways of failing are a folder that does not exist, a target that is itself a
    // folder, and a write that breaks off partway. Each must report the same message and leave
    // what was there untouched.
    void failedSaveLeavesThePreviousFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("limitFileSize");
        QTest::newRow("folder missing") << QStringLiteral("no/hay/carpeta.lumora") << false;
        QTest::newRow("path is a folder") << QStringLiteral("carpeta.lumora") << false;
        QTest::newRow("write fails") << QStringLiteral("previo.lumora") << true;
    }

    void failedSaveLeavesThePreviousFile() {
        QFETCH(QString, name);
        QFETCH(bool, limitFileSize);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("carpeta.lumora")));
        const QString previous = dir.filePath(QStringLiteral("previo.lumora"));
        writeFile(previous, "proyecto anterior");
        const QString path = dir.filePath(name);

        // A file size limit makes the kernel refuse the write past 1 KiB.
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write returns an error instead, and the save can report it.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (limitFileSize) {
            rlimit small = old;
            // Only the soft limit is lowered. The hard limit stays as it was, so the old value can
            // be put back without special rights.
            small.rlim_cur = 1024;
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        QString message;
        try {
            saveProjectFile(path, fullProject());
        } catch (const std::runtime_error& e) {
            message = QString::fromUtf8(e.what());
        }
        // The limit and the handler belong to the whole process, so they are restored before the
        // first comparison. A failing QCOMPARE returns at once and would otherwise leave later
        // tests unable to write larger files.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(message, QStringLiteral("No se pudo guardar proyecto"));
        QCOMPARE(fileBytes(previous), QByteArray("proyecto anterior"));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("carpeta.lumora"))).isDir());
        // Neither the broken write nor the refused target may leave a temporary file behind. The
        // folder is not in this list and is checked separately above.
        QCOMPARE(tempFiles(dir.path()), QStringList({"previo.lumora"}));
    }

    void revivalOpensSourcesInOrderAndCollectsWarnings() {
        // With English set, the Spanish text thrown by an opener must appear translated in the
        // warning: "Fuente sin señal: bad:" becomes "Source lost signal: bad:".
        lumora_i18n::language() = QStringLiteral("en");
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("logo.png"));
        QImage image(4, 3, QImage::Format_RGBA8888);
        image.fill(Qt::red);
        // The picture is real, so the actual decoder runs on it, while media and screens are
        // replaced by empty objects and need no device or network.
        QVERIFY(image.save(picture));

        QJsonArray stream{
            QJsonObject{{"name", "A"},
                        {"layers",
                         QJsonArray{
                             QJsonObject{{"kind", "image"}, {"name", "Logo"}, {"path", picture}},
                             QJsonObject{{"kind", "image"}, {"name", "Sin ruta"}},
                             QJsonObject{{"kind", "image"},
                                         {"name", "Perdida"},
                                         {"path", dir.filePath("borrada.png")}},
                         }}},
            QJsonObject{{"name", "B"},
                        {"layers",
                         QJsonArray{
                             QJsonObject{{"kind", "video"}, {"name", "Misa"}, {"uri", "rtsp://a"}},
                             QJsonObject{{"kind", "video"}, {"name", "Vacío"}},
                             QJsonObject{{"kind", "camera"}, {"name", "Cam"}, {"uri", "x"}},
                         }}}};
        QJsonArray hall{QJsonObject{
            {"name", "Sala"},
            {"layers",
             QJsonArray{QJsonObject{{"kind", "screen"}, {"name", "Escritorio"}},
                        QJsonObject{{"kind", "video"}, {"name", "Roto"}, {"uri", "bad:"}}}}}};
        // The project comes from the reader, so revival starts from the state it meets after
        // opening a file: paths and addresses filled in, pictures and media empty.
        ProjectData project = readProject(
            json(QJsonObject{{"version", 3}, {"gain", 100}, {"scenes", stream}, {"hall", hall}}));

        QStringList calls;
        std::vector<std::shared_ptr<Media>> opened;
        LayerOpeners openers;
        // The openers capture the local lists by reference, so they may be used only while this
        // test is running. Each one records its call before doing anything that can fail.
        openers.decodeImage = [&](const QString& path) {
            calls << "image " + QFileInfo(path).fileName();
            return lumora::decodeImage(path);
        };
        openers.openMedia = [&](const QString& uri) {
            calls << "media " + uri;
            if (uri == "bad:") throw std::runtime_error("Fuente sin señal: bad:");
            opened.push_back(std::make_shared<Media>());
            return opened.back();
        };
        openers.openScreen = [&] {
            calls << "screen";
            opened.push_back(std::make_shared<Media>());
            return opened.back();
        };

        const QStringList warnings = reviveLayers(project, openers);
        // The stream set is handled before the hall, and scenes and layers in stored order. An
        // image without a path and a video without an address cause no call and no warning, and a
        // camera is passed over even though it has an address.
        QCOMPARE(calls, QStringList({"image logo.png", "image borrada.png", "media rtsp://a",
                                     "screen", "media bad:"}));
        // A warning is the layer's name, a colon and the reason. A failure does not stop the run:
        // the missing picture comes second, and three more sources are opened after it.
        QCOMPARE(warnings, QStringList({"Perdida: Invalid or too large image",
                                        "Roto: Source lost signal: bad:"}));

        const std::vector<Layer>& a = project.scenes[0][0].layers;
        QVERIFY(a[0].image);
        QCOMPARE(a[0].image->width, 4);
        QVERIFY(!a[1].image);
        // A failed layer stays in its scene, without a picture.
        QCOMPARE(a.size(), size_t(3));
        QVERIFY(!a[2].image);
        const std::vector<Layer>& b = project.scenes[0][1].layers;
        // The first media object made belongs to the stream video and the second, checked further
        // down, to the hall screen. Comparing pointers shows that each layer got the object its
        // own opener call returned.
        QCOMPARE(b[0].media, opened.at(0));
        QVERIFY(!b[1].media);
        QVERIFY(!b[2].media);
        const std::vector<Layer>& h = project.scenes[1][0].layers;
        QCOMPARE(h[0].media, opened.at(1));
        QCOMPARE(h.size(), size_t(2));
        // The opener threw for this address, so the layer stays in the scene with its media empty
        // and can still be edited or saved.
        QVERIFY(!h[1].media);
    }

    void revivalWithDefaultOpenersDoesNothing() {
        ProjectData project = readProject(writeProject(fullProject()));
        // Of the sample's layers only the image, the video and the screen in the first stream
        // scene have something to reopen. The other scenes hold cameras, texts, colours, verses
        // and subtitles, hence 3.
        QCOMPARE(layersToRevive(project).size(), size_t(3));
        QVERIFY(reviveLayers(project, LayerOpeners()).isEmpty());
    }
};

// QImage works without a GUI application, so the picture in the revival test can be made and saved
// under the guiless main.
QTEST_GUILESS_MAIN(TstProjectFile)
#include "tst_project_file.moc"
