/*
 * Drives a real window through saving and opening a project file, with the file dialogs and
 * warning boxes replaced by lambdas so that nothing waits for an operator. A test sets the path
 * the replaced dialog will return, calls project(true) to save or project(false) to open, then
 * reads the window's state directly. Besides the full round trip it covers a picture that is gone,
 * a file that is refused, and the refusal while an output is running.
 */
#include <gst/gst.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/destination.h"
#include "render/canvas.h"
#include "render/frame.h"
#include "support/studio_test.h"

namespace {
const QString secret = QStringLiteral("live_1234567890_abcdefghijklmnopqrstuv");

// The handlers capture this and read openPath and savePath only when called, so a test can set
// them after construction. Both dialogs add to asked, and the frame timer is stopped so that its
// ticks cannot interfere with a test.
struct Studio {
    StudioWindow window;
    QString openPath, savePath;
    int asked = 0;
    QStringList warnings;
    Studio() {
        window.frameTimer.stop();
        window.askOpenFile = [this](const QString&, const QString&) {
            ++asked;
            return openPath;
        };
        window.askSaveFile = [this](const QString&, const QString&, const QString&) {
            ++asked;
            return savePath;
        };
        window.showWarning = [this](const QString&, const QString& text) { warnings << text; };
    }
};
}  // namespace

// Saving the prepared service and opening it again, through the window.
class TstWindowProject : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the tests, so GStreamer is initialised before the first window
    // is built.
    void initTestCase() { studiotest::prepare(); }

    void savedServiceOpensAgainWithProgramsBlack() {
        // Declared outside the saving block because the picture must still be on disk when the
        // second window decodes it.
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("logo.png"));
        QImage(40, 20, QImage::Format_RGB32).save(picture);
        const QString file = dir.filePath(QStringLiteral("domingo.lumora"));

        {
            Studio s;
            s.window.addImageLayer(picture);
            s.window.addSourceOfKind(Layer::Text);
            s.window.scene().layers.back().text = QStringLiteral("Bienvenidos");
            s.window.scene().name = QStringLiteral("Culto");
            // With a second stream scene made current, the reopened file must restore index 1; a
            // selection that merely fell back to 0 would fail.
            s.window.scenes[0].push_back(StudioWindow::defaultScene(0));
            s.window.scenes[0][1].name = QStringLiteral("Cierre");
            s.window.current[0] = 1;
            // Switches editing to the hall set, so the verse layer lands in scenes[1] and not in
            // the stream scene.
            s.window.hallSetButton->click();
            s.window.addSourceOfKind(Layer::Verse);
            s.window.titleEdit->setText(QStringLiteral("Culto dominical"));
            s.window.bandCheck->setChecked(true);
            s.window.gainSlider->setValue(150);
            s.window.openaiKeyEdit->setText(secret);
            s.window.destinations[0].key->setText(secret);
            s.savePath = file;
            s.window.project(true);
            QCOMPARE(s.window.projectPath, file);
            QCOMPARE(s.window.statusLabel->text(),
                     QString::fromUtf8("Proyecto guardado/abierto. Programa comienza en negro; "
                                       "claves no se incluyen."));
        }
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Searches the raw bytes, so the key typed into both fields is found under whatever name
        // it might be stored.
        QVERIFY(!saved.readAll().contains(secret.toUtf8()));

        Studio s;
        // Fills the stream program first; otherwise finding it empty after opening would prove
        // nothing.
        s.window.take();
        s.window.formatCombo->setCurrentIndex(0);
        s.openPath = file;
        s.window.project(false);
        QCOMPARE(s.window.scenes[0].size(), size_t(2));
        QCOMPARE(s.window.scenes[0][0].name, QStringLiteral("Culto"));
        QCOMPARE(s.window.current[0], 1);
        const auto& culto = s.window.scenes[0][0].layers;
        // The layer the scene started with, then the image at 1 and the text at 2.
        QCOMPARE(culto.size(), size_t(3));
        QCOMPARE(culto[1].kind, Layer::Image);
        QVERIFY(culto[1].image);  // decoded again
        QCOMPARE(culto[1].image->width, 40);
        QCOMPARE(culto[2].text, QStringLiteral("Bienvenidos"));
        QCOMPARE(s.window.scenes[1][0].layers.back().kind, Layer::Verse);
        QVERIFY(s.window.programStream.layers.empty());
        QVERIFY(s.window.programHall.layers.empty());
        QCOMPARE(s.window.titleEdit->text(), QStringLiteral("Culto dominical"));
        QVERIFY(s.window.bandCheck->isChecked());
        QCOMPARE(s.window.gainSlider->value(), 150);
        // The slider counts in hundredths: 150 becomes a factor of 1.5.
        QCOMPARE(s.window.audioState.gain, 1.5);
        QCOMPARE(s.window.sceneSelector->currentIndex(), 1);
        // Compares addresses, so a canvas left on an old scene with equal contents would fail.
        QCOMPARE(s.window.canvas->scene, &s.window.scenes[0][1]);
        QVERIFY(s.warnings.isEmpty());
    }

    void aMissingPictureOpensAsAPlaceholderAndIsListed() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.lumora"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"version":3,"gain":100,"scenes":[{"name":"A","layers":[
                 {"kind":"image","name":"Logo","path":"/no/such/logo.png"}]}]})");
        // Closing flushes the buffered text, which must be on disk before project() opens the file
        // by its path.
        f.close();
        Studio s;
        s.openPath = file;
        s.window.project(false);
        QCOMPARE(s.window.scenes[0][0].layers.size(), size_t(1));
        QVERIFY(!s.window.scenes[0][0].layers[0].image);
        QCOMPARE(s.warnings,
                 QStringList{QString::fromUtf8("Logo: Imagen inválida o demasiado grande")});
        QCOMPARE(s.window.scenes[1][0].layers.size(), size_t(2));  // hall starting scene
    }

    void aRefusedFileChangesNothing() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bad.lumora"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Well-formed JSON with an empty scene list, so the refusal comes from the content and not
        // from parsing.
        f.write(R"({"version":3,"scenes":[]})");
        f.close();
        Studio s;
        s.window.scene().name = QStringLiteral("Antes");
        // Copies the scene to the program, so both the edited and the live copy can be checked
        // after the refusal.
        s.window.take();
        s.openPath = file;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, s.window.project(false));
        QCOMPARE(s.window.scene().name, QStringLiteral("Antes"));
        QCOMPARE(s.window.programStream.name, QStringLiteral("Antes"));
    }

    void outputsRunningRefuseBeforeAnyDialog() {
        Studio s;
        auto& row = s.window.destinations[3];
        row.server->setText(QStringLiteral("rtmp://127.0.0.1:1/app"));
        row.key->setText(QStringLiteral("k"));
        s.window.destination(3);
        // Without a running output the loop below would not be testing the refusal.
        QVERIFY(row.output);
        for (bool save : {true, false}) {
            try {
                s.window.project(save);
                QFAIL("no refusal");
            } catch (const std::runtime_error& e) {
                QCOMPARE(QString::fromUtf8(e.what()),
                         QString::fromUtf8("Detén salidas antes de abrir/guardar proyecto"));
            }
        }
        // Neither replaced dialog was called, so the check comes before the operator is asked for
        // a path.
        QCOMPARE(s.asked, 0);
        s.window.stopDestinations();
        // Waits for the retiring outputs while the window that holds them still exists.
        lumora::waitForAll(s.window.retiring);
    }
};

QTEST_MAIN(TstWindowProject)
#include "tst_window_project.moc"
