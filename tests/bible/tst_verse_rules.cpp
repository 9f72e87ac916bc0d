/*
 * Checks the rules that turn a typed Bible reference into text on a scene layer, using plain
 * function calls with no window and no network. A lookup first writes the built-in verse into the
 * layer and returns a plan; depending on its step, a reply from API.Bible or from a translation is
 * applied later to the same layer index. The tests follow that path: choosing the language,
 * building the request, filling the layer, picking the next step, then applying replies, including
 * failed and late ones. Qt Test runs a `_data` slot before the test of the same name and calls
 * that test once for each row. The expected texts are Spanish, so they rely on the process-wide
 * interface language set before the first test.
 */
#include <QTest>
#include <stdexcept>
#include <vector>

#include "app/i18n.h"
#include "bible/local.h"
#include "bible/verse_rules.h"

using Bibles = QList<std::pair<QString, QString>>;
// Lets a QList of pairs travel through a QVariant, which addColumn and QFETCH use. The alias is
// needed because the comma inside the pair would otherwise split the macro's single argument in
// two.
Q_DECLARE_METATYPE(Bibles)

namespace {

// The name, text and reference are filled with values that no lookup produces, so a test can tell
// an untouched layer from a written one.
Layer verseLayer() {
    Layer layer;
    layer.kind = Layer::Verse;
    layer.name = QStringLiteral("Versículo");
    layer.text = QStringLiteral("antes");
    layer.reference = QStringLiteral("antes · RV1909");
    return layer;
}

// The verse sits at index 1 behind a text layer, so a write to the wrong index shows up in the
// title. Index 2 is the first one past the end.
std::vector<Layer> sceneWithVerseAt1() {
    Layer title;
    title.kind = Layer::Text;
    title.text = QStringLiteral("Bienvenidos");
    return {title, verseLayer()};
}

// Key readers that record whether they were asked.
struct Reader {
    QString value;
    // Counts calls of the function from fn(), so a test can prove that a key was not read when it
    // was not needed.
    int reads = 0;
    std::function<QString()> fn() {
        // The lambda holds a pointer to this Reader, so the Reader must outlive the function and
        // stay at the same address. Counts made through the function then show up directly in the
        // test's own object.
        return [this] {
            ++reads;
            return value;
        };
    }
};

// Compares kind, name, text and reference only; a change in another Layer field would go
// unnoticed. The size check comes first because the loop indexes b by the length of a.
bool sameLayers(const std::vector<Layer>& a, const std::vector<Layer>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].name != b[i].name || a[i].text != b[i].text ||
            a[i].reference != b[i].reference)
            return false;
    return true;
}

}  // namespace

// The verse lookup's decisions without a window: verse language, built-in
// answer, follow-up step, API.Bible request pieces and late replies.
class TstVerseRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test. language() returns a reference to shared
    // state, so the value stays for the whole run, and a test that changes it has to put it back.
    void initTestCase() { lumora_i18n::language() = QStringLiteral("es"); }

    // An explicit es, en or api wins over the target. Otherwise the target decides: Spanish and
    // English names, in either language, map to es and en, and another name becomes "other:" plus
    // the trimmed, lower-cased target, as in "  Français" to "other:français".
    void verseLanguageFollowsChoiceThenTarget_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("auto Spanish") << "auto"
                                      << "Spanish"
                                      << "es";
        QTest::newRow("auto Español") << "auto"
                                      << "Español"
                                      << "es";
        QTest::newRow("auto padded Inglés") << "auto"
                                            << " Inglés "
                                            << "en";
        // A region in parentheses after the name must not turn English into an "other:" language.
        QTest::newRow("auto English (US)") << "auto"
                                           << "English (US)"
                                           << "en";
        QTest::newRow("auto Portuguese") << "auto"
                                         << "Portuguese"
                                         << "other:portuguese";
        QTest::newRow("auto Français") << "auto"
                                       << "  Français"
                                       << "other:français";
        QTest::newRow("es beats the target") << "es"
                                             << "Portuguese"
                                             << "es";
        QTest::newRow("en beats the target") << "en"
                                             << "Spanish"
                                             << "en";
        QTest::newRow("api beats the target") << "api"
                                              << "English"
                                              << "api";
        // "API" does not match the lower-case "api", so the choice falls back to auto and the
        // target "Inglés" gives "en".
        QTest::newRow("choice is case-sensitive") << "API"
                                                  << "Inglés"
                                                  << "en";
        QTest::newRow("unknown choice is auto") << "kjv"
                                                << "Portuguese"
                                                << "other:portuguese";
        QTest::newRow("empty choice is auto") << ""
                                              << "spanish"
                                              << "es";
    }
    void verseLanguageFollowsChoiceThenTarget() {
        QFETCH(QString, choice);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QCOMPARE(bible::verseLanguage(choice, target), expected);
        // The result of the first call is fed into the second. Only "en" gets English references;
        // "es", "api" and the "other:" values use Spanish ones, in line with the Spanish text
        // those lookups start with.
        QCOMPARE(bible::referenceLanguage(expected),
                 expected == "en" ? QStringLiteral("en") : QStringLiteral("es"));
    }

    void choiceChooserRoundTrips() {
        // The order matters: each position is the index in the chooser, so reordering the choices
        // on one side only would break the round trip.
        const QStringList choices{"auto", "es", "en", "api"};
        for (int i = 0; i < choices.size(); ++i) {
            QCOMPARE(bible::choiceForIndex(i), choices[i]);
            QCOMPARE(bible::indexForChoice(choices[i]), i);
        }
        // An unknown, wrongly cased or empty choice lands on index 0, which is auto, and an index
        // of -1 maps back to auto as well. A bad stored value therefore still gives a usable
        // choice.
        QCOMPARE(bible::indexForChoice(QStringLiteral("ES")), 0);
        QCOMPARE(bible::indexForChoice(QString()), 0);
        QCOMPARE(bible::choiceForIndex(-1), QStringLiteral("auto"));
    }

    void passageIdAndPath_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("id");
        // Kept as the words "true" and "false" because the value is spliced straight into the
        // expected query string.
        QTest::addColumn<QString>("numbers");
        QTest::newRow("one verse") << "Juan 3:16"
                                   << "JHN.3.16"
                                   << "false";
        // A range repeats book and chapter on both sides of the hyphen, and it asks for verse
        // numbers so that the joined verses can be told apart.
        QTest::newRow("range") << "Juan 3:16-18"
                               << "JHN.3.16-JHN.3.18"
                               << "true";
        // A whole chapter has an id without a verse part and, unlike a range, requests no verse
        // numbers.
        QTest::newRow("chapter") << "Salmos 23"
                                 << "PSA.23"
                                 << "false";
        QTest::newRow("numbered book") << "1 Co 13:4-7"
                                       << "1CO.13.4-1CO.13.7"
                                       << "true";
        // Together with the next row this pins both ends of the book table, where a shift by one
        // in the codes would show.
        QTest::newRow("first book") << "Génesis 1:1"
                                    << "GEN.1.1"
                                    << "false";
        QTest::newRow("last book") << "Apocalipsis 22:21"
                                   << "REV.22.21"
                                   << "false";
    }
    void passageIdAndPath() {
        QFETCH(QString, typed);
        QFETCH(QString, id);
        QFETCH(QString, numbers);
        const bible::Ref ref = bible::parse(typed);
        // passagePath gives an empty string for a reference that is not askable, so this check
        // separates a parsing failure from a wrongly built path.
        QVERIFY(bible::askable(ref));
        QCOMPARE(bible::passageId(ref), id);
        QCOMPARE(bible::passagePath(QStringLiteral("de4e12af7f28f599-02"), ref),
                 "bibles/de4e12af7f28f599-02/passages/" + id +
                     "?content-type=text&include-notes=false&include-titles=false"
                     "&include-chapter-numbers=false&include-verse-numbers=" +
                     numbers + "&include-verse-spans=false");
    }

    void unaskableReferencesHaveNoPath_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<int>("verseEnd");
        // Book numbers start at 0, so the 66 books run from 0 to 65. This row and the next sit
        // just outside that range, with chapter and verse kept valid.
        QTest::newRow("no book") << -1 << 1 << 1 << 1;
        QTest::newRow("book 66") << 66 << 1 << 1 << 1;
        // Book 0 is valid here, so the zero chapter is what makes the reference unaskable.
        QTest::newRow("chapter 0") << 0 << 0 << 0 << 0;
        // Verse 16 to verse 2 in book 42, which is John: the end lies before the start.
        QTest::newRow("backwards range") << 42 << 3 << 16 << 2;
    }
    void unaskableReferencesHaveNoPath() {
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(int, verseEnd);
        // The reference is built by hand instead of with parse(), so askable() and passagePath()
        // have to reject the bad numbers themselves.
        const bible::Ref ref{book, chapter, verse, verseEnd};
        QVERIFY(!bible::askable(ref));
        // An empty path is the signal that there is nothing to request.
        QCOMPARE(bible::passagePath(QStringLiteral("id"), ref), QString());
    }

    void bibleIdIsOneEscapedSegment() {
        const bible::Ref ref = bible::parse(QStringLiteral("Juan 3:16"));
        // The id must stay a single path segment. Left as it is, "/" would start a new segment,
        // "?" would start the query and "#" would start a fragment, so they become %2F, %3F and
        // %23, and the space becomes %20.
        QVERIFY(bible::passagePath(QStringLiteral("a/b?c#d e"), ref)
                    .startsWith(QStringLiteral("bibles/a%2Fb%3Fc%23d%20e/passages/JHN.3.16?")));
        // Percent-encoding leaves dots alone, and URL normalisation resolves "." and ".." as path
        // steps: "bibles/../passages" would become "passages". Such ids are refused with an empty
        // path, and so is an empty id.
        QCOMPARE(bible::passagePath(QStringLiteral(".."), ref), QString());
        QCOMPARE(bible::passagePath(QStringLiteral("."), ref), QString());
        QCOMPARE(bible::passagePath(QString(), ref), QString());
    }

    // The label is the text before the first space followed by an opening parenthesis. "NVI (es)
    // (2015)" gives "NVI", while "RVR(60)" has no such space and stays whole.
    void apiBibleLabelIsTheNameBeforeTheAbbreviation_data() {
        QTest::addColumn<bool>("hasCurrent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("name (abbr)") << true << "Reina Valera 1960 (RVR60)"
                                     << "Reina Valera 1960";
        QTest::newRow("first paren only") << true << "NVI (es) (2015)"
                                          << "NVI";
        QTest::newRow("no parenthesis") << true << "Reina Valera 1960"
                                        << "Reina Valera 1960";
        QTest::newRow("parenthesis without space") << true << "RVR(60)"
                                                   << "RVR(60)";
        // Without a current entry there is no name to cut, so the service name stands in as the
        // label.
        QTest::newRow("no current entry") << false << ""
                                          << "API.Bible";
    }
    void apiBibleLabelIsTheNameBeforeTheAbbreviation() {
        QFETCH(bool, hasCurrent);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(bible::apiBibleLabel(hasCurrent, text), label);
    }

    // A stored Bible shows its saved text when there is one; with an empty text the id is shown,
    // so the entry is never blank.
    void storedBibleEntryText() {
        QCOMPARE(bible::storedBibleText(QStringLiteral("Reina Valera 1960 (RVR60)"),
                                        QStringLiteral("id")),
                 QStringLiteral("Reina Valera 1960 (RVR60)"));
        QCOMPARE(bible::storedBibleText(QString(), QStringLiteral("592420522e16049f-01")),
                 QStringLiteral("592420522e16049f-01"));
    }

    void listKeyPrefersTheTypedKey() {
        Reader stored{QStringLiteral("guardada")};
        // The typed key is trimmed, including the line break, and once it is non-empty the stored
        // key must not be read at all; the counter below proves that.
        QCOMPARE(bible::listKey(QStringLiteral("  tecleada \n"), stored.fn()),
                 QStringLiteral("tecleada"));
        QCOMPARE(stored.reads, 0);
        // Typing only spaces counts as typing nothing, so the stored key is used.
        QCOMPARE(bible::listKey(QStringLiteral("   "), stored.fn()), QStringLiteral("guardada"));
        // A default Reader returns an empty string, so neither source has a key and listKey() must
        // throw a message meant for the user.
        Reader none;
        try {
            bible::listKey(QString(), none.fn());
            QFAIL("no key accepted");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Escribe tu clave de API.Bible"));
        }
    }

    // The entry to select is the first whose text contains "1960", else index 0, else -1 for an
    // empty list. With matches at 1 and 2 the answer is 1. The id is not searched, so an id of
    // "1960" leaves the selection at 0.
    void bibleListSelectsThe1960_data() {
        QTest::addColumn<Bibles>("bibles");
        QTest::addColumn<int>("current");
        QTest::newRow("1960 second")
            << Bibles{{"a", "Reina Valera 1909 (RV1909)"}, {"b", "Reina Valera 1960 (RVR60)"}} << 1;
        QTest::newRow("first of two 1960")
            << Bibles{{"a", "NVI (NVI)"}, {"b", "RVR 1960 (R60)"}, {"c", "Biblia 1960 (B60)"}} << 1;
        QTest::newRow("no 1960") << Bibles{{"a", "NVI (NVI)"}, {"b", "LBLA (LBLA)"}} << 0;
        QTest::newRow("1960 in the id only")
            << Bibles{{"x", "NVI (NVI)"}, {"1960", "LBLA (L)"}} << 0;
        QTest::newRow("empty list") << Bibles{} << -1;
    }
    void bibleListSelectsThe1960() {
        QFETCH(Bibles, bibles);
        QFETCH(int, current);
        // An empty error string means success. Even an empty list then replaces the chooser's
        // entries, and the status reports a count of 0.
        const bible::BibleListUpdate update = bible::bibleListDone(bibles, QString());
        QVERIFY(update.replace);
        QCOMPARE(update.entries, bibles);
        QCOMPARE(update.current, current);
        QCOMPARE(update.status, "Biblias disponibles: " + QString::number(bibles.size()));
    }

    void bibleListErrorKeepsTheChooser() {
        const QString error =
            QStringLiteral("API.Bible: clave no válida o sin permiso para esa Biblia");
        const bible::BibleListUpdate update = bible::bibleListDone({}, error);
        // A failed request must not wipe a list that was loaded earlier: replace is false, current
        // is -1 and the status carries the error text unchanged.
        QVERIFY(!update.replace);
        QCOMPARE(update.current, -1);
        QCOMPARE(update.status, error);
    }

    // The name and the reference follow the verse language and not the typed form: "Juan 3:16"
    // under "en" becomes "John 3:16", and "jn 3:16" under "api" becomes "Juan 3:16". The "api" and
    // "other:" languages start from the Spanish RV1909 text, so a verse is in place before any
    // reply arrives.
    void builtInAnswerFillsTheLayer_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("textStart");
        QTest::newRow("es") << "es"
                            << "Juan 3:16"
                            << "Juan 3:16"
                            << "Juan 3:16 · RV1909"
                            << "Porque de tal manera amó Dios al mundo";
        QTest::newRow("en") << "en"
                            << "Juan 3:16"
                            << "John 3:16"
                            << "John 3:16 · KJV"
                            << "For God so loved the world";
        QTest::newRow("api starts in Spanish") << "api"
                                               << "jn 3:16"
                                               << "Juan 3:16"
                                               << "Juan 3:16 · RV1909"
                                               << "Porque de tal manera";
        QTest::newRow("other starts in Spanish") << "other:portuguese"
                                                 << "Juan 3:16"
                                                 << "Juan 3:16"
                                                 << "Juan 3:16 · RV1909"
                                                 << "Porque de tal manera";
        QTest::newRow("range numbered") << "es"
                                        << "Juan 3:16-18"
                                        << "Juan 3:16-18"
                                        << "Juan 3:16-18 · RV1909"
                                        << "16 Porque de tal manera";
        QTest::newRow("chapter numbered") << "en"
                                          << "Salmos 23"
                                          << "Psalms 23"
                                          << "Psalms 23 · KJV"
                                          << "1 The LORD is my shepherd";
    }
    void builtInAnswerFillsTheLayer() {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(QString, reference);
        QFETCH(QString, textStart);
        std::vector<Layer> layers = sceneWithVerseAt1();
        // The two {} arguments are empty key readers. Calling an empty std::function throws
        // std::bad_function_call, so the lookup has to test a reader before using it and treat an
        // empty one as no key, notably in the "api" and "other:" rows.
        const auto plan = bible::beginLookup(layers, 1, typed, language, {}, QString(), {});
        QVERIFY(plan);
        QCOMPARE(layers[1].name, name);
        QCOMPARE(layers[1].reference, reference);
        QVERIFY2(layers[1].text.startsWith(textStart), qPrintable(layers[1].text));
        // A lookup writes only to the layer it was given; the title at index 0 must stay as it
        // was.
        QCOMPARE(layers[0].text, QStringLiteral("Bienvenidos"));
    }

    void rangeAndChapterCarryVerseNumbers() {
        std::vector<Layer> layers{verseLayer()};
        // The same layer is reused for three lookups in this test, so each one also has to replace
        // the previous text completely.
        QVERIFY(bible::beginLookup(layers, 0, QStringLiteral("Juan 3:16-18"), "es", {}, {}, {}));
        QVERIFY(layers[0].text.startsWith(QStringLiteral("16 ")));
        // The spaces on both sides stop the number from matching inside a longer one. Finding 17
        // and 18 but not 19 shows that the range ends at its last verse.
        QVERIFY(layers[0].text.contains(QStringLiteral(" 17 ")));
        QVERIFY(layers[0].text.contains(QStringLiteral(" 18 ")));
        QVERIFY(!layers[0].text.contains(QStringLiteral(" 19 ")));
        QVERIFY(bible::beginLookup(layers, 0, QStringLiteral("Salmos 23"), "es", {}, {}, {}));
        QVERIFY(layers[0].text.startsWith(QStringLiteral("1 ")));
        // Psalm 23 has six verses, so a 6 in the text shows that the chapter was taken to its end.
        QVERIFY(layers[0].text.contains(QStringLiteral(" 6 ")));
        QVERIFY(bible::beginLookup(layers, 0, QStringLiteral("Juan 3:16"), "es", {}, {}, {}));
        // A single verse carries no number, so the text starts with its first word.
        QVERIFY(layers[0].text.startsWith(QStringLiteral("Porque")));
    }

    void followUpStep_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("bibleId");
        QTest::addColumn<QString>("openaiKey");
        // The step is stored as an int and cast back for the comparison, so the enum needs no
        // metatype registration to be used as a column.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("status");
        const QString setup = QStringLiteral(
            "Versículo mostrado con RV1909: configura la clave y la Biblia de API.Bible en la "
            "pestaña Traducción IA y Biblia.");
        const QString noKey = QStringLiteral(
            "Versículo en español; para traducirlo a otro idioma añade la API key de OpenAI.");
        // The keys and the Bible id are filled in on purpose: a plain Spanish or English lookup
        // must finish at once and ignore them.
        QTest::newRow("es ready") << "es"
                                  << "k"
                                  << "id"
                                  << "sk" << int(bible::VerseStep::Ready)
                                  << "Versículo listo: Juan 3:16";
        QTest::newRow("en ready") << "en"
                                  << "k"
                                  << "id"
                                  << "sk" << int(bible::VerseStep::Ready)
                                  << "Versículo listo: John 3:16";
        // The OpenAI key is empty here, which shows that the API.Bible route does not depend on
        // it.
        QTest::newRow("api asks") << "api"
                                  << "k-api"
                                  << "b32b9d1b64b4ef29-01"
                                  << "" << int(bible::VerseStep::AskApiBible)
                                  << "Consultando API.Bible...";
        QTest::newRow("api without key") << "api"
                                         << ""
                                         << "b32b9d1b64b4ef29-01"
                                         << "sk" << int(bible::VerseStep::MissingSetup) << setup;
        // The API.Bible key is still read in this row, although the empty Bible id alone rules out
        // a request, because the test expects a read for every "api" row.
        QTest::newRow("api without Bible") << "api"
                                           << "k-api"
                                           << ""
                                           << "sk" << int(bible::VerseStep::MissingSetup) << setup;
        QTest::newRow("other translates")
            << "other:portuguese"
            << ""
            << ""
            << "sk-openai" << int(bible::VerseStep::Translate) << "Traduciendo versículo...";
        // Having API.Bible data does not help a translation: the missing OpenAI key decides the
        // step, and the Spanish verse stays on the layer.
        QTest::newRow("other without key") << "other:portuguese"
                                           << "k"
                                           << "id"
                                           << "" << int(bible::VerseStep::MissingKey) << noKey;
    }
    void followUpStep() {
        QFETCH(QString, language);
        QFETCH(QString, apiKey);
        QFETCH(QString, bibleId);
        QFETCH(QString, openaiKey);
        QFETCH(int, step);
        QFETCH(QString, status);
        std::vector<Layer> layers{verseLayer()};
        // Both Readers are named locals because the functions made from them point back into them
        // and the counters are read after the lookup.
        Reader api{apiKey}, openai{openaiKey};
        const auto plan = bible::beginLookup(layers, 0, QStringLiteral("Juan 3:16"), language,
                                             api.fn(), bibleId, openai.fn());
        QVERIFY(plan);
        QCOMPARE(int(plan->step), step);
        QCOMPARE(plan->status, status);
        // A key is read only where it is needed.
        QCOMPARE(api.reads > 0, language == "api");
        QCOMPARE(openai.reads > 0, language.startsWith("other:"));
        // The plan has to carry what the request needs, since the reply comes later: the key, the
        // Bible id, the parsed reference and the reference text for the finished layer, here in
        // Spanish.
        if (plan->step == bible::VerseStep::AskApiBible) {
            QCOMPARE(plan->key, apiKey);
            QCOMPARE(plan->bibleId, bibleId);
            QCOMPARE(plan->pendingRef, QStringLiteral("Juan 3:16"));
            QCOMPARE(bible::passageId(plan->ref), QStringLiteral("JHN.3.16"));
        }
        if (plan->step == bible::VerseStep::Translate) {
            QCOMPARE(plan->key, openaiKey);
            // The target is the language with its "other:" prefix removed.
            QCOMPARE(plan->target, QStringLiteral("portuguese"));
            QCOMPARE(plan->text, layers[0].text);  // the Spanish text as written
            // The translation route uses the English form of the reference, although the source
            // text and the layer's name are Spanish.
            QCOMPARE(plan->pendingRef, QStringLiteral("John 3:16"));
        }
        // These steps make no request, so the plan must not carry a key around.
        if (plan->step == bible::VerseStep::Ready || plan->step == bible::VerseStep::MissingSetup ||
            plan->step == bible::VerseStep::MissingKey)
            QVERIFY(plan->key.isEmpty());
    }

    // There are two kinds of failure. Text that cannot be read as a reference gets a message with
    // an example; a readable reference that points at nothing gets a different one.
    void badReferencesLeaveTheLayer_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        const QString unknown =
            QStringLiteral("Cita no reconocida. Ejemplo: Juan 3:16 o Salmos 23");
        const QString missing = QStringLiteral("Esa cita no existe en la Biblia");
        QTest::newRow("words") << "hola mundo" << unknown;
        // A book name without a chapter is not a complete reference, so it counts as unrecognised.
        QTest::newRow("book alone") << "Juan" << unknown;
        QTest::newRow("empty") << "" << unknown;
        // John has 21 chapters, so the reference parses but chapter 30 is not found.
        QTest::newRow("chapter past the end") << "Juan 30:1" << missing;
        // The number is read as a chapter, and Jude has only one.
        QTest::newRow("verse past the end") << "Judas 2" << missing;
        // The range can be parsed, so the message is the one for a missing passage and not the one
        // for an unknown reference.
        QTest::newRow("backwards range") << "Juan 3:16-2" << missing;
    }
    void badReferencesLeaveTheLayer() {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        std::vector<Layer> layers = sceneWithVerseAt1();
        // The copy is compared after the exception, which holds the lookup to an order: the
        // reference is resolved before the first field of the layer is written.
        const std::vector<Layer> before = layers;
        try {
            bible::beginLookup(layers, 1, typed, QStringLiteral("es"), {}, {}, {});
            QFAIL("no error");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
        QVERIFY(sameLayers(layers, before));
    }

    void missingBuiltInBibleIsReported() {
        // Opening a resource that does not exist must not throw from the constructor; the object
        // reports it through ok, and the error comes only when a verse is asked for.
        const bible::Local broken(QStringLiteral(":/no-such-bible.qz"));
        QVERIFY(!broken.ok);
        try {
            // The Spanish Bible is passed before the English one, so the broken one is what "es"
            // reads.
            bible::localVerse(QStringLiteral("Juan 3:16"), QStringLiteral("es"), broken,
                              bible::english());
            QFAIL("no error");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Biblia incluida no disponible"));
        }
        // The other language's Bible is not needed.
        QCOMPARE(bible::localVerse(QStringLiteral("Juan 3:16"), QStringLiteral("en"), broken,
                                   bible::english())
                     .reference,
                 QStringLiteral("John 3:16 · KJV"));
    }

    void indexOutsideTheSceneDoesNothing_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("-1") << -1;
        // The scene has two layers, so index 2 equals the size and is the first invalid index.
        QTest::newRow("past the end") << 2;
    }
    void indexOutsideTheSceneDoesNothing() {
        QFETCH(int, index);
        std::vector<Layer> layers = sceneWithVerseAt1();
        const std::vector<Layer> before = layers;
        Reader api{QStringLiteral("k")}, openai{QStringLiteral("sk")};
        // Not even a bad reference is reported.
        QVERIFY(!bible::beginLookup(layers, index, QStringLiteral("hola"), "api", api.fn(), "id",
                                    openai.fn()));
        // A valid reference gives an empty plan too. The index is therefore checked before the
        // reference is parsed, a key is read or a layer is written.
        QVERIFY(!bible::beginLookup(layers, index, QStringLiteral("Juan 3:16"), "api", api.fn(),
                                    "id", openai.fn()));
        QVERIFY(sameLayers(layers, before));
        QCOMPARE(api.reads + openai.reads, 0);
    }

    void apiBibleReplyReplacesTheText() {
        std::vector<Layer> layers = sceneWithVerseAt1();
        // The lookup runs first, as in real use, so the reply lands on a layer that already holds
        // the built-in verse. Its empty readers and id do not stop the later reply from being
        // applied.
        QVERIFY(bible::beginLookup(layers, 1, QStringLiteral("Juan 3:16"), "api", {}, {}, {}));
        const QString name = layers[1].name;
        const bible::VerseReply reply = bible::applyApiBible(
            layers, 1, QStringLiteral("Porque de tal manera amó Dios al mundo (1960)"), QString(),
            QStringLiteral("Juan 3:16"),
            bible::apiBibleLabel(true, QStringLiteral("Reina Valera 1960 (RVR60)")));
        QVERIFY(reply.changed);
        QCOMPARE(reply.status, QStringLiteral("Versículo listo: Juan 3:16"));
        QCOMPARE(layers[1].text, QStringLiteral("Porque de tal manera amó Dios al mundo (1960)"));
        // The reference joins the pending reference and the Bible's label, here "Reina Valera
        // 1960" after the abbreviation was cut off. The name set by the lookup is kept.
        QCOMPARE(layers[1].reference, QStringLiteral("Juan 3:16 · Reina Valera 1960"));
        QCOMPARE(layers[1].name, name);
    }

    void apiBibleErrorKeepsTheBuiltInText() {
        std::vector<Layer> layers = sceneWithVerseAt1();
        QVERIFY(bible::beginLookup(layers, 1, QStringLiteral("Juan 3:16"), "api", {}, {}, {}));
        const std::vector<Layer> before = layers;
        const bible::VerseReply reply = bible::applyApiBible(
            layers, 1, QString(),
            QStringLiteral("API.Bible: clave no válida o sin permiso para esa Biblia"),
            QStringLiteral("Juan 3:16"), QStringLiteral("Reina Valera 1960"));
        QVERIFY(!reply.changed);
        // The status is the error plus a note that RV1909 remains, because the built-in verse is
        // still on the layer.
        QCOMPARE(reply.status, QStringLiteral("API.Bible: clave no válida o sin permiso para esa "
                                              "Biblia · se mantiene RV1909"));
        QVERIFY(sameLayers(layers, before));
    }

    void translationReplacesTheText() {
        std::vector<Layer> layers = sceneWithVerseAt1();
        QVERIFY(bible::beginLookup(layers, 1, QStringLiteral("Juan 3:16"), "other:portuguese", {},
                                   {}, {}));
        const bible::VerseReply reply =
            bible::applyTranslation(layers, 1, QStringLiteral("Porque Deus amou o mundo"),
                                    QString(), QStringLiteral("John 3:16"));
        QVERIFY(reply.changed);
        QCOMPARE(reply.status, QStringLiteral("Versículo listo: John 3:16"));
        QCOMPARE(layers[1].text, QStringLiteral("Porque Deus amou o mundo"));
        // A translation has no Bible name to cite, so the reference says that it was made
        // automatically. It uses the English reference passed in, while the name keeps the Spanish
        // one from the lookup.
        QCOMPARE(layers[1].reference, QStringLiteral("John 3:16 · traducción automática"));
        QCOMPARE(layers[1].name, QStringLiteral("Juan 3:16"));

        // The snapshot is taken after the successful reply, so the failure that follows must leave
        // the translated text in place. Its status is the error alone, without the RV1909 note of
        // the API.Bible route.
        const std::vector<Layer> before = layers;
        const QString failed =
            QStringLiteral("No se pudo traducir el versículo (revisa la API key de OpenAI)");
        const bible::VerseReply error =
            bible::applyTranslation(layers, 1, QString(), failed, QStringLiteral("John 3:16"));
        QVERIFY(!error.changed);
        QCOMPARE(error.status, failed);
        QVERIFY(sameLayers(layers, before));
    }

    // The layer was deleted, or replaced by another kind, before the reply.
    void lateRepliesForAGoneLayerChangeNothing_data() {
        QTest::addColumn<bool>("translation");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("change");  // 0 deleted, 1 replaced by text, 2 index -1
        // Two kinds of reply, two outcomes and three ways to lose the layer give 12 rows, each
        // with a readable name built by addRow.
        for (bool translation : {false, true})
            for (bool success : {false, true})
                for (int change : {0, 1, 2})
                    QTest::addRow("%s %s %s", translation ? "translation" : "api.bible",
                                  success ? "success" : "error",
                                  change == 0   ? "deleted"
                                  : change == 1 ? "not a verse"
                                                : "index -1")
                        << translation << success << change;
    }
    void lateRepliesForAGoneLayerChangeNothing() {
        QFETCH(bool, translation);
        QFETCH(bool, success);
        QFETCH(int, change);
        std::vector<Layer> layers = sceneWithVerseAt1();
        int index = 1;
        // One layer is left, so index 1 now equals the size. A reply must check the index against
        // the scene as it is when the reply arrives.
        if (change == 0) layers.pop_back();
        // Only the kind changes; the index stays valid and the old text remains, so the check of
        // the kind alone has to stop the write.
        if (change == 1) layers[1].kind = Layer::Text;
        if (change == 2) index = -1;
        const std::vector<Layer> before = layers;
        const QString text = success ? QStringLiteral("nuevo") : QString();
        const QString error = success ? QString() : QStringLiteral("fallo");
        const bible::VerseReply reply =
            translation ? bible::applyTranslation(layers, index, text, error, "John 3:16")
                        : bible::applyApiBible(layers, index, text, error, "Juan 3:16", "RVR60");
        QVERIFY(!reply.changed);
        // Even an error is dropped silently here, since there is no verse layer left that the
        // message could refer to.
        QVERIFY(reply.status.isEmpty());
        QVERIFY(sameLayers(layers, before));
    }

    void englishInterfaceTranslatesTheTexts() {
        // The switch affects the whole process, so the results are collected first and compared
        // only after Spanish is restored. A failing QCOMPARE can leave the function early, and
        // doing so before the reset would make later tests run in English.
        lumora_i18n::language() = QStringLiteral("en");
        std::vector<Layer> layers{verseLayer()};
        // The reader exists but returns an empty key, so the plan ends at the missing-setup
        // message although a Bible id is given.
        const auto plan = bible::beginLookup(layers, 0, QStringLiteral("Juan 3:16"), "api",
                                             [] { return QString(); }, "id", {});
        const QString label = bible::apiBibleLabel(false, QString());
        const bible::VerseReply reply =
            bible::applyTranslation(layers, 0, "Porque Deus", {}, "John 3:16");
        const QString count = bible::bibleListDone({}, {}).status;
        lumora_i18n::language() = QStringLiteral("es");
        QVERIFY(plan);
        QCOMPARE(plan->status, QStringLiteral("Verse shown from RV1909: set your API.Bible key and "
                                              "Bible in the AI translation and Bible tab."));
        // The service name is the same in both interface languages.
        QCOMPARE(label, QStringLiteral("API.Bible"));
        QCOMPARE(reply.status, QStringLiteral("Verse ready: John 3:16"));
        QCOMPARE(layers[0].reference, QStringLiteral("John 3:16 · automatic translation"));
        QCOMPARE(count, QStringLiteral("Bibles available: 0"));
    }

    // Collects the texts a user could see from every language route, with both keys available, and
    // then searches them for either key.
    void keysNeverReachTheStatusLine() {
        const QString apiKey = QStringLiteral("apibible-SECRET-123");
        const QString openaiKey = QStringLiteral("sk-SECRET-456");
        QStringList statuses;
        for (const QString& language : QStringList{"es", "en", "api", "other:portuguese"}) {
            std::vector<Layer> layers{verseLayer()};
            const auto plan = bible::beginLookup(
                layers, 0, QStringLiteral("Juan 3:16"), language, [&] { return apiKey; },
                QStringLiteral("id"), [&] { return openaiKey; });
            QVERIFY(plan);
            // The layer's fields are collected as well as the status, because a key copied into
            // the verse, its reference or its name would also be shown.
            statuses << plan->status << layers[0].text << layers[0].reference << layers[0].name;
            // Both reply functions run with a success and an error for each language, whatever
            // step the plan asked for, so their status texts are covered in each combination.
            for (const QString& error :
                 {QString(), QStringLiteral("API.Bible: sin respuesta (HTTP 0)")}) {
                statuses
                    << bible::applyApiBible(layers, 0, "x", error, plan->pendingRef, "L").status;
                statuses << bible::applyTranslation(layers, 0, "x", error, plan->pendingRef).status;
            }
        }
        std::vector<Layer> typedKey{verseLayer()};
        try {
            // The key is typed into the reference field by mistake. It is not a valid reference,
            // and the error message must not repeat what was typed.
            bible::beginLookup(typedKey, 0, apiKey, "api", [&] { return apiKey; }, "id", {});
        } catch (const std::runtime_error& e) {
            statuses << QString::fromUtf8(e.what());
        }
        for (const QString& status : std::as_const(statuses)) {
            QVERIFY2(!status.contains(apiKey), qPrintable(status));
            QVERIFY2(!status.contains(openaiKey), qPrintable(status));
        }
    }
};

// The guiless main creates a QCoreApplication without a GUI, so the tests run without a display.
// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_GUILESS_MAIN(TstVerseRules)
#include "tst_verse_rules.moc"
