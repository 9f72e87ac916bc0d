/*
 * Checks how bible::Local turns a Ref into text and what it does when its file is absent, damaged
 * or oddly typed. The table of passages goes through bible::parse to the shared english() and
 * spanish() Bibles; other tests pass a Ref made by hand or load a small Bible compressed into a
 * temporary directory. A Ref holds book, chapter, verse and last verse: books count from 0,
 * chapters and verses from 1, and verse 0 asks for the whole chapter. A passage that cannot be
 * given is an empty string, and ok tells whether the file was accepted.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <climits>

#include "bible/local.h"
#include "bible/ref.h"

// Passages from the built-in Bibles, and loading of damaged files.
class TstLocal : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Opening with WriteOnly empties an existing file, so data rows can reuse one name. The file
    // is flushed and closed when it goes out of scope, before the caller opens the returned path.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        // Ends the whole run, because a test that went on would take a missing or short file for
        // the behaviour of the loader.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Books of one chapter each: verses "a", "" (missing) and "c".
    static QByteArray smallBible(int count = 66) {
        // The count is a parameter so that a test can build a file that is sound but for its
        // number of books; the loader accepts 66 and refuses 65.
        QJsonArray books;
        for (int i = 0; i < count; ++i)
            books.append(
                QJsonArray{QJsonArray{QStringLiteral("a"), QString(), QStringLiteral("c")}});
        const QJsonObject root{{QStringLiteral("id"), QStringLiteral("TST")},
                               {QStringLiteral("books"), books}};
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // A single verse comes bare, while in a range or a chapter each verse has its number in front.
    // A range is cut at the end of the chapter, and if one verse is left its number goes too. A
    // start past the chapter, or a range that runs backwards, gives nothing.
    void passageFollowsTheRules_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("expected");

        QTest::newRow("bare verse, no number")
            << "en"
            << "Genesis 1:1"
            << "In the beginning God created the heaven and the earth.";
        QTest::newRow("spanish verse")
            << "es"
            << "Juan 3:16"
            << "Porque de tal manera amó Dios al mundo, que ha dado á su "
               "Hijo unigénito, para que todo aquel que en él cree, no se "
               "pierda, mas tenga vida eterna.";
        QTest::newRow("numbered range")
            << "en"
            << "John 3:16-17"
            << "16 For God so loved the world, that he gave his only begotten Son, that whosoever "
               "believeth in him should not perish, but have everlasting life. 17 For God sent not "
               "his Son into the world to condemn the world; but that the world through him might "
               "be saved.";
        QTest::newRow("whole chapter")
            << "en"
            << "Psalms 117"
            << "1 O praise the LORD, all ye nations: praise him, all ye people. 2 For his merciful "
               "kindness is great toward us: and the truth of the LORD endureth for ever. Praise "
               "ye "
               "the LORD.";
        // Psalm 23 has six verses, so 5-99 shrinks to 5-6 and both keep their numbers.
        QTest::newRow("range cut at the chapter's end")
            << "en"
            << "Psalms 23:5-99"
            << "5 Thou preparest a table before me in the presence of mine enemies: thou anointest "
               "my head with oil; my cup runneth over. 6 Surely goodness and mercy shall follow me "
               "all the days of my life: and I will dwell in the house of the LORD for ever.";
        // An end too large for an int still means "to the end of the chapter". Psalm 117 has two
        // verses, so only verse 2 remains and it comes without a number.
        QTest::newRow("range end past int range")
            << "en"
            << "Psalms 117:2-99999999999"
            << "For his merciful kindness is great toward us: and the truth of the LORD endureth "
               "for ever. Praise ye the LORD.";
        QTest::newRow("verse past the chapter") << "en"
                                                << "Psalms 23:7"
                                                << "";
        // As a start, the same huge number gives nothing; it must not wrap round to a verse that
        // exists.
        QTest::newRow("verse past int range") << "en"
                                              << "Psalms 23:99999999999"
                                              << "";
        // The 2 is read as a chapter, which this book lacks, and not as verse 2 of its only
        // chapter; the next row shows that the verse has text.
        QTest::newRow("second chapter of a one-chapter book") << "en"
                                                              << "Jude 2"
                                                              << "";
        QTest::newRow("one-chapter book") << "en"
                                          << "Jude 1:2"
                                          << "Mercy unto you, and peace, and love, be multiplied.";
        QTest::newRow("chapter past the book") << "en"
                                               << "Genesis 51"
                                               << "";
        QTest::newRow("chapter too large") << "en"
                                           << "Genesis 99999999999"
                                           << "";
        // The ends are not swapped, so the result is empty and not verses 10 to 16.
        QTest::newRow("reversed range") << "en"
                                        << "John 3:16-10"
                                        << "";
        QTest::newRow("last verse of the Bible")
            << "en"
            << "Revelation 22:21"
            << "The grace of our Lord Jesus Christ be with you all. Amen.";
        QTest::newRow("spanish missing verse alone") << "es"
                                                     << "Jonás 1:17"
                                                     << "";
        // Inside a range the empty verse still shows its number, and no space follows the closing
        // 17. Asked for alone, as in the row before, it gives nothing.
        QTest::newRow("spanish missing verse in a range")
            << "es"
            << "Jonás 1:16-17"
            << "16 Y temieron aquellos hombres á Jehová con gran temor; y ofrecieron sacrificio á "
               "Jehová, y prometieron votos. 17";
    }
    void passageFollowsTheRules() {
        QFETCH(QString, lang);
        QFETCH(QString, reference);
        QFETCH(QString, expected);
        const bible::Ref ref = bible::parse(reference);
        // Makes sure that an empty result comes from a passage that does not exist, and not from a
        // book name that was not understood.
        QVERIFY2(ref.book >= 0, qPrintable(reference));
        const bible::Local& b = lang == QLatin1String("en") ? bible::english() : bible::spanish();
        QVERIFY(b.ok);
        QCOMPARE(b.passage(ref), expected);
    }

    // The spaces around the numbers keep the search from matching digits inside a longer number.
    // Finding 176 but not 177 shows that the numbering stops with the chapter.
    void wholeLongChapterNumbersEveryVerse() {
        const QString psalm = bible::english().passage(bible::parse(QStringLiteral("Psalms 119")));
        QVERIFY(psalm.startsWith(QStringLiteral("1 Blessed are the undefiled")));
        QVERIFY(psalm.contains(QStringLiteral(" 176 I have gone astray")));
        QVERIFY(!psalm.contains(QStringLiteral(" 177 ")));
    }

    // Refs that the type can hold but the Bible cannot answer. Book 66 is one past the last index,
    // chapter 0 would become index -1, and INT_MAX is where adding one would overflow.
    void refsOutsideTheTableGiveNothing_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<int>("verseEnd");
        QTest::newRow("no book") << -1 << 1 << 1 << 1;
        QTest::newRow("book past the table") << 66 << 1 << 1 << 1;
        QTest::newRow("huge book") << INT_MAX << 1 << 1 << 1;
        QTest::newRow("chapter 0") << 0 << 0 << 1 << 1;
        QTest::newRow("negative chapter") << 0 << -3 << 1 << 1;
        QTest::newRow("huge chapter") << 0 << INT_MAX << 1 << 1;
    }
    void refsOutsideTheTableGiveNothing() {
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(int, verseEnd);
        // QString() compares equal to any empty string, so a null and an empty result both pass.
        QCOMPARE(bible::english().passage({book, chapter, verse, verseEnd}), QString());
    }

    // Compares addresses and not contents, as each call has to return the same object and not an
    // equal copy.
    void sharedInstancesAreLoadedOnce() {
        QCOMPARE(&bible::english(), &bible::english());
        QCOMPARE(&bible::spanish(), &bible::spanish());
        QCOMPARE(bible::english().id, QStringLiteral("KJV"));
        QCOMPARE(bible::spanish().id, QStringLiteral("RV1909"));
        QCOMPARE(bible::english().books.size(), 66);
        QCOMPARE(bible::spanish().books.size(), 66);
    }

    void missingVerseShowsAsBareNumber() {
        const bible::Local b(write(QStringLiteral("small.qz"), qCompress(smallBible())));
        QVERIFY(b.ok);
        QCOMPARE(b.id, QStringLiteral("TST"));
        // The slots are "a", empty and "c". The middle verse leaves its number and a single space,
        // where plain joining of number and text would leave two.
        QCOMPARE(b.passage({0, 1, 1, 3}), QStringLiteral("1 a 2 3 c"));
        // Index 65 is the last book, and verse 0 takes the whole chapter, so the text equals that
        // of the range 1 to 3.
        QCOMPARE(b.passage({65, 1, 0, 0}), QStringLiteral("1 a 2 3 c"));
        QCOMPARE(b.passage({0, 1, 1, 2}), QStringLiteral("1 a 2"));
        QCOMPARE(b.passage({0, 1, 2, 2}), QString());
    }

    void damagedFileLeavesBibleNotOk_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray bigHeader = qCompress(smallBible());
        // qCompress puts the plain length in front as four bytes, the highest first, so changing
        // byte 0 raises the announced size to at least 0xff000000.
        bigHeader[0] = char(0xff);  // claims a 4 GiB text
        QByteArray truncated = qCompress(smallBible());
        // The length in front stays correct, but the compressed data stops early.
        truncated.chop(truncated.size() / 2);
        QByteArray flipped = qCompress(smallBible());
        // Starts at byte 10 to leave the four length bytes and the start of the zlib stream
        // intact, so the damage is met while unpacking.
        for (qsizetype i = 10; i < flipped.size(); i += 97) flipped[i] = char(flipped[i] ^ 0x5a);

        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("three bytes") << QByteArray("abc");
        QTest::newRow("not compressed") << smallBible();
        QTest::newRow("compressed text, not JSON") << qCompress("In the beginning");
        QTest::newRow("JSON array, not object") << qCompress("[1,2,3]");
        // Everything but the number of books is in order, so this row fails on the count alone.
        QTest::newRow("65 books") << qCompress(smallBible(65));
        QTest::newRow("books not an array") << qCompress(R"({"id":"X","books":"none"})");
        QTest::newRow("size header claims 4 GiB") << bigHeader;
        QTest::newRow("truncated stream") << truncated;
        QTest::newRow("corrupted stream") << flipped;
    }
    // A refused file must leave no books behind, so that passage() gives an empty string and not
    // part of a damaged text.
    void damagedFileLeavesBibleNotOk() {
        QFETCH(QByteArray, bytes);
        const bible::Local b(write(QStringLiteral("damaged.qz"), bytes));
        QVERIFY(!b.ok);
        QVERIFY(b.books.isEmpty());
        QCOMPARE(b.passage({0, 1, 1, 1}), QString());
    }

    // Nothing writes absent.qz, so opening it fails; the constructor must return an object that
    // can still be asked for passages.
    void missingFileLeavesBibleNotOk() {
        const bible::Local b(dir.filePath(QStringLiteral("absent.qz")));
        QVERIFY(!b.ok);
        QVERIFY(b.books.isEmpty());
        QVERIFY(b.id.isEmpty());
        QCOMPARE(b.passage({42, 3, 16, 16}), QString());
    }

    // Only the number of books is right here. Book 0 has one chapter holding a number and a null,
    // then a 7 where its second chapter should be; the other books are empty. The file still
    // counts as loaded, and the numeric id reads as empty.
    void nonStringMembersAreTolerated() {
        QJsonArray books;
        for (int i = 0; i < 66; ++i)
            books.append(i == 0 ? QJsonValue(QJsonArray{QJsonArray{1, QJsonValue()}, 7})
                                : QJsonValue(QJsonArray()));
        const QJsonObject root{{QStringLiteral("id"), 5}, {QStringLiteral("books"), books}};
        const bible::Local b(write(QStringLiteral("odd.qz"),
                                   qCompress(QJsonDocument(root).toJson(QJsonDocument::Compact))));
        QVERIFY(b.ok);
        QVERIFY(b.id.isEmpty());
        QCOMPARE(b.passage({0, 1, 1, 1}), QString());
        // Both slots count as verses without text, so only their numbers remain.
        QCOMPARE(b.passage({0, 1, 0, 0}), QStringLiteral("1 2"));
        // The 7 is no array, so this chapter has no verses, and book 1 in the next check has no
        // chapters.
        QCOMPARE(b.passage({0, 2, 0, 0}), QString());
        QCOMPARE(b.passage({1, 1, 0, 0}), QString());
    }
};

QTEST_GUILESS_MAIN(TstLocal)
#include "tst_local.moc"
