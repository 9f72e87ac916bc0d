/*
 * Unpacks the two Bible resources and walks their JSON as nested arrays of books, chapters and
 * verses, checking member order, counts, empty verse slots and leftover markup. These checks read
 * the resources directly, without bible::Local, so a fault in the loader cannot mask one in the
 * data. Only the last test goes the whole way from typed reference through bible::parse and the
 * shared Bibles to the text. Book names in messages come from bible::books(), whose order has to
 * match the order in the files.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "bible/books.h"
#include "bible/local.h"

// The two compiled-in Bible files: their layout, counts and plain verse text.
class TstBibleFiles : public QObject {
    Q_OBJECT

    static QByteArray unpacked(const QString& path) {
        QFile file(path);
        // An empty result stands for a file that cannot be opened as well as for data that
        // qUncompress rejects, so callers cannot tell the two apart.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return qUncompress(file.readAll());
    }

    // A failure at any step ends in an empty array, because Qt's JSON accessors return a default
    // when a member is absent or of another type. It is up to the callers to check the size.
    static QJsonArray booksOf(const QString& path) {
        return QJsonDocument::fromJson(unpacked(path))
            .object()
            .value(QLatin1String("books"))
            .toArray();
    }

private Q_SLOTS:
    // The raw beginning of the text is compared because a parsed QJsonObject sorts its keys and so
    // no longer shows the order in the file.
    void filesStartWithTheirMembersInOrder_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("kjv")
            << ":/bible-en-kjv.qz"
            << QByteArray(R"({"id":"KJV","name":"King James Version","lang":"en","books":[)");
        QTest::newRow("rv1909")
            << ":/bible-es-rv1909.qz"
            << QByteArray(R"({"id":"RV1909","name":"Reina-Valera 1909","lang":"es","books":[)");
    }
    void filesStartWithTheirMembersInOrder() {
        QFETCH(QString, path);
        QFETCH(QByteArray, head);
        const QByteArray json = unpacked(path);
        QVERIFY2(!json.isEmpty(),
                 qPrintable(path + QStringLiteral(" is missing or not qCompress data")));
        QVERIFY(json.startsWith(head));
        QJsonParseError error;
        const QJsonObject root = QJsonDocument::fromJson(json, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The head has already shown id, name, lang and books, so a count of four means that no
        // further member follows the books.
        QCOMPARE(root.keys().size(), 4);
    }

    // Both files must have the same number of verse slots in each chapter, so that one reference
    // fits either Bible. A slot counts even when its text is empty;
    // onlyTheKnownSpanishVersesAreMissing looks at those.
    void bothFilesShareTheKjvVersification() {
        const QJsonArray en = booksOf(QStringLiteral(":/bible-en-kjv.qz"));
        const QJsonArray es = booksOf(QStringLiteral(":/bible-es-rv1909.qz"));
        QCOMPARE(en.size(), 66);
        QCOMPARE(es.size(), 66);
        int chapters = 0;
        int verses = 0;
        for (int b = 0; b < 66; ++b) {
            const QJsonArray enBook = en.at(b).toArray();
            const QJsonArray esBook = es.at(b).toArray();
            QVERIFY2(enBook.size() == esBook.size(), bible::books()[b].english);
            for (int c = 0; c < enBook.size(); ++c) {
                const qsizetype n = enBook.at(c).toArray().size();
                // Two empty chapters would agree with each other, so an empty one is ruled out
                // separately.
                QVERIFY2(n > 0, bible::books()[b].english);
                QVERIFY2(
                    esBook.at(c).toArray().size() == n,
                    qPrintable(QStringLiteral("%1 %2").arg(bible::books()[b].english).arg(c + 1)));
                // Only the English slots are added up, as the check above has just shown the
                // Spanish number to be the same.
                verses += int(n);
            }
            chapters += int(enBook.size());
        }
        // The totals catch what the loop cannot: a chapter or verse missing from both files alike.
        QCOMPARE(chapters, 1189);
        QCOMPARE(verses, 31102);
        // Spot checks of well-known chapter lengths.
        QCOMPARE(en.at(18).toArray().size(), 150);                    // Psalms
        // Indexes are one less than the printed numbers, so at(18) is the nineteenth book and
        // at(118) is Psalm 119.
        QCOMPARE(en.at(18).toArray().at(118).toArray().size(), 176);  // Psalm 119
        QCOMPARE(en.at(64).toArray().size(), 1);                      // Jude
        QCOMPARE(en.at(2).toArray().at(26).toArray().size(), 34);     // Leviticus 27
    }

    // The RV1909 numbers a few verses differently; where its chapter is one
    // verse shorter than the KJV's, that slot stays empty so that numbering
    // of the rest of the chapter is the Spanish Bible's own.
    void onlyTheKnownSpanishVersesAreMissing() {
        // Listed in the order of the walk below, by book, chapter and verse, because QCOMPARE
        // compares the lists element by element.
        const QStringList expected{"Numbers 12:16",  "Numbers 29:40",      "1 Samuel 23:29",
                                   "2 Samuel 20:26", "2 Chronicles 33:25", "Job 35:16",
                                   "Job 38:39",      "Job 38:40",          "Job 38:41",
                                   "Job 40:20",      "Job 40:21",          "Job 40:22",
                                   "Job 40:23",      "Job 40:24",          "Hosea 11:12",
                                   "Jonah 1:17",     "Acts 19:41",         "2 Corinthians 13:14"};
        for (const char* path : {":/bible-en-kjv.qz", ":/bible-es-rv1909.qz"}) {
            const QJsonArray books = booksOf(QLatin1String(path));
            QStringList empty;
            for (int b = 0; b < books.size(); ++b) {
                const QJsonArray chapters = books.at(b).toArray();
                for (int c = 0; c < chapters.size(); ++c) {
                    const QJsonArray verses = chapters.at(c).toArray();
                    for (int v = 0; v < verses.size(); ++v) {
                        // toString() is also empty for a value that is not a string, so such a
                        // slot would be listed too. Book index 31, chapter index 0 and verse index
                        // 16 give "Jonah 1:17".
                        if (verses.at(v).toString().isEmpty())
                            empty << QStringLiteral("%1 %2:%3")
                                         .arg(bible::books()[b].english)
                                         .arg(c + 1)
                                         .arg(v + 1);
                    }
                }
            }
            // The English file may have no gap at all, and the Spanish one exactly the expected
            // gaps: a verse filled in fails just like a verse lost.
            QCOMPARE(empty,
                     QLatin1String(path).contains(QLatin1String("kjv")) ? QStringList() : expected);
        }
    }

    // One pattern is tried on each verse of both files. It finds a word such as G2316, a letter
    // with three or four digits, but also two spaces in a row or a space at either end. Empty
    // slots pass, since the Spanish file has some.
    void versesArePlainText() {
        // Markup, note and Strong's leftovers, pilcrows, USFM markers, loose space.
        const QRegularExpression dirt(QStringLiteral(
            "[<>{}\\\\\u00b6|*]|\\b[HG]\\d{3,4}\\b|strong:[HG]|  |^ | $|\\x{00A0}|\\n|\\t"));
        for (const char* path : {":/bible-en-kjv.qz", ":/bible-es-rv1909.qz"}) {
            const QJsonArray books = booksOf(QLatin1String(path));
            // Without books the loops below would have nothing to check and the test would pass.
            QVERIFY(!books.isEmpty());
            int bad = 0;
            for (const QJsonValue& book : books)
                for (const QJsonValue& chapter : book.toArray())
                    for (const QJsonValue& verse : chapter.toArray()) {
                        // Comes before the match because toString() turns any other type into an
                        // empty string, which the pattern does not find fault with.
                        QVERIFY(verse.isString());
                        const QRegularExpressionMatch m = dirt.match(verse.toString());
                        // Each verse that matches is counted, but only the first five per file are
                        // printed, so a fault that runs through the whole text does not flood the
                        // output.
                        if (m.hasMatch() && ++bad <= 5)
                            qWarning("%s: %s", path, qPrintable(verse.toString()));
                    }
            QCOMPARE(bad, 0);
        }
    }

    // The rows compare whole verses, spelling and punctuation included. The flag picks the Bible,
    // and each reference is typed in the language of that Bible.
    void textsWhereMarkupMeetsWords_data() {
        QTest::addColumn<bool>("spanish");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");
        // Tagged words written back to back in the module stay apart.
        QTest::newRow("tags back to back") << true << "Salmos 117:2"
                                           << "Porque ha engrandecido sobre nosotros su "
                                              "misericordia; y la verdad de Jehová es para "
                                              "siempre. Aleluya.";
        // An added pronoun tagged after its verb joins it.
        QTest::newRow("enclitic pronoun") << true << "Génesis 25:33"
                                          << "Y dijo Jacob: Júramelo en este día. Y él le juró, y "
                                             "vendió á Jacob su primogenitura.";
        // A pronoun after a conjunction stays a word of its own.
        QTest::newRow("proclitic pronoun") << true << "Hebreos 6:3"
                                           << "Y esto haremos á la verdad, si Dios lo permitiere.";
        // The expected text begins with the first words of the verse itself, so a title placed in
        // front of it would fail the row.
        QTest::newRow("psalm title is a heading")
            << false << "Psalms 3:1"
            << "LORD, how are they increased that trouble me! many are they that rise up against "
               "me.";
        QTest::newRow("divine name in capitals")
            << false << "Exodus 6:3"
            << "And I appeared unto Abraham, unto Isaac, and unto Jacob, by the name of God "
               "Almighty, but by my name JEHOVAH was I not known to them.";
        QTest::newRow("pilcrow and footnote dropped")
            << false << "Genesis 1:6"
            << "And God said, Let there be a firmament in the midst of the waters, and let it "
               "divide the waters from the waters.";
        // This verse has text only in the English file; its Spanish slot is one of the known empty
        // ones.
        QTest::newRow("subscription heading dropped")
            << false << "2 Corinthians 13:14"
            << "The grace of the Lord Jesus Christ, and the love of God, and the communion of the "
               "Holy Ghost, be with you all. Amen.";
    }
    void textsWhereMarkupMeetsWords() {
        QFETCH(bool, spanish);
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        // A single verse comes back without its number, so the expected text is the bare verse.
        const bible::Local& b = spanish ? bible::spanish() : bible::english();
        QCOMPARE(b.passage(bible::parse(reference)), expected);
    }
};

QTEST_GUILESS_MAIN(TstBibleFiles)
#include "tst_bible_files.moc"
