/*
 * Runs a whole StudioWindow and checks how scenes go from preview to Program. Each test edits the
 * scene being prepared, calls take() or offAir(), and reads the window's Program members, fade
 * values and status text. The stream and the hall have separate scene sets, and the hall button
 * chooses which one the calls act on. The last tests let the event loop run, because monitor
 * pictures and fade progress are updated there and not inside take().
 */
#include <gst/gst.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "media/media.h"
#include "media/support/media_files.h"
#include "render/canvas.h"
#include "render/picture.h"
#include "support/studio_test.h"

namespace {
Layer textLayer(const QString& text) {
    Layer l;
    l.kind = Layer::Text;
    l.text = text;
    return l;
}
// media may be null, which stands for a source that is not open.
Layer videoLayer(const QString& uri, std::shared_ptr<Media> media) {
    Layer l;
    l.kind = Layer::Video;
    l.uri = uri;
    l.media = std::move(media);
    return l;
}
}  // namespace

class TstTake : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests, so the shared set-up is done before any StudioWindow
    // exists.
    void initTestCase() { studiotest::prepare(); }

    void takeCopiesLayersButSharesLiveSources() {
        StudioWindow window;
        auto live = std::make_shared<Media>();
        window.scene().layers = {textLayer(QStringLiteral("Bienvenidos")),
                                 videoLayer(QStringLiteral("rtsp://127.0.0.1:1/live"), live)};
        window.scene().name = QStringLiteral("Culto");
        window.take();
        QCOMPARE(window.programStream.name, QStringLiteral("Culto"));
        QCOMPARE(window.programStream.layers.size(), size_t(2));
        // The same address means Program uses the running source and did not open a second
        // connection to it.
        QCOMPARE(window.programStream.layers[1].media.get(), live.get());

        // Editing and shortening the preview scene after the take must leave Program alone, which
        // holds because take() copied the layers.
        window.scene().layers[0].text = QStringLiteral("Cambiado");
        window.scene().layers.pop_back();
        QCOMPARE(window.programStream.layers[0].text, QStringLiteral("Bienvenidos"));
        QCOMPARE(window.programStream.layers.size(), size_t(2));
    }

    void takeRestartsLocalVideosOnly() {
        StudioWindow window;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.webm"));
        // writeClip returns the reason for a failure, or an empty string when the clip was
        // written.
        const QString why = testkit::writeClip(path, {});
        QVERIFY2(why.isEmpty(), qPrintable(why));
        const QString file = QUrl::fromLocalFile(path).toString();
        // An empty Media is enough here: the test only compares addresses to see whether take()
        // replaced it.
        auto oldFile = std::make_shared<Media>();
        auto network = std::make_shared<Media>();
        window.scene().layers = {videoLayer(file, oldFile),
                                 videoLayer(QStringLiteral("rtmp://127.0.0.1:1/live/x"), network)};
        window.take();
        auto& layers = window.scene().layers;
        QVERIFY(layers[0].media);
        // take() puts the newly opened source into the preview scene too, so preview and Program
        // go on showing the same one.
        QVERIFY(layers[0].media.get() != oldFile.get());
        QCOMPARE(layers[1].media.get(), network.get());
        // Program shows the fresh source, and a second take opens another.
        QCOMPARE(window.programStream.layers[0].media.get(), layers[0].media.get());
        // Kept for comparing addresses only; it owns nothing and must not be dereferenced after
        // the next take.
        Media* first = layers[0].media.get();
        window.take();
        QVERIFY(window.scene().layers[0].media.get() != first);
    }

    void takeFailingToReopenLeavesProgramUnchanged() {
        StudioWindow window;
        window.scene().layers = {textLayer(QStringLiteral("a")),
                                 videoLayer(QStringLiteral("file:///no/such/clip.webm"), nullptr)};
        window.take();
        QVERIFY(window.programStream.layers.empty());
        QVERIFY(!window.statusLabel->text().isEmpty());
    }

    void streamTakeFreezesTitleAndFades() {
        StudioWindow window;
        window.titleEdit->setText(QStringLiteral("Bienvenidos"));
        window.bandCheck->setChecked(true);
        window.take();
        QCOMPARE(window.programTitle, QStringLiteral("Bienvenidos"));
        QVERIFY(window.programBand);
        // No events have run since take(), so the fade still stands at its start.
        QCOMPARE(window.fadeProgress, 0.0);
        // fadeFrom holds the outgoing picture at full Program size, from which the fade blends to
        // the new scene.
        QVERIFY(!window.fadeFrom.isNull());
        QCOMPARE(window.fadeFrom.size(), QSize(1920, 1080));
        // Typing after the take changes the edit field only; Program keeps its title until the
        // next take.
        window.titleEdit->setText(QStringLiteral("Otro"));
        QCOMPARE(window.programTitle, QStringLiteral("Bienvenidos"));

        window.fadeEnabled = false;
        window.take();
        // With fading off the progress goes straight to its end value, so the new scene shows at
        // once.
        QCOMPARE(window.fadeProgress, 1.0);
    }

    void hallTakeNeverCarriesTheBandOrFades() {
        StudioWindow window;
        // From here scene(), take() and offAir() work on the hall set.
        window.hallSetButton->click();
        window.titleEdit->setText(QStringLiteral("Banda"));
        window.bandCheck->setChecked(true);
        // Added after the default layers, which is why the check below looks at the last layer.
        window.scene().layers.push_back(textLayer(QStringLiteral("Salmo 23")));
        window.take();
        QCOMPARE(window.programHall.layers.back().text, QStringLiteral("Salmo 23"));
        QVERIFY(window.programTitle.isEmpty());
        QVERIFY(!window.programBand);
        // 1.0 means no fade is running; a hall take must not start one on the stream.
        QCOMPARE(window.fadeProgress, 1.0);
        QCOMPARE(window.statusLabel->text(),
                 QString::fromUtf8("Escena enviada a las pantallas de sala."));
    }

    void offAirOnEachSet() {
        StudioWindow window;
        window.take();
        window.offAir();
        QVERIFY(window.programStream.layers.empty());
        QVERIFY(window.programTitle.isEmpty());
        // Going off air on the stream starts a fade as a take does, instead of cutting to black.
        QCOMPARE(window.fadeProgress, 0.0);
        QCOMPARE(window.statusLabel->text(),
                 QString::fromUtf8("Programa en negro (fuera del aire)."));
        // The hall still has its two starting layers, so taking the stream off air did not touch
        // it.
        QCOMPARE(window.programHall.layers.size(), size_t(2));

        window.hallSetButton->click();
        window.offAir();
        QVERIFY(window.programHall.layers.empty());
        QCOMPARE(window.statusLabel->text(), QString::fromUtf8("Pantallas de sala en negro."));
    }

    void spaceTypesInLineEditsAndTakesElsewhere() {
        StudioWindow window;
        window.show();
        // Keyboard focus needs an active window, so the focus changes below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The name marks whether a take has happened: programStream.name stays empty until take()
        // copies the scene.
        window.scene().name = QStringLiteral("Culto");

        window.titleEdit->setFocus();
        QTest::keyClick(window.titleEdit, Qt::Key_Space);
        QVERIFY(window.programStream.name.isEmpty());
        QCOMPARE(window.titleEdit->text(), QStringLiteral(" "));

        window.quickVerseEdit->setFocus();
        QTest::keyClick(window.quickVerseEdit, Qt::Key_Space);
        QVERIFY(window.programStream.name.isEmpty());

        window.takeButton->setFocus();
        QTest::keyClick(window.takeButton, Qt::Key_Space);
        QCOMPARE(window.programStream.name, QStringLiteral("Culto"));
    }

    void sceneSelectorChoosesThePreviewScene() {
        StudioWindow window;
        SceneDef second = StudioWindow::defaultScene(0);
        second.name = QStringLiteral("Dos");
        window.scenes[0].push_back(second);
        window.refreshSceneList();
        QCOMPARE(window.sceneSelector->count(), 2);
        window.sceneSelector->setCurrentIndex(1);
        QCOMPARE(window.current[0], 1);
        // The canvas works on the scene stored in the set and not on a copy, so edits made there
        // reach what take() sends.
        QCOMPARE(window.canvas->scene, &window.scenes[0][1]);
        // No layer is selected after the change; an index kept from the former scene might not
        // exist in the new one.
        QCOMPARE(window.canvas->selected, -1);
    }

    void hallWindowShowsOnTheChosenMonitorAndHidesOnEscAndF() {
        StudioWindow window;
        QVERIFY(window.screenCombo->count() >= 1);
        window.hallScreensButton->click();
        QVERIFY(window.hallWindow->isVisible());
        QVERIFY(window.hallWindow->isFullScreen());
        QCOMPARE(window.hallScreensButton->text(),
                 QString::fromUtf8("Ocultar pantallas de sala (Esc)"));
        // The key goes to the hall window itself, and the button text has to follow although the
        // button was not clicked.
        QTest::keyClick(window.hallWindow, Qt::Key_Escape);
        QVERIFY(!window.hallWindow->isVisible());
        QCOMPARE(window.hallScreensButton->text(),
                 QString::fromUtf8("Pantallas de sala en el monitor elegido"));

        // The button toggles, so this click shows the window again only if the window's state was
        // updated when Esc hid it.
        window.hallScreensButton->click();
        QVERIFY(window.hallWindow->isVisible());
        QTest::keyClick(window.hallWindow, Qt::Key_F);
        QVERIFY(!window.hallWindow->isVisible());

        window.hallScreensButton->click();
        QVERIFY(window.hallWindow->close() == false || !window.hallWindow->isVisible());
        QVERIFY(!window.hallWindow->isVisible());
    }

    void removedMonitorHidesTheHallWindowAndRebuildsTheChooser() {
        StudioWindow window;
        window.hallScreensButton->click();
        QVERIFY(window.hallWindow->isVisible());
        // An entry that matches no screen; it disappears only if the chooser is rebuilt from the
        // current list of screens.
        window.screenCombo->addItem(QStringLiteral("stale"));
        // Called directly, since a test cannot unplug a monitor.
        window.screenRemoved();
        QVERIFY(!window.hallWindow->isVisible());
        QCOMPARE(window.screenCombo->count(), int(QGuiApplication::screens().size()));
        QCOMPARE(window.statusLabel->text(),
                 QString::fromUtf8("Pantalla desconectada; Programa y salidas continúan."));
    }

    void frameLoopPaintsAllThreePictures() {
        StudioWindow window;
        window.hallSetButton->click();
        window.scene().layers.push_back(textLayer(QStringLiteral("Hola")));
        window.take();
        // The frame loop paints from the event loop, so the images stay null until it runs; the
        // macro handles events while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(!window.hallMonitor->image.isNull(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.canvas->image.isNull(), 2000);
        QCOMPARE(window.hallMonitor->image.size(), QSize(1920, 1080));
        QCOMPARE(window.hallWindow->image.size(), QSize(1920, 1080));
        QCOMPARE(window.streamMonitor->image.size(), QSize(1920, 1080));
        // The stream Program is black at start.
        QCOMPARE(window.streamMonitor->image.pixelColor(960, 540), QColor(Qt::black));
    }

    void streamFadeIsGoneAfterFourTenths() {
        StudioWindow window;
        Layer white;
        white.kind = Layer::Color;
        white.fill = Qt::white;
        window.scene().layers = {white};
        window.take();
        // Must be read before events are handled, since the fade moves on with the event loop.
        QCOMPARE(window.fadeProgress, 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(window.fadeProgress, 1.0, 2000);
        // Waits separately because the monitor may still show a picture painted before the
        // progress reached 1.0.
        QTRY_COMPARE_WITH_TIMEOUT(window.streamMonitor->image.pixelColor(10, 10), QColor(Qt::white),
                                  1000);
    }
};

QTEST_MAIN(TstTake)
#include "tst_take.moc"
