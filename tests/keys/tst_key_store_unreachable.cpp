// The key store when no secret store can be reached: reads give empty,
// stores fail, and nothing falls back to a clear-text file.

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include "keys/key_store.h"

class TstKeyStoreUnreachable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A session bus address that leads nowhere, set before the first
        // call so the store cannot find any other.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumora-test-bus");
        qunsetenv("DISPLAY");
    }

    void storeFailsAndNothingIsWritten() {
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QElapsedTimer t;
        t.start();
        QVERIFY(!storeSecretFile(QStringLiteral("openai"), QStringLiteral("sk-unreachable")));
        QVERIFY(!storeSecretFile(QStringLiteral("stream-YouTube"), QStringLiteral("yt")));
        // The failure is the store's answer, not the time-out.
        QVERIFY2(t.elapsed() < lumora::secretStoreTimeoutMs,
                 qPrintable(QString::number(t.elapsed())));
        QVERIFY(!QFileInfo::exists(appData + QStringLiteral("/secrets.json")));
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                QVERIFY2(!f.readAll().contains("sk-unreachable"), qPrintable(f.fileName()));
        }
    }

    void readsGiveEmpty() {
        QVERIFY(readSecret(QStringLiteral("openai")).isNull());
        QVERIFY(readSecretFile(QStringLiteral("openai")).isEmpty());
    }

    void removingFailsToo() { QVERIFY(!storeSecretFile(QStringLiteral("openai"), QString())); }
};

QTEST_GUILESS_MAIN(TstKeyStoreUnreachable)
#include "tst_key_store_unreachable.moc"
