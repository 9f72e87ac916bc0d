/*
 * Drives the real StudioWindow through start, language change, status messages and closing, and
 * checks its fields, the stored settings and the log. The window reads QSettings and the interface
 * language while it is built, so a test prepares both before constructing it. init() gives a
 * common start: Spanish, with onboarding marked as done so that no wizard gets in the way. Modal
 * dialogs block the calling code, so two helpers handle them from timers that fire inside the
 * dialog's own event loop.
 */
#include <gst/gst.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWizard>

#include "app/i18n.h"
#include "app/studio_window.h"

namespace {
// Answers the next modal question box with the given button.
void answerNextQuestion(QMessageBox::StandardButton button, QString* seenText) {
    // Must be called before the action that opens the box. The timer fires once an event loop
    // runs, and if no message box is up yet the function queues itself again. The copied seenText
    // pointer must stay valid until then.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerNextQuestion(button, seenText);
            return;
        }
        // The text is copied before the click, because the click closes the box.
        if (seenText) *seenText = box->text();
        box->button(button)->click();
    });
}
// Cancels the first-run wizard whenever it shows, noting that it did.
struct WizardWatch {
    bool opened = false;
    QTimer timer;
    WizardWatch() {
        // The lambda holds this, so a watch must stay where it was created. The timer is a member,
        // so the connection ends with it.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* wizard = qobject_cast<QWizard*>(QApplication::activeModalWidget())) {
                opened = true;
                // Rejecting ends the wizard's modal loop, which lets the blocked code go on.
                wizard->reject();
            }
        });
        timer.start(10);
    }
};
}  // namespace

class TstStudioWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        gst_init(nullptr, nullptr);
    }
    void init() {
        QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"));
        settings.clear();
        // Without this flag, showing a window would open the wizard and disturb the tests that
        // only want the window.
        settings.setValue(QStringLiteral("onboarding_complete"), true);
        lumora_i18n::language() = QStringLiteral("es");
    }

    void firstStartOpensTheWizardOnceTheWindowIsUp() {
        // Removes the flag that init() has just set, to get the state of a first start.
        QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora")).clear();
        WizardWatch wizard;
        StudioWindow window;
        QVERIFY(!wizard.opened);  // not during construction
        window.show();
        // Keeps the event loop running until the watch has seen the wizard or the time limit is
        // reached.
        QTRY_VERIFY(wizard.opened);
        // Cancelled: it comes back at the next start.
        QVERIFY(!QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
                     .value(QStringLiteral("onboarding_complete"), false)
                     .toBool());
    }

    void completedOnboardingDoesNotOpenTheWizard() {
        WizardWatch wizard;
        StudioWindow window;
        window.show();
        // An absence can't be waited for, so this gives the 10 ms watch about twenty chances to
        // see a wizard.
        QTest::qWait(200);
        QVERIFY(!wizard.opened);
    }

    void constructionGivesTheStartingState() {
        // Stored before the window exists, because the check of sourceLanguage below expects the
        // constructor to have read it.
        QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
            .setValue(QStringLiteral("source_language"), QStringLiteral("en"));
        StudioWindow window;
        QCOMPARE(window.windowTitle(), QString::fromUtf8("Lumora · Halvenport"));
        QCOMPARE(window.size(), QSize(1320, 920));
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(window.streamWidth, 1920);
        QCOMPARE(window.streamHeight, 1080);
        QCOMPARE(window.hallWidth, 1920);
        QCOMPARE(window.hallHeight, 1080);
        // Index 0 holds the stream scenes and index 1 the hall scenes. The hall's starting scene
        // has two layers, the same number programHall shows below.
        QCOMPARE(window.scenes[0].size(), size_t(1));
        QCOMPARE(window.scenes[1].size(), size_t(1));
        QCOMPARE(window.scenes[0][0].layers.size(), size_t(1));
        QCOMPARE(window.scenes[1][0].layers.size(), size_t(2));
        QCOMPARE(window.current[0], 0);
        QCOMPARE(window.current[1], 0);
        QCOMPARE(window.editMode, 0);
        // Stream Program black, hall screens on the hall starting scene.
        QVERIFY(window.programStream.name.isEmpty());
        QVERIFY(window.programStream.layers.empty());
        QCOMPARE(window.programHall.layers.size(), size_t(2));
        QCOMPARE(window.programHall.layers[0].kind, Layer::Color);
        QCOMPARE(window.programHall.layers[1].kind, Layer::Subtitle);
        QCOMPARE(window.cameraIndex, -2);
        QCOMPARE(window.fadeProgress, 1.0);
        QVERIFY(window.fadeEnabled);
        QVERIFY(window.fadeFrom.isNull());
        QCOMPARE(window.sourceLanguage, QStringLiteral("en"));
        QVERIFY(window.frameTimer.isActive());
        QCOMPARE(window.frameTimer.interval(), 5);
        QCOMPARE(window.frameTimer.timerType(), Qt::PreciseTimer);
        QCOMPARE(window.clockBaseUs, window.nextFrameUs);
        QVERIFY(window.clockBaseUs > 0);
    }

    void languageChooserFollowsTheInterfaceLanguage() {
        lumora_i18n::language() = QStringLiteral("en");
        StudioWindow window;
        // Entry 0 is "es" and entry 1 is "en".
        QCOMPARE(window.languageCombo->currentIndex(), 1);
        QCOMPARE(window.languageCombo->toolTip(), QStringLiteral("Language"));
    }

    void choosingEnglishAndAnsweringNoStoresItForTheNextStart() {
        StudioWindow window;
        window.show();
        QString asked;
        // Queued first, because the question opens inside setCurrentIndex() and that call only
        // returns once it is answered.
        answerNextQuestion(QMessageBox::No, &asked);
        window.languageCombo->setCurrentIndex(1);
        QCOMPARE(asked, QString::fromUtf8(
                            "El idioma cambiará al volver a abrir la app. ¿Reiniciar ahora?"));
        QCOMPARE(QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
                     .value(QStringLiteral("language"))
                     .toString(),
                 QStringLiteral("en"));
        // The choice is only stored: the running interface stays Spanish, and after No the window
        // stays open.
        QCOMPARE(lumora_i18n::language(), QStringLiteral("es"));
        QVERIFY(window.isVisible());
    }

    void choosingTheCurrentLanguageDoesNothing() {
        StudioWindow window;
        QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
            .remove(QStringLiteral("language"));
        {
            // Moves the chooser to English without its signal, so no question appears. The later
            // step back to 0 is then a real change of index that does emit, whereas setting 0 on
            // top of 0 would test nothing.
            const QSignalBlocker block(window.languageCombo);
            window.languageCombo->setCurrentIndex(1);
        }
        window.languageCombo->setCurrentIndex(0);  // "es", the running language
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(!QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
                     .contains(QStringLiteral("language")));
    }

    void notifySetsStatusAndLogs() {
        StudioWindow window;
        // Deleted after construction, so lines logged while the window was being built are gone.
        QFile::remove(StudioWindow::logPath());
        window.notify(QStringLiteral("Hola"));
        QCOMPARE(window.statusLabel->text(), QStringLiteral("Hola"));
        QFile log(StudioWindow::logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().endsWith("  UI: Hola\n"));
    }

    void closeWithoutOutputsStopsTheTimerAndCloses() {
        StudioWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(!window.frameTimer.isActive());
    }
};

// Widgets need a QApplication, which this main creates and the guiless one does not.
QTEST_MAIN(TstStudioWindow)
#include "tst_studio_window.moc"
