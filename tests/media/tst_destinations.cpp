#include <gst/gst.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "keys/key_store.h"
#include "media/destination.h"
#include "media/output.h"
#include "support/studio_test.h"

namespace {

const QString fortyCharKey = QStringLiteral("abcd-EFGH-1234-ijkl-MNOP-5678-qrst-UVWX9");
}  // namespace

class TstDestinations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        studiotest::prepare();
        QCOMPARE(fortyCharKey.size(), 40);
    }

    void rowsHaveTheirPresets() {
        StudioWindow window;
        QCOMPARE(window.destinations[0].name, QStringLiteral("YouTube"));
        QCOMPARE(window.destinations[3].name, QStringLiteral("Otro RTMP"));
        QCOMPARE(window.destinations[3].server->text(), QStringLiteral("rtmp://"));
        for (const auto& row : window.destinations) {
            QCOMPARE(row.button->text(), QStringLiteral("Iniciar"));
            QCOMPARE(row.state->text(), QStringLiteral("Detenido"));
            QCOMPARE(row.key->echoMode(), QLineEdit::Password);
            QVERIFY(!row.enabled->isChecked());
        }
    }

    void startSelectedGoesOnPastAFailingRowAndStopAllResetsEveryRow() {
        studiotest::BoxDismisser boxes;
        StudioWindow window;
        auto& rows = window.destinations;
        rows[0].enabled->setChecked(true);
        rows[0].server->setText(QStringLiteral("rtmp://127.0.0.1:1/app?key=abc"));
        rows[2].enabled->setChecked(true);
        rows[2].server->setText(QStringLiteral("rtmp://127.0.0.1:1/app"));
        rows[2].key->setText(fortyCharKey);
        QFile::remove(StudioWindow::logPath());

        window.startSelectedDestinations();
        QVERIFY(!rows[0].output);
        QCOMPARE(rows[0].state->text(),
                 QString::fromUtf8("Servidor RTMP/RTMPS inválido. Separa la clave del servidor."));
        QVERIFY(rows[2].output);
        QCOMPARE(rows[2].button->text(), QStringLiteral("Detener"));
        QCOMPARE(rows[2].state->text(),
                 QString::fromUtf8("Enviando · confirma recepción en la plataforma"));
        QVERIFY(window.outputsActive());
        QVERIFY(!window.formatCombo->isEnabled());

        QFile log(StudioWindow::logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY(logged.contains(
            QStringLiteral("Salida Twitch: servidor=rtmp://127.0.0.1:1/app clave: 40 caracteres")));
        QVERIFY(!logged.contains(fortyCharKey.left(9)));

        window.stopDestinations();
        for (const auto& row : rows) {
            QVERIFY(!row.output);
            QCOMPARE(row.state->text(), QStringLiteral("Detenido"));
            QCOMPARE(row.button->text(), QStringLiteral("Iniciar"));
        }
        QVERIFY(window.formatCombo->isEnabled());
        lumora::waitForAll(window.retiring);
    }

    void rowButtonRefusesBadKeysThroughTheWrapper() {
        studiotest::BoxDismisser boxes;
        StudioWindow window;
        auto& row = window.destinations[3];
        row.server->setText(QStringLiteral("rtmp://127.0.0.1:1/app"));
        row.key->setText(QStringLiteral("con espacio"));
        row.button->click();
        QVERIFY(!row.output);
        QCOMPARE(window.statusLabel->text(), QString::fromUtf8("Clave de transmisión inválida"));
        QCOMPARE(boxes.texts, QStringList{QString::fromUtf8("Clave de transmisión inválida")});

        row.server->setText(QStringLiteral("rtmp://"));
        row.button->click();
        QCOMPARE(window.statusLabel->text(),
                 QString::fromUtf8("Servidor RTMP/RTMPS inválido. Separa la clave del servidor."));
    }

    void emptyKeyFieldIsFilledFromTheStoreAndSavedKeysComeBack() {
        studiotest::BoxDismisser boxes;
        StudioWindow window;
        QVERIFY(storeSecretFile(QStringLiteral("stream-YouTube"), fortyCharKey));
        auto& row = window.destinations[0];
        row.server->setText(QStringLiteral("rtmp://127.0.0.1:1/live2"));
        window.destination(0);
        QVERIFY(row.output);
        QCOMPARE(row.key->text(), fortyCharKey);
        window.destination(0);
        QVERIFY(!row.output);

        window.destinations[1].key->setText(QStringLiteral("otra-clave"));
        row.key->clear();
        window.saveStreamKeys();
        QCOMPARE(window.statusLabel->text(),
                 QString::fromUtf8("Claves guardadas en Llavero / Credential Manager."));
        QCOMPARE(readSecret(QStringLiteral("stream-Facebook")), QStringLiteral("otra-clave"));
        QVERIFY(readSecret(QStringLiteral("stream-YouTube")).isEmpty());
        lumora::waitForAll(window.retiring);
    }

    void recordingStartsFinishesAndReportsThroughTheFrameLoop() {
        studiotest::BoxDismisser boxes;
        QTemporaryDir dir;
        StudioWindow window;
        window.askSaveFile = [](const QString&, const QString&, const QString&) {
            return QString();
        };
        window.recordButton->click();
        QVERIFY(!window.recorder);
        QCOMPARE(window.recordButton->text(), QString::fromUtf8("● Grabar"));

        const QString path = dir.filePath(QStringLiteral("culto.webm"));
        window.askSaveFile = [&](const QString&, const QString&, const QString&) { return path; };
        window.recordButton->click();
        QVERIFY(window.recorder);
        QCOMPARE(window.recordButton->text(), QString::fromUtf8("■ Detener grabación"));
        QTRY_VERIFY_WITH_TIMEOUT(window.recorder && window.recorder->videoFrames >= 10, 5000);
        window.recordButton->click();
        QCOMPARE(window.recordButton->text(), QStringLiteral("Finalizando..."));
        QTRY_VERIFY_WITH_TIMEOUT(!window.recorder, 10000);
        QCOMPARE(window.recordButton->text(), QString::fromUtf8("● Grabar"));
        QCOMPARE(window.statusLabel->text(), QString::fromUtf8("Grabación guardada correctamente"));
        QVERIFY(QFileInfo(path).size() > 1000);
        lumora::waitForAll(window.retiring);
    }

    void runningOutputsHoldTheLanguageAndAskBeforeClosing() {
        StudioWindow window;
        window.show();
        auto& row = window.destinations[3];
        row.server->setText(QStringLiteral("rtmp://127.0.0.1:1/app"));
        row.key->setText(QStringLiteral("clave"));
        window.destination(3);
        QVERIFY(row.output);

        window.languageCombo->setCurrentIndex(1);
        QCOMPARE(window.statusLabel->text(),
                 QString::fromUtf8("Detén las salidas antes de cambiar el idioma."));
        QCOMPARE(window.languageCombo->currentIndex(), 0);
        QVERIFY(!QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
                     .contains(QStringLiteral("language")));

        auto answer = [](QMessageBox::StandardButton button, QString* asked) {
            QTimer::singleShot(0, [=] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                *asked = box->text();
                box->button(button)->click();
            });
        };
        QString asked;
        answer(QMessageBox::No, &asked);
        QVERIFY(!window.close());
        QCOMPARE(asked, QString::fromUtf8("Hay salidas activas. ¿Detenerlas y cerrar?"));
        QVERIFY(window.isVisible());
        QVERIFY(row.output);
        QVERIFY(window.frameTimer.isActive());

        answer(QMessageBox::Yes, &asked);
        QVERIFY(window.close());
        QVERIFY(!window.frameTimer.isActive());
    }

    void closingWhileRecordingFinishesTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cierre.webm"));
        qint64 elapsed = 0;
        {
            StudioWindow window;
            window.show();
            window.askSaveFile = [&](const QString&, const QString&, const QString&) {
                return path;
            };
            window.toggleRecording();
            QTRY_VERIFY_WITH_TIMEOUT(window.recorder->videoFrames >= 10, 5000);
            QTimer::singleShot(0, [] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box) box->button(QMessageBox::Yes)->click();
            });
            QElapsedTimer t;
            t.start();
            QVERIFY(window.close());
            elapsed = t.elapsed();
            QVERIFY(!window.recorder->running);
            QVERIFY(window.recorder->ended);
        }
        QVERIFY(elapsed < 5500);
        // ffprobe reads the whole file.
        QProcess probe;
        probe.start(
            QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
             QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,nb_read_frames"),
             QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
        QVERIFY2(probe.waitForFinished(30000), "ffprobe is missing: run scripts/install-deps.sh");
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("vp8")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("vorbis")), qPrintable(out));
        QCOMPARE(probe.exitCode(), 0);
    }
};

QTEST_MAIN(TstDestinations)
#include "tst_destinations.moc"
