/*
 * Checks that T() turns Spanish interface texts into English ones and that the language is picked
 * from a stored code and the system locale. The texts depend on one process-wide value,
 * lumora_i18n::language(), which hands out a reference the tests write to directly. A test
 * therefore sets the language before it calls T(), and cleanup() puts it back afterwards. The
 * load() test goes through real QSettings, while chooseLanguage() is tried with plain arguments.
 */
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include "app/i18n.h"

class TstI18n : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after each test function and data row, even a failed one, so an "en" left behind can't
    // reach the next test.
    void cleanup() { lumora_i18n::language() = QStringLiteral("es"); }

    void spanishReturnsTextUnchangedEvenForTableKeys() {
        lumora_i18n::language() = QStringLiteral("es");
        QCOMPARE(T("Cámara: "), QString::fromUtf8("Cámara: "));
        QCOMPARE(T("AL AIRE  →"), QString::fromUtf8("AL AIRE  →"));
        QCOMPARE(T("Fuente sin señal: Cam"), QString::fromUtf8("Fuente sin señal: Cam"));
        QCOMPARE(T(nullptr), QString());
    }

    void englishLookup_data() {
        QTest::addColumn<QString>("spanish");
        QTest::addColumn<QString>("english");
        QTest::newRow("key with blank") << "Cámara: "
                                        << "Camera: ";
        // The lookup compares the whole key, trailing blank included. A text without an entry
        // comes back as it went in.
        QTest::newRow("no blank is another key") << "Cámara:"
                                                 << "Cámara:";
        QTest::newRow("arrow text") << "AL AIRE  →"
                                    << "ON AIR  →";
        QTest::newRow("unknown text") << "Texto que no existe"
                                      << "Texto que no existe";
        // Only the fixed prefix is translated. The camera name after it stays as it is, although
        // "Cámara: " is a key of its own.
        QTest::newRow("source lost prefix") << "Fuente sin señal: Cámara USB 2"
                                            << "Source lost signal: Cámara USB 2";
        QTest::newRow("source lost prefix alone") << "Fuente sin señal: "
                                                  << "Source lost signal: ";
        QTest::newRow("prefix without blank") << "Fuente sin señal:X"
                                              << "Fuente sin señal:X";
        QTest::newRow("case matters") << "cámara: "
                                      << "cámara: ";
    }
    void englishLookup() {
        QFETCH(QString, spanish);
        QFETCH(QString, english);
        lumora_i18n::language() = QStringLiteral("en");
        // The temporary UTF-8 array lives until the comparison ends, so the pointer given to T()
        // stays valid for the call.
        QCOMPARE(T(spanish.toUtf8().constData()), english);
    }

    void nullIsEmptyInEnglish() {
        lumora_i18n::language() = QStringLiteral("en");
        QCOMPARE(T(nullptr), QString());
    }

    void languageChoice_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("systemSpanish");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored en wins over Spanish locale") << "en" << true << "en";
        QTest::newRow("stored es wins over other locale") << "es" << false << "es";
        QTest::newRow("absent, Spanish locale") << "" << true << "es";
        QTest::newRow("absent, other locale") << "" << false << "en";
        // Only the exact codes count: "fr" and "EN" both fall through to the locale, which is
        // Spanish in these rows and gives "es".
        QTest::newRow("other value is like absent") << "fr" << true << "es";
        QTest::newRow("upper case is not a code") << "EN" << true << "es";
    }
    void languageChoice() {
        QFETCH(QString, stored);
        QFETCH(bool, systemSpanish);
        QFETCH(QString, expected);
        QCOMPARE(lumora_i18n::chooseLanguage(stored, systemSpanish), expected);
    }

    void loadReadsStoredSettingAndWritesNothing() {
        QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora-i18n-test"));
        settings.clear();
        settings.setValue(QStringLiteral("language"), QStringLiteral("en"));
        lumora_i18n::load(settings);
        QCOMPARE(lumora_i18n::language(), QStringLiteral("en"));

        // With the key gone, load() must fall back to the locale without storing its choice, or a
        // later change of locale would have no effect.
        settings.remove(QStringLiteral("language"));
        lumora_i18n::load(settings);
        QVERIFY(!settings.contains(QStringLiteral("language")));
        // The suite runs this once under a Spanish locale and once under C.
        QCOMPARE(lumora_i18n::language(),
                 qEnvironmentVariable("LUMORA_EXPECT_LANGUAGE", QStringLiteral("en")));
    }
};

QTEST_GUILESS_MAIN(TstI18n)
#include "tst_i18n.moc"
