/*
 * Compares sample verses of the two built-in Bibles with what diatheke prints for the same
 * references, then runs the generator again and compares its files byte for byte. sampleKeys picks
 * the references, run sends them to diatheke in one call, and parseDiatheke cuts the output into
 * one text per reference. Both sides pass through letters before they are compared. Texts are
 * matched by position alone, so keys, query and texts must keep the same order and length.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "bible/books.h"
#include "bible/local.h"

// The compiled-in Bibles against the Debian SWORD modules they come from,
// read through diatheke (a reader independent of our generator), and the
// generator's output against the committed files.
class TstSwordSamples : public QObject {
    Q_OBJECT

    struct Key {
        // The book counts from 0, as in bible::books(); chapter and verse count from 1.
        int book, chapter, verse;
    };

    // Blocks until the program ends and returns its standard output as UTF-8. If it cannot start,
    // takes longer than timeoutMs, crashes or exits with a code other than 0, the returned text
    // carries its error output instead.
    static QString run(const QString& program, const QStringList& args, int timeoutMs = 60000) {
        QProcess p;
        p.start(program, args);
        // The order matters: the exit code means something only once the process has finished, and
        // finished without crashing.
        if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            return QStringLiteral("\x01failed: ") + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Spacing differs between renderers (diatheke glues words that markup
    // wrote back to back), and diatheke leaves some Strong's numbers, USFM
    // markers and pilcrows in its plain output; the words must be the same.
    static QString letters(QString text) {
        // Removes tags such as <G2316>, backslash markers with an optional plus, number or star,
        // pilcrows and all white space: "For God<G2316> so" becomes "ForGodso". Case and
        // punctuation stay, so a differing comma still fails the comparison.
        static const QRegularExpression noise(
            QStringLiteral("<[GH]\\d+>|\\\\\\+?[a-z]+\\d*\\*?|\u00b6|\\s+"));
        return text.remove(noise);
    }

    // Verse texts from "diatheke -f plain" output, in the order asked.
    // A preverse heading (a psalm title) stands on the lines just before an
    // indented verse label; it belongs to neither verse.
    static QStringList parseDiatheke(const QString& output) {
        // The first group is the indent and the second the text after the label: "John 3:16: For
        // God" gives an empty indent and "For God".
        static const QRegularExpression label(QStringLiteral("^(\\s*)\\S.* \\d+:\\d+: ?(.*)$"));
        QList<QStringList> verses;
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch m = label.match(line);
            if (m.hasMatch()) {
                // An indented label means that heading lines were just added to the verse before
                // it. They are taken off back to the nearest blank line: "text", "", "A Psalm of
                // David." becomes "text", "". The first line is the verse itself and stays even
                // when no blank line is found.
                if (!m.captured(1).isEmpty() && !verses.isEmpty()) {
                    QStringList& prev = verses.last();
                    while (prev.size() > 1 && !prev.last().trimmed().isEmpty()) prev.removeLast();
                }
                verses.append(QStringList{m.captured(2)});
            } else if (line.startsWith(QLatin1Char('(')) && line.endsWith(QLatin1Char(')'))) {
                break;  // "(module)" closes the output
            } else if (!verses.isEmpty()) {
                // A line without a label continues the current verse. Lines before the first label
                // belong to no verse and are dropped.
                verses.last().append(line);
            }
        }
        QStringList texts;
        for (const QStringList& v : verses) texts << v.join(QLatin1Char(' '));
        return texts;
    }

    // Lists every verse in book order, then picks positions in that list. Books, chapters and
    // verses are nested arrays, so their sizes give the numbering without reading any text.
    static std::vector<Key> sampleKeys(const bible::Local& b) {
        std::vector<Key> all;
        for (int bk = 0; bk < b.books.size(); ++bk) {
            const QJsonArray chapters = b.books.at(bk).toArray();
            for (int c = 0; c < chapters.size(); ++c) {
                const qsizetype n = chapters.at(c).toArray().size();
                for (int v = 0; v < n; ++v) all.push_back({bk, c + 1, v + 1});
            }
        }
        // A set keeps each position once and in ascending order. Position 0, for instance, is both
        // a multiple of 53 and the start of a book, yet is asked for only once.
        std::set<size_t> chosen;
        for (size_t i = 0; i < all.size(); i += 53) chosen.insert(i);
        // The first and last verse of every book and every chapter's first
        // verse in Psalms (titles), plus the last verses of the chapters the
        // two versions number differently.
        for (size_t i = 0; i < all.size(); ++i) {
            const Key& k = all[i];
            // The tests for the two ends of the list come first, so that all[i - 1] and all[i + 1]
            // are never read outside it.
            const bool bookStart = i == 0 || all[i - 1].book != k.book;
            const bool bookEnd = i + 1 == all.size() || all[i + 1].book != k.book;
            // Book 18 is Psalms, 17 Job and 31 Jonah. For Job 38 to 41 and Jonah 1 and 2 the
            // condition takes every verse, not just the last ones.
            if (bookStart || bookEnd || (k.book == 18 && k.verse == 1) ||
                (k.book == 17 && k.chapter >= 38 && k.chapter <= 41) ||
                (k.book == 31 && k.chapter <= 2))
                chosen.insert(i);
        }
        std::vector<Key> keys;
        for (size_t i : chosen) keys.push_back(all[i]);
        return keys;
    }

private Q_SLOTS:
    // A missing tool or module is a failure, not a skip, and Qt Test then runs none of the other
    // tests. Each message names the package to install.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("diatheke")).isEmpty())
            QFAIL(
                "diatheke not found: install the Debian packages diatheke, sword-text-kjv and "
                "sword-text-sparv");
        const QString modules =
            run(QStringLiteral("diatheke"), {QStringLiteral("-b"), QStringLiteral("system"),
                                             QStringLiteral("-k"), QStringLiteral("modulelist")});
        if (!modules.contains(QLatin1String("engKJV2006eb")))
            QFAIL(
                "SWORD module engKJV2006eb not installed: install the Debian package "
                "sword-text-kjv");
        if (!modules.contains(QLatin1String("spaRV1909eb")))
            QFAIL(
                "SWORD module spaRV1909eb not installed: install the Debian package "
                "sword-text-sparv");
    }

    void samplesMatchTheModule_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("spanish");
        QTest::newRow("kjv") << "engKJV2006eb" << false;
        QTest::newRow("rv1909") << "spaRV1909eb" << true;
    }
    void samplesMatchTheModule() {
        QFETCH(QString, module);
        QFETCH(bool, spanish);
        const bible::Local& b = spanish ? bible::spanish() : bible::english();
        QVERIFY(b.ok);

        const std::vector<Key> keys = sampleKeys(b);
        // Guards against a nearly empty sample that would pass without proving much. With some
        // 31,100 verses the step of 53 gives about 587, so the extra picks are needed to get above
        // 700.
        QVERIFY(keys.size() > 700);
        QStringList query;
        // English book names are used for the Spanish module too. The key 42, 3, 16 becomes "John
        // 3:16".
        for (const Key& k : keys)
            query << QStringLiteral("%1 %2:%3")
                         .arg(QString::fromUtf8(bible::books()[k.book].english))
                         .arg(k.chapter)
                         .arg(k.verse);
        const QString output =
            run(QStringLiteral("diatheke"),
                {QStringLiteral("-b"), module, QStringLiteral("-f"), QStringLiteral("plain"),
                 QStringLiteral("-k"), query.join(QStringLiteral("; "))});
        QVERIFY2(!output.startsWith(QLatin1Char('\x01')), qPrintable(output));
        const QStringList texts = parseDiatheke(output);
        // Must come before the loop: texts is indexed by key position, and one lost or extra label
        // would pair all later verses with the wrong text.
        QCOMPARE(texts.size(), qsizetype(keys.size()));

        int nonEmpty = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            const Key& k = keys[i];
            const QString ours = b.passage({k.book, k.chapter, k.verse, k.verse});
            // Two empty texts compare as equal, so the comparison alone would accept a verse that
            // both sides lack. This count limits how many there can be.
            nonEmpty += ours.isEmpty() ? 0 : 1;
            QVERIFY2(letters(ours) == letters(texts[int(i)]),
                     qPrintable(QStringLiteral("%1\n  ours:  %2\n  SWORD: %3")
                                    .arg(query[int(i)], ours, texts[int(i)].simplified())));
        }
        // At most the 18 verses the Spanish module lacks are empty.
        QVERIFY(nonEmpty >= int(keys.size()) - (spanish ? 18 : 0));
    }

    void generatorReproducesCommittedFiles() {
        if (QStandardPaths::findExecutable(QStringLiteral("mod2imp")).isEmpty())
            QFAIL("mod2imp not found: install the Debian package libsword-utils");
        // The script is found through this variable, so the test does not depend on the directory
        // it is started from.
        const QString source = qEnvironmentVariable("LUMORA_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "LUMORA_SOURCE_DIR is not set");
        // The generator writes only into this directory, which is deleted when the test returns.
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString log = run(QStringLiteral("python3"),
                                {QDir(source).filePath(QStringLiteral("tools/make_bibles.py")),
                                 QStringLiteral("--out"), out.path()},
                                120000);
        QVERIFY2(!log.startsWith(QLatin1Char('\x01')), qPrintable(log));
        for (const char* name : {"bible-en-kjv.qz", "bible-es-rv1909.qz"}) {
            QFile made(out.filePath(QLatin1String(name)));
            // The ":/" path reads the copy compiled into this program, not the file on disk, so a
            // changed data file counts only after a rebuild.
            QFile committed(QStringLiteral(":/") + QLatin1String(name));
            QVERIFY(made.open(QIODevice::ReadOnly));
            QVERIFY(committed.open(QIODevice::ReadOnly));
            QVERIFY2(made.readAll() == committed.readAll(),
                     qPrintable(QStringLiteral("%1 differs from what tools/make_bibles.py makes")
                                    .arg(QLatin1String(name))));
        }
    }
};

QTEST_GUILESS_MAIN(TstSwordSamples)
#include "tst_sword_samples.moc"
