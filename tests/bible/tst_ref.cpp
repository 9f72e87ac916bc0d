/*
 * Checks that typed text is read as a book, chapter and verse range, that such a range is written
 * back in Spanish or English, and that the table of 66 books supports both. Rows of input and
 * expected output drive parse, plain and formatRef one at a time; the last two tests walk the
 * table itself and send its names through parse and formatRef. Books count from 0 and chapters and
 * verses from 1, while a book of -1 means that no reference was read. The tests share no state, so
 * their order does not matter.
 */
#include <QSet>
#include <QTest>
#include <climits>

#include "bible/books.h"
#include "bible/ref.h"

// Reference parsing, folding, display form and the book table they rest on.
class TstRef : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A single verse comes back with verseEnd equal to verse, and a whole chapter with 0 in both:
    // "Salmos 23" gives 18, 23, 0, 0. Refused text gives -1 and three zeros, so "Juan 3:16 amen"
    // must not leave the 42, 3 and 16 already read in the result.
    void parseReadsTypedReferences_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<int>("verseEnd");

        QTest::newRow("verse") << "Juan 3:16" << 42 << 3 << 16 << 16;
        QTest::newRow("upper case range") << "JUAN 3:16-18" << 42 << 3 << 16 << 18;
        QTest::newRow("dot and en dash") << "juan 3.16\u201318" << 42 << 3 << 16 << 18;
        QTest::newRow("comma, spaced dash") << "Juan 3,16 - 18" << 42 << 3 << 16 << 18;
        QTest::newRow("spaces everywhere") << "  Juan   3 :  16  " << 42 << 3 << 16 << 16;
        QTest::newRow("short alias") << "jn 3.16-18" << 42 << 3 << 16 << 18;
        QTest::newRow("whole chapter") << "Salmos 23" << 18 << 23 << 0 << 0;
        QTest::newRow("accented name") << "Génesis 1:1" << 0 << 1 << 1 << 1;
        QTest::newRow("unaccented name") << "genesis 1:1" << 0 << 1 << 1 << 1;
        QTest::newRow("folded capital accent") << "Éxodo 20" << 1 << 20 << 0 << 0;
        QTest::newRow("accent on alias") << "Nahúm 1" << 33 << 1 << 0 << 0;
        QTest::newRow("roman ii") << "ii reyes 5" << 11 << 5 << 0 << 0;
        QTest::newRow("roman i") << "i juan 1:9" << 61 << 1 << 9 << 9;
        QTest::newRow("roman iii") << "III Juan 1:4" << 63 << 1 << 4 << 4;
        // A leading "i" is the numeral 1 only when a space follows it. Without that rule "isaias"
        // would be taken as 1 and "saias".
        QTest::newRow("i without space is a name") << "isaias 53" << 22 << 53 << 0 << 0;
        QTest::newRow("digit glued to name") << "1juan 4:8" << 61 << 4 << 8 << 8;
        QTest::newRow("prefix of two long names") << "1 co 13" << 45 << 13 << 0 << 0;
        // "ju" also begins Juan, row 42, yet has to lead to row 6. Adding or reordering names in
        // the table can change which book such a short prefix finds.
        QTest::newRow("longest prefix: ju is Judges") << "ju 3" << 6 << 3 << 0 << 0;
        QTest::newRow("longest prefix: jo is Joshua") << "jo 1" << 5 << 1 << 0 << 0;
        QTest::newRow("exact alias beats longer prefix") << "job 1" << 17 << 1 << 0 << 0;
        QTest::newRow("name of several words") << "Cantar de los Cantares 2" << 21 << 2 << 0 << 0;
        QTest::newRow("english numbered name") << "2 Thessalonians 3:1" << 52 << 3 << 1 << 1;
        QTest::newRow("one letter") << "j 3" << -1 << 0 << 0 << 0;
        QTest::newRow("unknown words") << "san juan 3:16" << -1 << 0 << 0 << 0;
        QTest::newRow("no chapter") << "Juan" << -1 << 0 << 0 << 0;
        QTest::newRow("no book") << "3:16" << -1 << 0 << 0 << 0;
        QTest::newRow("empty") << "" << -1 << 0 << 0 << 0;
        QTest::newRow("trailing words") << "Juan 3:16 amen" << -1 << 0 << 0 << 0;
        QTest::newRow("em dash is not a range") << "Juan 3:16\u201418" << -1 << 0 << 0 << 0;
        // parse keeps the end as typed, even below the start. formatRef is where it gets dropped,
        // so this reference is shown as "Juan 3:16".
        QTest::newRow("reversed range kept") << "Juan 3:16-10" << 42 << 3 << 16 << 10;
        // The book still counts as found here, unlike in the refused rows. The number is above
        // INT_MAX (2147483647), and the chapter becomes 0 instead of a wrapped value.
        QTest::newRow("chapter too large") << "Juan 99999999999" << 42 << 0 << 0 << 0;
        // A verse past the int range lies past any chapter's end; it must not
        // become 0, which would ask for the whole chapter.
        QTest::newRow("verse too large") << "Juan 3:99999999999" << 42 << 3 << INT_MAX << INT_MAX;
        // Only the end is raised to INT_MAX; the start stays 16, so the range runs from verse 16
        // past the end of the chapter.
        QTest::newRow("range end too large") << "Juan 3:16-99999999999" << 42 << 3 << 16 << INT_MAX;
    }
    void parseReadsTypedReferences() {
        QFETCH(QString, text);
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(int, verseEnd);
        const bible::Ref ref = bible::parse(text);
        QCOMPARE(ref.book, book);
        QCOMPARE(ref.chapter, chapter);
        QCOMPARE(ref.verse, verse);
        QCOMPARE(ref.verseEnd, verseEnd);
    }

    // Tabs and line breaks count as space: outer runs vanish and inner ones shrink to one blank,
    // so "1 \t Juan\n\n3" becomes "1 juan 3".
    void plainFoldsAccentsCaseAndSpace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("accents and case") << "  GÉNESIS "
                                          << "genesis";
        QTest::newRow("tilde") << "Ñandú"
                               << "nandu";
        QTest::newRow("inner runs") << "1 \t Juan\n\n3"
                                    << "1 juan 3";
        // The accent is a separate combining character after the e. It has to disappear just as
        // the one in a precomposed é does, or the same word typed on two systems would fold
        // differently.
        QTest::newRow("decomposed input") << "Jose\u0301"
                                          << "jose";
        QTest::newRow("empty") << ""
                               << "";
    }
    void plainFoldsAccentsCaseAndSpace() {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(bible::plain(text), folded);
    }

    void formatRefWritesEitherLanguage_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<int>("verseEnd");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("es verse") << 42 << 3 << 16 << 16 << "es"
                                  << "Juan 3:16";
        QTest::newRow("en verse") << 42 << 3 << 16 << 16 << "en"
                                  << "John 3:16";
        QTest::newRow("es range") << 42 << 3 << 16 << 18 << "es"
                                  << "Juan 3:16-18";
        QTest::newRow("en range") << 42 << 3 << 16 << 18 << "en"
                                  << "John 3:16-18";
        QTest::newRow("es chapter") << 18 << 23 << 0 << 0 << "es"
                                    << "Salmos 23";
        QTest::newRow("en chapter") << 18 << 23 << 0 << 0 << "en"
                                    << "Psalms 23";
        QTest::newRow("accented name") << 0 << 1 << 1 << 1 << "es"
                                       << "Génesis 1:1";
        QTest::newRow("numbered book") << 45 << 13 << 4 << 7 << "en"
                                       << "1 Corinthians 13:4-7";
        // "es" selects the Spanish name; a language that is neither "es" nor "en" falls back to
        // English instead of giving an empty text.
        QTest::newRow("other language is English") << 65 << 22 << 21 << 21 << "fr"
                                                   << "Revelation 22:21";
        QTest::newRow("reversed range drops end") << 42 << 3 << 16 << 10 << "es"
                                                  << "Juan 3:16";
        QTest::newRow("no grouping") << 18 << 1000 << 12345 << 12345 << "en"
                                     << "Psalms 1000:12345";
        // A verse of 0 decides for the chapter form, whatever verseEnd holds.
        QTest::newRow("range without verse") << 42 << 3 << 0 << 5 << "es"
                                             << "Juan 3";
        QTest::newRow("no book") << -1 << 3 << 16 << 16 << "es" << QString();
        // Valid rows are 0 to 65, so 66 is the first index outside the table and must not be read.
        QTest::newRow("book past the table") << 66 << 1 << 1 << 1 << "en" << QString();
    }
    void formatRefWritesEitherLanguage() {
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(int, verseEnd);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        const QString text = bible::formatRef({book, chapter, verse, verseEnd}, lang);
        QCOMPARE(text, expected);
        // QCOMPARE treats a null and an empty QString as equal. This second check makes sure that
        // a bad book gives a null string and a good one does not.
        QCOMPARE(text.isNull(), expected.isNull());
    }

    // Every spelling in the table must lead back to its own row, and the
    // display form in both languages must read back as the same reference.
    void everyNameAndAliasFindsItsBook() {
        for (int i = 0; i < bible::bookCount; ++i) {
            const bible::Book& b = bible::books()[i];
            // The aliases of a row are one UTF-8 string with "|" between them. The two display
            // names are added here because they have to be found even when no alias repeats them.
            QStringList names = QString::fromUtf8(b.aliases).split(QLatin1Char('|'));
            names << QString::fromUtf8(b.spanish) << QString::fromUtf8(b.english);
            for (const QString& name : names) {
                // The numbers differ from one another, so swapped fields show up: "Juan 2:3-4"
                // must give 42, 2, 3 and 4.
                const bible::Ref ref = bible::parse(name + QStringLiteral(" 2:3-4"));
                QVERIFY2(ref.book == i,
                         qPrintable(name + QStringLiteral(" -> ") + QString::number(ref.book)));
                QCOMPARE(ref.chapter, 2);
                QCOMPARE(ref.verse, 3);
                QCOMPARE(ref.verseEnd, 4);
            }
            for (const char* lang : {"es", "en"}) {
                // The end must be above the start, or formatRef would drop it and the text would
                // read back with a verseEnd of 6. Row 42 in Spanish goes out as "Juan 5:6-7".
                const bible::Ref ref{i, 5, 6, 7};
                const bible::Ref back = bible::parse(bible::formatRef(ref, QLatin1String(lang)));
                QCOMPARE(back.book, i);
                QCOMPARE(back.verseEnd, 7);
            }
        }
    }

    void bookTableRowsAreWellFormed() {
        QCOMPARE(int(bible::books().size()), 66);
        // Repeated codes collapse in the set, so a final size of 66 proves that no two rows share
        // one.
        QSet<QString> codes;
        for (const bible::Book& b : bible::books()) {
            const QString code = QString::fromUtf8(b.code);
            QCOMPARE(code.size(), 3);
            codes.insert(code);
            for (const QString& alias : QString::fromUtf8(b.aliases).split(QLatin1Char('|'))) {
                // Splitting an empty string yields one empty piece, so this catches a row without
                // aliases as well as a doubled or trailing "|".
                QVERIFY2(!alias.isEmpty(), b.english);
                // An alias has to be stored already folded: "nahum" passes, while "Nahúm" would
                // fold to something other than itself.
                QCOMPARE(bible::plain(alias), alias);
            }
        }
        QCOMPARE(codes.size(), 66);
        // Three fixed points, at the start, middle and end, reveal a shifted table. The row
        // numbers written into the tests above depend on this order.
        QCOMPARE(QString::fromUtf8(bible::books()[0].code), QStringLiteral("GEN"));
        QCOMPARE(QString::fromUtf8(bible::books()[42].spanish), QStringLiteral("Juan"));
        QCOMPARE(QString::fromUtf8(bible::books()[65].code), QStringLiteral("REV"));
    }
};

QTEST_GUILESS_MAIN(TstRef)
#include "tst_ref.moc"
