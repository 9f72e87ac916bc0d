// The rules of a stream destination row, and the scrubbing of stream keys
// from log lines.

#include <QTest>
#include <QThread>
#include <atomic>
#include <stdexcept>
#include <vector>

#include "media/destination_rules.h"
#include "media/secret_scrub.h"
#include "support/thrown_by.h"

namespace {

const QString serverMessage =
    QStringLiteral("Servidor RTMP/RTMPS inválido. Separa la clave del servidor.");
const QString keyMessage = QStringLiteral("Clave de transmisión inválida");

}  // namespace

class TstDestinationRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serverCheck_data() {
        QTest::addColumn<QString>("server");
        // The encoded URL when accepted, empty when refused.
        QTest::addColumn<QString>("accepted");
        QTest::newRow("youtube preset") << "rtmps://a.rtmps.youtube.com/live2"
                                        << "rtmps://a.rtmps.youtube.com/live2";
        QTest::newRow("port and path") << "rtmps://live-api-s.facebook.com:443/rtmp"
                                       << "rtmps://live-api-s.facebook.com:443/rtmp";
        QTest::newRow("white space around") << "  rtmp://ingest.local/app \t"
                                            << "rtmp://ingest.local/app";
        QTest::newRow("capital scheme lowered") << "RTMP://ingest.local/app"
                                                << "rtmp://ingest.local/app";
        QTest::newRow("space in path encoded") << "rtmp://ingest.local/my app"
                                               << "rtmp://ingest.local/my%20app";
        QTest::newRow("key after ?") << "rtmp://ingest.local/app?key=abc123"
                                     << "";
        QTest::newRow("empty query") << "rtmp://ingest.local/app?"
                                     << "";
        QTest::newRow("key as user part") << "rtmp://abc123@ingest.local/app"
                                          << "";
        QTest::newRow("user and password") << "rtmp://user:abc123@ingest.local/app"
                                           << "";
        QTest::newRow("fragment") << "rtmp://ingest.local/app#abc123"
                                  << "";
        QTest::newRow("bare preset rtmp://") << "rtmp://"
                                             << "";
        QTest::newRow("no host") << "rtmp:///app"
                                 << "";
        QTest::newRow("http") << "http://ingest.local/app"
                              << "";
        QTest::newRow("srt") << "srt://ingest.local:9000"
                             << "";
        QTest::newRow("no scheme") << "ingest.local/app"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void serverCheck() {
        QFETCH(QString, server);
        QFETCH(QString, accepted);
        QUrl url;
        const QString err = thrownBy([&] { url = lumora::checkServer(server); });
        if (accepted.isEmpty()) {
            QCOMPARE(err, serverMessage);
        } else {
            QCOMPARE(err, QString());
            QCOMPARE(url.toString(QUrl::FullyEncoded), accepted);
        }
    }

    void keyCheck_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("plain") << "abcd-1234-efgh-5678"
                               << "abcd-1234-efgh-5678";
        QTest::newRow("trimmed") << "  abcd-1234 \n"
                                 << "abcd-1234";
        QTest::newRow("other punctuation") << "live_x!y=z&w/%"
                                           << "live_x!y=z&w/%";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only spaces") << "   "
                                     << "";
        QTest::newRow("inner space") << "abcd 1234"
                                     << "";
        QTest::newRow("inner tab") << "abcd\t1234"
                                   << "";
        QTest::newRow("question mark") << "abcd?s_bl=1"
                                       << "";
        QTest::newRow("hash") << "abcd#1234"
                              << "";
    }
    void keyCheck() {
        QFETCH(QString, key);
        QFETCH(QString, accepted);
        QString got;
        const QString err = thrownBy([&] { got = lumora::checkKey(key); });
        if (accepted.isEmpty()) {
            QCOMPARE(err, keyMessage);
        } else {
            QCOMPARE(err, QString());
            QCOMPARE(got, accepted);
        }
    }

    void target_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("target");
        QTest::newRow("live2") << "rtmps://a.rtmps.youtube.com/live2"
                               << "rtmps://a.rtmps.youtube.com/live2/KEY-1";
        QTest::newRow("live2 with slash") << "rtmps://a.rtmps.youtube.com/live2/"
                                          << "rtmps://a.rtmps.youtube.com/live2/KEY-1";
        QTest::newRow("no path") << "rtmp://ingest.local"
                                 << "rtmp://ingest.local/KEY-1";
        QTest::newRow("capital scheme") << "RTMPS://ingest.local:443/rtmp"
                                        << "rtmps://ingest.local:443/rtmp/KEY-1";
        QTest::newRow("encoded path") << "rtmp://ingest.local/my app"
                                      << "rtmp://ingest.local/my%20app/KEY-1";
    }
    void target() {
        QFETCH(QString, server);
        QFETCH(QString, target);
        QCOMPARE(lumora::streamTarget(lumora::checkServer(server), lumora::checkKey(" KEY-1 ")),
                 target);
    }

    // Every preset is accepted as it stands, except the empty "Otro RTMP",
    // which the operator must complete.
    void presets() {
        const auto& presets = lumora::ingestPresets();
        QCOMPARE(QString::fromUtf8(presets[0].name), QStringLiteral("YouTube"));
        QCOMPARE(QString::fromUtf8(presets[1].name), QStringLiteral("Facebook"));
        QCOMPARE(QString::fromUtf8(presets[2].name), QStringLiteral("Twitch"));
        QCOMPARE(QString::fromUtf8(presets[3].name), QStringLiteral("Otro RTMP"));
        QVERIFY(QString::fromUtf8(presets[0].server).startsWith("rtmps://"));
        QVERIFY(QString::fromUtf8(presets[0].server).endsWith("/live2"));
        QVERIFY(QString::fromUtf8(presets[1].server).startsWith("rtmps://"));
        QVERIFY(QString::fromUtf8(presets[1].server).endsWith(":443/rtmp"));
        QVERIFY(QString::fromUtf8(presets[2].server).startsWith("rtmp://"));
        QVERIFY(QString::fromUtf8(presets[2].server).endsWith("/app"));
        QCOMPARE(QString::fromUtf8(presets[3].server), QStringLiteral("rtmp://"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(thrownBy([&] { lumora::checkServer(QString::fromUtf8(presets[i].server)); }),
                     QString());
        QCOMPARE(thrownBy([&] { lumora::checkServer(QString::fromUtf8(presets[3].server)); }),
                 serverMessage);
        QCOMPARE(lumora::streamKeyName(QString::fromUtf8(presets[3].name)),
                 QStringLiteral("stream-Otro RTMP"));
    }

    // The log line tells the key's length and nothing of the key itself:
    // none of its characters occurs anywhere in the line.
    void logLineHidesTheKey() {
        const QString key = QStringLiteral("QXZJKWQXZJKWQXZJKWQXZJKWQXZJKWQXZJKWQXZJ");
        QCOMPARE(key.size(), 40);
        const QUrl server =
            lumora::checkServer(QStringLiteral("rtmps://a.rtmps.youtube.com/live2"));
        const QString line = lumora::destinationLogLine(QStringLiteral("Facebook"), server, key);
        QCOMPARE(line, QStringLiteral(
                           "Salida Facebook: servidor=rtmps://a.rtmps.youtube.com/live2 clave: 40 "
                           "caracteres"));
        for (const QChar c : key) QVERIFY2(!line.contains(c), qPrintable(QString(c)));
    }

    // A full ingest URL in a GStreamer line, plain and percent-encoded, loses
    // the key; other text stays.
    void scrubHidesARegisteredKey() {
        const QString key = QStringLiteral("a1b2c3d4e5f6g7h8i9j0/k1l2m3n4o5p6q7r8s9t");
        QCOMPARE(key.size(), 40);
        const QString line =
            QStringLiteral("GST 2 rtmp2sink gstrtmp2sink.c:500 connect : rtmps://host/live2/") +
            key + QStringLiteral(" or rtmps://host/live2/") +
            QString::fromLatin1(QUrl::toPercentEncoding(key)) + QStringLiteral(" refused");
        QCOMPARE(lumora::scrubSecrets(line), line);
        {
            lumora::ScrubbedSecret guard(key);
            const QString clean = lumora::scrubSecrets(line);
            QVERIFY(!clean.contains(key));
            QVERIFY(!clean.contains(QString::fromLatin1(QUrl::toPercentEncoding(key))));
            QVERIFY(!clean.contains(QStringLiteral("a1b2c3d4e5")));
            QCOMPARE(clean, QStringLiteral("GST 2 rtmp2sink gstrtmp2sink.c:500 connect : "
                                           "rtmps://host/live2/**** or rtmps://host/live2/**** "
                                           "refused"));
        }
        QCOMPARE(lumora::scrubSecrets(line), line);
    }

    // Two rows streaming with the same key: stopping one keeps it hidden.
    void scrubCountsRegistrations() {
        const QString key = QStringLiteral("shared-key-0123456789");
        lumora::registerSecret(key);
        lumora::registerSecret(key);
        lumora::unregisterSecret(key);
        QVERIFY(!lumora::scrubSecrets(key).contains(key));
        lumora::unregisterSecret(key);
        QCOMPARE(lumora::scrubSecrets(key), key);
        // Extra removals and empty secrets change nothing.
        lumora::unregisterSecret(key);
        lumora::registerSecret(QString());
        QCOMPARE(lumora::scrubSecrets(QStringLiteral("text")), QStringLiteral("text"));
    }

    // A key that contains another registered key is hidden whole.
    void scrubHidesLongestFirst() {
        lumora::ScrubbedSecret shortKey(QStringLiteral("abcd"));
        lumora::ScrubbedSecret longKey(QStringLiteral("xxabcdyy"));
        QCOMPARE(lumora::scrubSecrets(QStringLiteral("k=xxabcdyy")), QStringLiteral("k=****"));
    }

    void scrubbedSecretMoves() {
        const QString key = QStringLiteral("moved-key-0123456789");
        lumora::ScrubbedSecret a(key);
        lumora::ScrubbedSecret b(std::move(a));
        QVERIFY(!lumora::scrubSecrets(key).contains(key));
        lumora::ScrubbedSecret c;
        c = std::move(b);
        QVERIFY(!lumora::scrubSecrets(key).contains(key));
        c = lumora::ScrubbedSecret();
        QCOMPARE(lumora::scrubSecrets(key), key);
    }

    // Log lines come from GStreamer threads while rows start and stop: a
    // line written while its key is registered never shows it.
    void scrubIsSafeAcrossThreads() {
        const QString held = QStringLiteral("held-key-0123456789abcdef");
        lumora::ScrubbedSecret guard(held);
        std::atomic<bool> stop{false};
        std::atomic<int> leaks{0};
        std::vector<QThread*> writers;
        for (int t = 0; t < 4; ++t) {
            writers.push_back(QThread::create([&] {
                const QString line = QStringLiteral("rtmp://h/app/") + held;
                while (!stop)
                    if (lumora::scrubSecrets(line).contains(held)) ++leaks;
            }));
            writers.back()->start();
        }
        for (int i = 0; i < 20000; ++i) {
            const QString churn = QStringLiteral("churn-%1").arg(i % 7);
            lumora::registerSecret(churn);
            lumora::unregisterSecret(churn);
        }
        stop = true;
        for (QThread* w : writers) {
            w->wait();
            delete w;
        }
        QCOMPARE(leaks.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TstDestinationRules)
#include "tst_destination_rules.moc"
