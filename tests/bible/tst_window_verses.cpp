#include <gst/gst.h>

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "bible/service_url.h"
#include "render/canvas.h"
#include "tls_stand_in.h"

namespace {
// A distinctive value, so that finding it in a request header or in the log can only mean the
// typed key got there.
const QString apiKey = QStringLiteral("k3y-for-the-window-test-0123456789");

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// A log that cannot be opened reads as an empty string, the same as one with nothing in it.
QString logText() {
    QFile log(StudioWindow::logPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}
}  // namespace

// The verse lookup as the operator drives it: the built-in Bible at once,
// then API.Bible (a local stand-in) replacing the text.
class TstWindowVerses : public QObject {
    Q_OBJECT

    std::unique_ptr<TlsStandIn> service;

private Q_SLOTS:
    // Test mode comes first so that standard paths looked up later point to test folders, and
    // GStreamer is initialised before a test builds a window.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        gst_init(nullptr, nullptr);
        service = std::make_unique<TlsStandIn>();
        QVERIFY2(service->ok, qPrintable(service->error));
        service->trust();
    }

    // Qt runs this before each test function and each data row. Clearing the settings keeps one
    // test's Bible choice out of the next, so the base address has to be written again afterwards.
    // The recorded requests are emptied too, which lets tests count from zero and use index 0.
    void init() {
        QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"));
        settings.clear();
        settings.setValue(QStringLiteral("onboarding_complete"), true);
        settings.setValue(bible::apiBibleBaseKey, service->base());
        service->requests.clear();
        lumora_i18n::language() = QStringLiteral("es");
    }

    // Columns: the stored Bible choice, the text typed, the exact reference expected, and how the
    // verse text must begin. In row "en" a Spanish book name is typed, yet the answer is "John
    // 3:16 · KJV": the choice sets the language, not the typed name.
    void builtInBiblesAnswerInEachLanguage_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("start");
        QTest::newRow("es") << "es"
                            << "Juan 3:16" << QString::fromUtf8("Juan 3:16 · RV1909")
                            << QString::fromUtf8("Porque de tal manera amó Dios");
        QTest::newRow("en") << "en"
                            << "Juan 3:16" << QString::fromUtf8("John 3:16 · KJV")
                            << "For God so loved the world";
        // With several verses the text carries verse numbers, so 13:4-7 must begin with "4 " and a
        // whole chapter with "1 ". The single verses above begin with their words.
        QTest::newRow("range") << "es"
                               << "1 Co 13:4-7" << QString::fromUtf8("1 Corintios 13:4-7 · RV1909")
                               << "4 ";
        QTest::newRow("chapter") << "en"
                                 << "Salmos 23" << QString::fromUtf8("Psalms 23 · KJV") << "1 ";
    }
    void builtInBiblesAnswerInEachLanguage() {
        QFETCH(QString, choice);
        QFETCH(QString, typed);
        QFETCH(QString, reference);
        QFETCH(QString, start);
        // Stored before the window is built, so the choice is in place whenever the window reads
        // it.
        QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
            .setValue(QStringLiteral("bible_choice"), choice);
        StudioWindow window;
        window.hallSetButton->click();
        window.quickVerseEdit->setText(typed);
        QTest::keyClick(window.quickVerseEdit, Qt::Key_Return);
        // Read straight after the key press with no waiting, so the layer has to be there by the
        // time the key event has been handled.
        const Layer& verse = window.scene().layers.back();
        QCOMPARE(verse.kind, Layer::Verse);
        QCOMPARE(verse.reference, reference);
        QVERIFY2(verse.text.startsWith(start), qPrintable(verse.text.left(60)));
        // An empty request list shows that the built-in text came without asking the service.
        QVERIFY(service->requests.isEmpty());
        // After take() the last layer of programHall must carry the same text as the edited scene.
        window.take();
        QCOMPARE(window.programHall.layers.back().text, verse.text);
    }

    // Follows one lookup through both stages: built-in text with a progress message, then the
    // service's text, reference and final status. The stored name "Reina Valera 1960 (RVR60)" must
    // appear in the reference without its bracketed part.
    void apiBibleReplacesTheBuiltInTextWithItsBibleName() {
        QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"));
        settings.setValue(QStringLiteral("bible_choice"), QStringLiteral("api"));
        settings.setValue(QStringLiteral("apibible_id"), QStringLiteral("592420522e16049f-01"));
        settings.setValue(QStringLiteral("apibible_name"),
                          QStringLiteral("Reina Valera 1960 (RVR60)"));
        service->answer = [](const StandInRequest&) {
            StandInReply reply;
            reply.body = json({{QStringLiteral("data"),
                                QJsonObject{{QStringLiteral("content"),
                                             QString::fromUtf8("  Porque de tal manera amó Dios al "
                                                               "mundo,\n que ha dado a su Hijo "
                                                               "unigénito  ")}}}});
            return reply;
        };
        StudioWindow window;
        // Removed after the window is built and before the key is typed, so the log read at the
        // end covers the whole time the window knew the key.
        QFile::remove(StudioWindow::logPath());
        window.apiBibleKeyEdit->setText(apiKey);
        window.quickVerseEdit->setText(QStringLiteral("Juan 3:16"));
        QTest::keyClick(window.quickVerseEdit, Qt::Key_Return);
        // The built-in text is there at once.
        QCOMPARE(window.scene().layers.back().reference, QString::fromUtf8("Juan 3:16 · RV1909"));
        QCOMPARE(window.statusLabel->text(), QStringLiteral("Consultando API.Bible..."));
        // Runs the event loop until the reference changes, for at most 10 seconds, because the
        // reply comes over a real TLS connection.
        QTRY_COMPARE_WITH_TIMEOUT(window.scene().layers.back().reference,
                                  QString::fromUtf8("Juan 3:16 · Reina Valera 1960"), 10000);
        // The reply has spaces at both ends and a line break plus a space after "mundo,". The
        // layer must hold it trimmed, with that gap reduced to one space.
        QCOMPARE(window.scene().layers.back().text,
                 QString::fromUtf8("Porque de tal manera amó Dios al mundo, que ha dado a su Hijo "
                                   "unigénito"));
        QCOMPARE(window.statusLabel->text(), QString::fromUtf8("Versículo listo: Juan 3:16"));
        QCOMPARE(service->requests.size(), 1);
        QCOMPARE(service->requests[0].header("api-key"), apiKey.toUtf8());
        // "Juan 3:16" has to be sent as the passage id JHN.3.16 under the stored Bible id, with a
        // query string after it.
        QVERIFY(
            service->requests[0].target.contains("/bibles/592420522e16049f-01/passages/JHN.3.16?"));
        QVERIFY(!logText().contains(apiKey));
    }

    void aReplyForADeletedLayerChangesNothing() {
        QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"));
        settings.setValue(QStringLiteral("bible_choice"), QStringLiteral("api"));
        settings.setValue(QStringLiteral("apibible_id"), QStringLiteral("b1"));
        service->answer = [](const StandInRequest&) {
            StandInReply reply;
            reply.mode = StandInReply::Hold;
            return reply;
        };
        StudioWindow window;
        window.apiBibleKeyEdit->setText(apiKey);
        window.quickVerseEdit->setText(QStringLiteral("Juan 3:16"));
        QTest::keyClick(window.quickVerseEdit, Qt::Key_Return);
        // Deleting before the request has arrived would not test a late reply, so wait for it
        // first.
        QTRY_COMPARE(service->requests.size(), 1);
        window.layerDelete();  // the verse layer was selected
        // Layer count and status are noted after the deletion, so a later difference can only come
        // from the reply.
        const size_t left = window.scene().layers.size();
        const QString status = window.statusLabel->text();
        service->release(200, json({{QStringLiteral("data"), QJsonObject{{QStringLiteral("content"),
                                                                          QStringLiteral("x")}}}}));
        // The expected result is that nothing changes, so there is no condition to poll for; a
        // fixed wait gives the reply time to be handled.
        QTest::qWait(300);
        QCOMPARE(window.scene().layers.size(), left);
        for (const Layer& l : window.scene().layers) QVERIFY(l.text != QStringLiteral("x"));
        QCOMPARE(window.statusLabel->text(), status);
    }

    // The 1960 Bible is listed second, so merely selecting the first entry would fail the test.
    void findSpanishBiblesSelectsThe1960One() {
        service->answer = [](const StandInRequest&) {
            QJsonArray data;
            data.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("rv09")},
                                    {QStringLiteral("name"), QStringLiteral("Reina Valera 1909")},
                                    {QStringLiteral("abbreviation"), QStringLiteral("RV1909")}});
            data.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("rv60")},
                                    {QStringLiteral("name"), QStringLiteral("Reina Valera 1960")},
                                    {QStringLiteral("abbreviation"), QStringLiteral("RVR60")}});
            StandInReply reply;
            reply.body = json({{QStringLiteral("data"), data}});
            return reply;
        };
        StudioWindow window;
        window.apiBibleKeyEdit->setText(apiKey);
        // No secret store in this test: the key is still used as typed.
        window.findSpanishBibles();
        QTRY_COMPARE_WITH_TIMEOUT(window.apiBibleCombo->count(), 2, 10000);
        // Entries are shown as name plus abbreviation in brackets. The id of the selected one must
        // already be in the settings, with no further step by the operator.
        QCOMPARE(window.apiBibleCombo->currentText(), QStringLiteral("Reina Valera 1960 (RVR60)"));
        QCOMPARE(window.statusLabel->text(), QStringLiteral("Biblias disponibles: 2"));
        QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"));
        QCOMPARE(settings.value(QStringLiteral("apibible_id")).toString(), QStringLiteral("rv60"));
        QVERIFY(service->requests[0].target.endsWith("bibles?language=spa"));
    }
};

QTEST_MAIN(TstWindowVerses)
#include "tst_window_verses.moc"
