// The key store against a real Secret Service: gnome-keyring in a private
// D-Bus session, started by with_keyring.sh.

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "keys/key_store.h"

namespace {

// What the Secret Service itself holds for `key`, asked through
// secret-tool rather than through the code under test.
QString lookedUpDirectly(const QString& key) {
    QProcess p;
    p.start(QStringLiteral("secret-tool"),
            {QStringLiteral("lookup"), QStringLiteral("user"), key, QStringLiteral("server"),
             lumora::secretStoreService()});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TstKeyStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QFAIL("no D-Bus session: run this test through tests/keys/with_keyring.sh");
        if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
            QFAIL("secret-tool not found: install the Debian package libsecret-tools");
    }

    void storedValueReadsBackExactlyAsTyped_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("openai") << "openai"
                                << "sk-test-0123456789abcdef";
        QTest::newRow("apibible") << "apibible"
                                  << "bible-key";
        QTest::newRow("name with a space") << "stream-Otro RTMP"
                                           << "live_abc";
        QTest::newRow("spaces and accents kept") << "stream-Twitch"
                                                 << "  clave ñandú ✓  ";
    }
    void storedValueReadsBackExactlyAsTyped() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QVERIFY(storeSecretFile(key, value));
        QCOMPARE(readSecretFile(key), value);
        QCOMPARE(readSecret(key), value);
        // It really is in the system's secret store.
        QCOMPARE(lookedUpDirectly(key), value);
    }

    void absentKeyReadsEmpty() {
        QVERIFY(readSecretFile(QStringLiteral("never-stored")).isEmpty());
        QVERIFY(readSecret(QStringLiteral("never-stored")).isNull());
    }

    void overwriteReplacesTheValue() {
        QVERIFY(storeSecretFile(QStringLiteral("openai"), QStringLiteral("first")));
        QVERIFY(storeSecretFile(QStringLiteral("openai"), QStringLiteral("second")));
        QCOMPARE(readSecret(QStringLiteral("openai")), QStringLiteral("second"));
    }

    void emptyValueRemovesTheKey() {
        QVERIFY(storeSecretFile(QStringLiteral("apibible"), QStringLiteral("to-remove")));
        QVERIFY(storeSecretFile(QStringLiteral("apibible"), QString()));
        QVERIFY(readSecret(QStringLiteral("apibible")).isNull());
        QVERIFY(readSecretFile(QStringLiteral("apibible")).isEmpty());
        QCOMPARE(lookedUpDirectly(QStringLiteral("apibible")), QString());
        // Removing what is not there is no failure.
        QVERIFY(storeSecretFile(QStringLiteral("apibible"), QString()));
    }

    // Saving the four stream keys with every field empty removes those
    // four and nothing else.
    void savingEmptyStreamKeysLeavesTheOthers() {
        const QStringList rows = {QStringLiteral("YouTube"), QStringLiteral("Facebook"),
                                  QStringLiteral("Twitch"), QStringLiteral("Otro RTMP")};
        QVERIFY(storeSecretFile(QStringLiteral("openai"), QStringLiteral("sk-keep")));
        QVERIFY(storeSecretFile(QStringLiteral("apibible"), QStringLiteral("bible-keep")));
        for (const QString& r : rows)
            QVERIFY(storeSecretFile(QStringLiteral("stream-") + r, QStringLiteral("key-") + r));
        for (const QString& r : rows)
            QVERIFY(storeSecretFile(QStringLiteral("stream-") + r, QString()));
        for (const QString& r : rows) QVERIFY(readSecret(QStringLiteral("stream-") + r).isNull());
        QCOMPARE(readSecret(QStringLiteral("openai")), QStringLiteral("sk-keep"));
        QCOMPARE(readSecret(QStringLiteral("apibible")), QStringLiteral("bible-keep"));
    }

    // No secret is ever written in clear text anywhere under the user's
    // folders, and no "secrets.json" appears.
    void nothingInClearTextOnDisk() {
        const QByteArray secret = "sk-cleartext-probe-7f3a9c";
        QVERIFY(storeSecretFile(QStringLiteral("openai"), QString::fromLatin1(secret)));
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(!QFileInfo::exists(appData + QStringLiteral("/secrets.json")));
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly)) continue;
            ++files;
            QVERIFY2(!f.readAll().contains(secret), qPrintable(f.fileName()));
        }
        QVERIFY2(files > 0, "the keyring wrote nothing under HOME: wrong HOME?");
    }

    // A call waits for the store in a local loop that keeps timers running,
    // so the frame loop does not stall while a key is saved or read.
    void timersKeepRunningDuringACall() {
        bool fired = false;
        QTimer::singleShot(0, this, [&] { fired = true; });
        QVERIFY(storeSecretFile(QStringLiteral("stream-YouTube"), QStringLiteral("yt")));
        QVERIFY(fired);
        fired = false;
        QTimer::singleShot(0, this, [&] { fired = true; });
        QCOMPARE(readSecret(QStringLiteral("stream-YouTube")), QStringLiteral("yt"));
        QVERIFY(fired);
    }
};

QTEST_GUILESS_MAIN(TstKeyStore)
#include "tst_key_store.moc"
