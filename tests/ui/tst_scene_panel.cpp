/*
 * Drives the studio window's scene and layer controls mostly by clicking its real buttons, then
 * compares the window's own state: scenes, current index, canvas selection, layer list and status
 * label. Each windowed test builds a fresh Studio, whose callbacks stand in for the text prompt,
 * the file picker and the yes/no question. The order is therefore to set the answer fields, click,
 * then check. Scenes live in two sets, scenes[0] and scenes[1], and a layer's index is its depth,
 * with 0 at the back. Image tests write their input files into a temporary directory, and the
 * rules for selection and decoding are also checked by direct calls.
 */
#include <gst/gst.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/media.h"
#include "render/canvas.h"
#include "scene/scene_edit.h"
#include "support/studio_test.h"

namespace {
// The match is on the whole label, which keeps "Eliminar" apart from "Eliminar escena". Returns
// null when no button has that text, so a label changed in the window must be changed in these
// tests too.
QPushButton* findButton(QWidget& root, const QString& text) {
    for (auto* b : root.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// A window whose dialogs answer from the test.
struct Studio {
    // The callbacks below capture this, so they read the fields at the moment the window asks. A
    // test can change an answer between two clicks, and the Studio must stay in place while its
    // window is in use.
    StudioWindow window;
    QString answer;
    // Handed back through the prompt's ok flag; false plays the part of Cancel, whatever answer
    // holds.
    bool accept = true;
    // The default text the window last offered in its prompt, kept so a test can check the
    // suggestion as well as the result.
    QString proposed;
    QString file;
    bool yes = true;
    // Keeps the message box texts in boxes.texts, which lets deletingScenes check the box as well
    // as the status label.
    studiotest::BoxDismisser boxes;
    Studio() {
        // The panel is the point here; sources' own messages would race it.
        window.frameTimer.stop();
        window.askText = [this](const QString&, const QString&, const QString& proposal, bool* ok) {
            proposed = proposal;
            *ok = accept;
            return answer;
        };
        window.askOpenFile = [this](const QString&, const QString&) { return file; };
        window.askYesNo = [this](const QString&, const QString&) { return yes; };
    }
    QPushButton* button(const char* spanish) {
        return findButton(window, QString::fromUtf8(spanish));
    }
};

// The picture is solid opaque red, which gives decodedImageKeepsItsPixels known bytes to compare.
// QImage picks the file format from the suffix of name, so the name needs an image extension.
QString writeImage(const QTemporaryDir& dir, const QString& name, int w, int h) {
    const QString path = dir.filePath(name);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path);
    return path;
}
}  // namespace

class TstScenePanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot once, before the first test, so the preparation is done before any
    // window exists.
    void initTestCase() { studiotest::prepare(); }

    void newSceneOfEachSet() {
        Studio s;
        // The surrounding spaces are deliberate: the scene must end up named "Alabanza", without
        // them.
        s.answer = QStringLiteral("  Alabanza ");
        s.button("+ Escena")->click();
        // One scene already exists, so the suggested number is 2.
        QCOMPARE(s.proposed, QStringLiteral("Escena 2"));
        QCOMPARE(s.window.scenes[0].size(), size_t(2));
        QCOMPARE(s.window.current[0], 1);
        const SceneDef& made = s.window.scenes[0][1];
        QCOMPARE(made.name, QStringLiteral("Alabanza"));
        QCOMPARE(made.layers.size(), size_t(1));
        QCOMPARE(made.layers[0].kind, Layer::Camera);
        QCOMPARE(made.layers[0].name, QString::fromUtf8("Cámara"));
        QCOMPARE(s.window.sceneSelector->currentText(), QStringLiteral("Alabanza"));

        // Switches to the other set, so the next scene lands in scenes[1]. The answer is
        // unchanged, and the new scene there has a subtitle layer in front of its first layer.
        s.window.hallSetButton->click();
        s.button("+ Escena")->click();
        QCOMPARE(s.window.scenes[1].size(), size_t(2));
        QCOMPARE(s.window.scenes[1][1].layers.size(), size_t(2));
        QCOMPARE(s.window.scenes[1][1].layers[1].kind, Layer::Subtitle);

        // Cancel and a blank name add nothing.
        s.accept = false;
        // The answer still holds a usable name here, so only the ok flag can stop the scene from
        // being added.
        s.button("+ Escena")->click();
        s.accept = true;
        s.answer = QStringLiteral("   ");
        s.button("+ Escena")->click();
        QCOMPARE(s.window.scenes[1].size(), size_t(2));
    }

    void duplicateSharesSourcesAndDeletingALayerRetiresOnlyItsReference() {
        Studio s;
        s.window.scene().name = QStringLiteral("Culto");
        Layer video;
        video.kind = Layer::Video;
        video.uri = QStringLiteral("rtsp://127.0.0.1:1/x");
        video.media = std::make_shared<Media>();
        s.window.scene().layers.push_back(video);
        std::weak_ptr<Media> watch = video.media;
        // Drops the test's own reference. From here the weak pointer shows whether the window's
        // side still keeps the media alive.
        video.media.reset();

        s.button("Duplicar")->click();
        QCOMPARE(s.window.scenes[0].size(), size_t(2));
        QCOMPARE(s.window.current[0], 1);
        QCOMPARE(s.window.scenes[0][1].name, QStringLiteral("Culto copia"));
        // Both scenes must hold the same Media object; comparing raw pointers proves it is shared
        // and not opened a second time.
        QCOMPARE(s.window.scenes[0][1].layers[1].media.get(),
                 s.window.scenes[0][0].layers[1].media.get());

        // The duplicate is now the current scene, so this selects its video layer at index 1 and
        // leaves the original scene alone.
        s.window.canvas->select(1);
        s.button("Eliminar")->click();
        QCOMPARE(s.window.scenes[0][1].layers.size(), size_t(1));
        QCOMPARE(s.window.retiring.size(), size_t(1));
        // Waiting first matters: once the retirement has finished, a media object it had wrongly
        // destroyed would show as expired in the next check.
        lumora::waitForAll(s.window.retiring);
        QVERIFY(!watch.expired());
        QCOMPARE(s.window.scenes[0][0].layers[1].media.get(), watch.lock().get());
    }

    void deletingScenes() {
        Studio s;
        s.button("Eliminar escena")->click();
        QCOMPARE(s.window.statusLabel->text(), QStringLiteral("Debe quedar al menos una escena"));
        QCOMPARE(s.boxes.texts, QStringList{QStringLiteral("Debe quedar al menos una escena")});
        QCOMPARE(s.window.scenes[0].size(), size_t(1));

        // The scene is pushed straight into the data, so the selector has to be refreshed before
        // row 1 exists to be picked below.
        s.window.scenes[0].push_back(StudioWindow::defaultScene(0));
        s.window.refreshSceneList();
        s.yes = false;
        s.button("Eliminar escena")->click();
        QCOMPARE(s.window.scenes[0].size(), size_t(2));
        s.yes = true;
        // Deleting the last row makes index 1 invalid, so current has to fall back to 0.
        s.window.sceneSelector->setCurrentIndex(1);
        s.button("Eliminar escena")->click();
        QCOMPARE(s.window.scenes[0].size(), size_t(1));
        QCOMPARE(s.window.current[0], 0);
    }

    void oneSubtitleSourcePerScene() {
        Studio s;
        s.window.addSourceOfKind(Layer::Subtitle);
        const Layer& sub = s.window.scene().layers.back();
        QCOMPARE(sub.kind, Layer::Subtitle);
        QCOMPARE(sub.size, 44);
        QCOMPARE(sub.background, QColor(0, 0, 0, 190));
        // Position and size are fractions of the frame: the band ends at 0.04 + 0.92 = 0.96 across
        // and 0.78 + 0.16 = 0.94 down.
        QCOMPARE(QRectF(sub.x, sub.y, sub.w, sub.h), QRectF(0.04, 0.78, 0.92, 0.16));
        s.window.addSourceOfKind(Layer::Subtitle);
        // The count stays at the scene's initial layer plus the first subtitle; the refusal shows
        // only in the status label.
        QCOMPARE(s.window.scene().layers.size(), size_t(2));
        QCOMPARE(s.window.statusLabel->text(),
                 QString::fromUtf8("Esta escena ya tiene una fuente de subtítulos."));
    }

    void addedLayersAreNamedAndSelected() {
        Studio s;
        s.window.addSourceOfKind(Layer::Color);
        s.window.addSourceOfKind(Layer::Text);
        const auto& layers = s.window.scene().layers;
        // The number is the layer's place in the scene: the initial layer, the colour, then this
        // text as third.
        QCOMPARE(layers.back().name, QStringLiteral("Texto 3"));
        QCOMPARE(layers.back().text, QStringLiteral("Texto nuevo"));
        QCOMPARE(QRectF(layers.back().x, layers.back().y, layers.back().w, layers.back().h),
                 QRectF(0.08, 0.72, 0.84, 0.2));
        QCOMPARE(s.window.canvas->selected, 2);
        QCOMPARE(s.window.layerList->count(), 3);
        // The frontmost layer is the top row, and it is the selected one.
        QCOMPARE(s.window.layerList->item(0)->data(Qt::UserRole).toInt(), 2);
        QVERIFY(s.window.layerList->item(0)->isSelected());
        QCOMPARE(s.window.layerList->item(0)->text(),
                 QString::fromUtf8("\U0001F441  Texto 3   ·  Texto"));
    }

    void imageLayerRectangles_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("expectW");
        QTest::addColumn<double>("expectH");
        // Aspect 4 keeps the full width of 0.4. On a 1920x1080 frame the height is then 0.4 * 1920
        // / (1080 * 4), about 0.178.
        QTest::newRow("wide") << 4000 << 1000 << 0.4 << 0.4 * 1920 / (1080 * 4.0);
        // Aspect 0.25 at width 0.4 would need a height of about 2.84 frames, so height is held at
        // 0.9 and width becomes 0.25 * 0.9 * 1080 / 1920, about 0.127.
        QTest::newRow("tall") << 500 << 2000 << 0.25 * 0.9 * 1080 / 1920 << 0.9;
    }
    void imageLayerRectangles() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, expectW);
        QFETCH(double, expectH);
        // Declared before the Studio, so the directory is removed only after the window has been
        // destroyed.
        QTemporaryDir dir;
        Studio s;
        s.file = writeImage(dir, QStringLiteral("foto.png"), w, h);
        s.window.chooseImage();
        const Layer& layer = s.window.scene().layers.back();
        QCOMPARE(layer.kind, Layer::Image);
        QCOMPARE(layer.name, QStringLiteral("foto.png"));
        QVERIFY(layer.image);
        QCOMPARE(layer.image->width, w);
        QCOMPARE(layer.x, 0.55);
        QCOMPARE(layer.y, 0.05);
        QVERIFY(qAbs(layer.w - expectW) < 1e-9);
        QVERIFY(qAbs(layer.h - expectH) < 1e-9);
    }

    void oversizedOrBrokenImagesAreRefusedBeforeAnythingIsAdded_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        // With a height of only 2, the width alone has to cause the refusal.
        QTest::newRow("too wide") << 8193 << 2;
        // Zero sizes are a marker: they send the test to the branch that writes plain text under a
        // .png name.
        QTest::newRow("not an image") << 0 << 0;
    }
    void oversizedOrBrokenImagesAreRefusedBeforeAnythingIsAdded() {
        QFETCH(int, w);
        QFETCH(int, h);
        QTemporaryDir dir;
        Studio s;
        if (w > 0) {
            s.file = writeImage(dir, QStringLiteral("big.png"), w, h);
        } else {
            s.file = dir.filePath(QStringLiteral("broken.png"));
            QFile f(s.file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file object goes out of scope right after this, which flushes and closes the
            // file before the window reads it.
            f.write("not a picture");
        }
        s.button("Cargar imagen")->click();
        QCOMPARE(s.window.statusLabel->text(),
                 QString::fromUtf8("Imagen inválida o demasiado grande"));
        QCOMPARE(s.window.scene().layers.size(), size_t(1));
    }

    void decodedImageKeepsItsPixels() {
        QTemporaryDir dir;
        const QString path = writeImage(dir, QStringLiteral("p.png"), 3, 2);
        const auto frame = StudioWindow::decodeImage(path);
        QCOMPARE(frame->width, 3);
        QCOMPARE(frame->height, 2);
        // Checks the byte order as well as the colour: red comes first, green second and alpha
        // fourth. Blue-first data would give 0 here.
        QCOMPARE(int(frame->pixels[0]), 255);
        QCOMPARE(int(frame->pixels[1]), 0);
        QCOMPARE(int(frame->pixels[3]), 255);
    }

    void raiseLowerAtTheEnds() {
        Studio s;
        s.window.addSourceOfKind(Layer::Text);  // index 1, selected
        s.button("▲")->click();                 // already frontmost
        QCOMPARE(s.window.scene().layers[1].kind, Layer::Text);
        // The selection has to follow the moved layer from index 1 to 0, or the next click would
        // act on a different layer.
        s.button("▼")->click();
        QCOMPARE(s.window.scene().layers[0].kind, Layer::Text);
        QCOMPARE(s.window.canvas->selected, 0);
        s.button("▼")->click();  // already at the back
        QCOMPARE(s.window.scene().layers[0].kind, Layer::Text);
        QCOMPARE(s.window.canvas->selected, 0);
    }

    void selectionAfterDelete_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<int>("expected");
        // The second column is the layer count after the deletion. All three rows fit min(index,
        // remaining - 1): 1 stays 1, 2 drops to 1, and 0 with nothing left gives -1, meaning no
        // selection.
        QTest::newRow("middle keeps the index") << 1 << 2 << 1;
        QTest::newRow("frontmost moves to the new frontmost") << 2 << 2 << 1;
        QTest::newRow("only layer leaves none") << 0 << 0 << -1;
    }
    void selectionAfterDelete() {
        QFETCH(int, index);
        QFETCH(int, remaining);
        QFETCH(int, expected);
        QCOMPARE(lumora::selectionAfterDelete(index, remaining), expected);
    }

    void deletingTheOnlyLayerLeavesNoSelection() {
        Studio s;
        s.window.canvas->select(0);
        s.button("Eliminar")->click();
        QVERIFY(s.window.scene().layers.empty());
        QCOMPARE(s.window.canvas->selected, -1);
        s.button("Eliminar")->click();  // nothing selected: nothing happens
        QVERIFY(s.window.scene().layers.empty());
    }

    void untickingARowHidesTheLayer() {
        Studio s;
        auto* row = s.window.layerList->item(0);
        row->setCheckState(Qt::Unchecked);
        QVERIFY(!s.window.scene().layers[0].visible);
        // The visible flag is checked at once, but the row text is polled because it may change
        // only after events run. The item is fetched again on each try, so the check does not rely
        // on the old row pointer.
        QTRY_VERIFY(
            s.window.layerList->item(0)->text().startsWith(QString::fromUtf8("\U0001F6AB  ")));
    }

    void quickVerseAddsOrReusesAVerseLayer() {
        // Stored before the Studio is built, so the choice is already in place when the window
        // starts; the verse text checked below is Spanish.
        QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
            .setValue(QStringLiteral("bible_choice"), QStringLiteral("es"));
        Studio s;
        s.window.addSourceOfKind(Layer::Color);
        s.window.quickVerseEdit->setText(QStringLiteral("Juan 3:16"));
        s.button("Mostrar versículo")->click();
        auto& layers = s.window.scene().layers;
        QCOMPARE(layers.size(), size_t(3));
        const Layer& verse = layers[2];
        QCOMPARE(verse.kind, Layer::Verse);
        QCOMPARE(QRectF(verse.x, verse.y, verse.w, verse.h), QRectF(0.08, 0.62, 0.84, 0.3));
        QCOMPARE(verse.size, 48);
        QVERIFY(verse.text.startsWith(QString::fromUtf8("Porque de tal manera amó Dios al mundo")));
        QCOMPARE(verse.name, QStringLiteral("Juan 3:16"));
        QCOMPARE(verse.reference, QString::fromUtf8("Juan 3:16 · RV1909"));
        QCOMPARE(s.window.canvas->selected, 2);

        // Moves the selection off the verse layer, so reuse cannot depend on it being selected.
        // The count must stay at 3 and the selection must return to index 2.
        s.window.canvas->select(0);
        s.window.quickVerseEdit->setText(QStringLiteral("Salmos 23"));
        // Return in the field has to do the same as the button.
        QTest::keyClick(s.window.quickVerseEdit, Qt::Key_Return);
        QCOMPARE(layers.size(), size_t(3));
        QCOMPARE(layers[2].name, QStringLiteral("Salmos 23"));
        QCOMPARE(s.window.canvas->selected, 2);

        s.window.quickVerseEdit->setText(QStringLiteral("Nada 99"));
        QTest::keyClick(s.window.quickVerseEdit, Qt::Key_Return);
        QCOMPARE(s.window.statusLabel->text(),
                 QStringLiteral("Cita no reconocida. Ejemplo: Juan 3:16 o Salmos 23"));
        // An unrecognised reference changes only the status; the layer keeps its previous verse.
        QCOMPARE(layers[2].name, QStringLiteral("Salmos 23"));
    }

    void networkSourceIsNamedWithTheWholeText() {
        Studio s;
        s.answer = QStringLiteral("rtsp://127.0.0.1:1/live");
        s.button("Fuente de red")->click();
        const Layer& layer = s.window.scene().layers.back();
        QCOMPARE(layer.kind, Layer::Video);
        // The layer is named with the full address as typed, not just its last path segment.
        QCOMPARE(layer.name, QStringLiteral("rtsp://127.0.0.1:1/live"));
        QVERIFY(layer.media);
        s.answer = QStringLiteral("ftp://127.0.0.1/x");
        s.button("Fuente de red")->click();
        QCOMPARE(s.window.statusLabel->text(), QStringLiteral("URL multimedia no compatible"));
        // The refused scheme adds nothing: the initial layer and the first network source remain.
        QCOMPARE(s.window.scene().layers.size(), size_t(2));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstScenePanel)
#include "tst_scene_panel.moc"
