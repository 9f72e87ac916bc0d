/*
 * Decides which text a verse layer shows and what should follow, without doing any network work
 * itself. beginLookup takes the text from a built-in Bible through localVerse, writes it into the
 * layer and lets planFollowUp say whether API.Bible or a translation is to be asked. The caller
 * carries out that plan and returns the result to applyApiBible or applyTranslation, which
 * overwrite the layer only on success. The language string links the steps: "es", "en", "api", or
 * "other:" followed by a target language. The remaining functions build request paths and serve
 * the Bible chooser.
 */
#include "bible/verse_rules.h"

#include <QUrl>
#include <stdexcept>

#include "app/i18n.h"
#include "bible/books.h"

namespace bible {

namespace {

const QString separator = QStringLiteral(" \u00b7 ");

// Gives null for an index out of range or a layer of another kind, since the layers may have
// changed while a request was running.
Layer* verseAt(std::vector<Layer>& layers, int index) {
    if (index < 0 || index >= int(layers.size())) return nullptr;
    Layer& layer = layers[size_t(index)];
    return layer.kind == Layer::Verse ? &layer : nullptr;
}

}  // namespace

// A fixed choice wins over the translation target. Any other choice, "auto" included, follows the
// target: "Español" gives "es", "English" gives "en" and "French" gives "other:french".
QString verseLanguage(const QString& bibleChoice, const QString& translationTarget) {
    for (const char* fixed : {"es", "en", "api"})
        if (bibleChoice == QLatin1String(fixed)) return bibleChoice;
    const QString target = translationTarget.trimmed().toLower();
    if (target.startsWith(QLatin1String("spanish")) || target.startsWith(QLatin1String("espa")))
        return QStringLiteral("es");
    if (target.startsWith(QLatin1String("english")) || target.startsWith(QLatin1String("ingl")))
        return QStringLiteral("en");
    return QStringLiteral("other:") + target;
}

// Only "en" uses the English Bible and book names. "api" and the "other:" languages start from the
// Spanish text.
QString referenceLanguage(const QString& verseLanguage) {
    return verseLanguage == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("es");
}

// Must stay the inverse of indexForChoice and match the order in which the combo box entries are
// added.
QString choiceForIndex(int index) {
    switch (index) {
        case 1:
            return QStringLiteral("es");
        case 2:
            return QStringLiteral("en");
        case 3:
            return QStringLiteral("api");
        default:
            return QStringLiteral("auto");
    }
}

int indexForChoice(const QString& choice) {
    if (choice == QLatin1String("es")) return 1;
    if (choice == QLatin1String("en")) return 2;
    if (choice == QLatin1String("api")) return 3;
    return 0;
}

// With book code C, chapter 3 alone gives "C.3", verse 16 gives "C.3.16", and verses 16 to 18 give
// "C.3.16-C.3.18".
QString passageId(const Ref& ref) {
    if (ref.book < 0 || ref.book >= bookCount) return {};
    const QString code = QString::fromUtf8(books()[size_t(ref.book)].code);
    QString id = code + QLatin1Char('.') + QString::number(ref.chapter);
    if (ref.verse > 0) id += QLatin1Char('.') + QString::number(ref.verse);
    if (ref.verseEnd > ref.verse)
        id += QLatin1Char('-') + code + QLatin1Char('.') + QString::number(ref.chapter) +
              QLatin1Char('.') + QString::number(ref.verseEnd);
    return id;
}

// Refuses a missing chapter and a reversed range such as 18-16. A verse of 0 passes, as it asks
// for the whole chapter.
bool askable(const Ref& ref) {
    return ref.book >= 0 && ref.book < bookCount && ref.chapter >= 1 &&
           !(ref.verse >= 1 && ref.verseEnd < ref.verse);
}

QString passagePath(const QString& bibleId, const Ref& ref) {
    // The id comes from the service or the settings; it must stay one path
    // segment. QUrl turns "%2E" back into ".", so dot segments are refused.
    if (!askable(ref) || bibleId.isEmpty() || bibleId == QLatin1String(".") ||
        bibleId == QLatin1String(".."))
        return {};
    // Encoding turns a slash or question mark in the id into data: "a/b" becomes "a%2Fb". Dots are
    // not encoded, hence the separate test above.
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(bibleId));
    // Verse numbers are requested for a range only, so a single verse comes back as bare text, as
    // it does from Local::passage.
    const QString numbers =
        ref.verseEnd > ref.verse ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("bibles/") + id + QStringLiteral("/passages/") + passageId(ref) +
           QStringLiteral(
               "?content-type=text&include-notes=false&include-titles=false"
               "&include-chapter-numbers=false&include-verse-numbers=") +
           numbers + QStringLiteral("&include-verse-spans=false");
}

QString apiBibleLabel(bool hasCurrent, const QString& chooserText) {
    if (!hasCurrent) return T("API.Bible");
    // Drops the abbreviation that follows the name in a chooser entry: "Name (ABC)" becomes
    // "Name".
    const int cut = chooserText.indexOf(QLatin1String(" ("));
    return cut < 0 ? chooserText : chooserText.left(cut);
}

QString storedBibleText(const QString& name, const QString& id) {
    return name.isEmpty() ? id : name;
}

// A field holding only white space counts as empty, and the stored key is then used.
QString listKey(const QString& typed, const std::function<QString()>& stored) {
    QString key = typed.trimmed();
    if (key.isEmpty() && stored) key = stored();
    if (key.isEmpty()) throw std::runtime_error("Escribe tu clave de API.Bible");
    return key;
}

// Prepares the chooser's new content. An error fills in only the status, and the entries already
// shown stay.
BibleListUpdate bibleListDone(const QList<std::pair<QString, QString>>& bibles,
                              const QString& error) {
    BibleListUpdate update;
    if (!error.isEmpty()) {
        update.status = error;
        return update;
    }
    update.replace = true;
    update.entries = bibles;
    // The first entry is preselected unless a label contains "1960"; the first such label wins, so
    // a match at position 2 gives current 2.
    if (!bibles.isEmpty()) update.current = 0;
    for (int i = 0; i < bibles.size(); ++i) {
        if (bibles[i].second.contains(QLatin1String("1960"))) {
            update.current = i;
            break;
        }
    }
    update.status = T("Biblias disponibles: ") + QString::number(bibles.size());
    return update;
}

VerseAnswer localVerse(const QString& typed, const QString& verseLanguage) {
    // Both Bibles are arguments, so the first lookup loads both, whichever language it needs.
    return localVerse(typed, verseLanguage, spanish(), english());
}

VerseAnswer localVerse(const QString& typed, const QString& verseLanguage, const Local& spanish,
                       const Local& english) {
    VerseAnswer answer;
    answer.ref = parse(typed);
    // parse can recognise the book and still give chapter 0 for a number that is too large, so
    // both are tested.
    if (answer.ref.book < 0 || answer.ref.chapter < 1)
        throw std::runtime_error("Cita no reconocida. Ejemplo: Juan 3:16 o Salmos 23");
    // The requested language is kept even when the text comes from the Spanish Bible, because
    // planFollowUp chooses the next step from it.
    answer.language = verseLanguage;
    const QString refLang = referenceLanguage(verseLanguage);
    const Local& bible = refLang == QLatin1String("en") ? english : spanish;
    if (!bible.ok) throw std::runtime_error("Biblia incluida no disponible");
    answer.text = bible.passage(answer.ref);
    // A citation outside the Bible and a single verse with no text both give an empty string, and
    // both end here.
    if (answer.text.isEmpty()) throw std::runtime_error("Esa cita no existe en la Biblia");
    answer.name = formatRef(answer.ref, refLang);
    answer.reference = answer.name + separator + bible.id;
    return answer;
}

// Chooses the step after the local answer. Each key function is called only in the branch that
// needs it, and a missing key or Bible id leaves the built-in verse in place with a hint as
// status.
VersePlan planFollowUp(const VerseAnswer& answer, const std::function<QString()>& apiBibleKey,
                       const QString& apiBibleId, const std::function<QString()>& openaiKey) {
    VersePlan plan;
    plan.ref = answer.ref;
    if (answer.language == QLatin1String("api")) {
        const QString key = apiBibleKey ? apiBibleKey() : QString();
        if (key.isEmpty() || apiBibleId.isEmpty()) {
            plan.step = VerseStep::MissingSetup;
            plan.status =
                T("Versículo mostrado con RV1909: configura la clave y la Biblia de API.Bible en "
                  "la pestaña Traducción IA y Biblia.");
            return plan;
        }
        plan.step = VerseStep::AskApiBible;
        plan.status = T("Consultando API.Bible...");
        plan.key = key;
        plan.bibleId = apiBibleId;
        // The reference shown after the reply uses Spanish book names here, while the translation
        // branch uses English ones.
        plan.pendingRef = formatRef(answer.ref, QStringLiteral("es"));
        return plan;
    }
    if (answer.language.startsWith(QLatin1String("other:"))) {
        const QString key = openaiKey ? openaiKey() : QString();
        if (key.isEmpty()) {
            plan.step = VerseStep::MissingKey;
            plan.status =
                T("Versículo en español; para traducirlo a otro idioma añade la API key de "
                  "OpenAI.");
            return plan;
        }
        plan.step = VerseStep::Translate;
        plan.status = T("Traduciendo versículo...");
        plan.key = key;
        plan.text = answer.text;
        // Skips the six characters of "other:", so "other:french" gives "french".
        plan.target = answer.language.mid(6);
        plan.pendingRef = formatRef(answer.ref, QStringLiteral("en"));
        return plan;
    }
    plan.status = T("Versículo listo: ") + answer.name;
    return plan;
}

std::optional<VersePlan> beginLookup(std::vector<Layer>& layers, int index, const QString& typed,
                                     const QString& verseLanguage,
                                     const std::function<QString()>& apiBibleKey,
                                     const QString& apiBibleId,
                                     const std::function<QString()>& openaiKey) {
    if (index < 0 || index >= int(layers.size())) return std::nullopt;
    // localVerse throws on a bad citation, so it must run before the first write; the layer then
    // keeps its old text, reference and name together.
    const VerseAnswer answer = localVerse(typed, verseLanguage);
    Layer& layer = layers[size_t(index)];
    layer.reference = answer.reference;
    layer.text = answer.text;
    layer.name = answer.name;
    return planFollowUp(answer, apiBibleKey, apiBibleId, openaiKey);
}

// Puts the API.Bible text into the layer. On an error the built-in verse stays, and the status
// says so. The layer's name is left as beginLookup set it.
VerseReply applyApiBible(std::vector<Layer>& layers, int index, const QString& passage,
                         const QString& error, const QString& pendingRef, const QString& label) {
    VerseReply reply;
    Layer* layer = verseAt(layers, index);
    if (!layer) return reply;
    if (!error.isEmpty()) {
        reply.status = error + separator + T("se mantiene RV1909");
        return reply;
    }
    layer->text = passage;
    layer->reference = pendingRef + separator + label;
    reply.changed = true;
    reply.status = T("Versículo listo: ") + pendingRef;
    return reply;
}

// Works like applyApiBible for a translation: an error changes only the status, and success marks
// the reference as an automatic translation.
VerseReply applyTranslation(std::vector<Layer>& layers, int index, const QString& translation,
                            const QString& error, const QString& pendingRef) {
    VerseReply reply;
    Layer* layer = verseAt(layers, index);
    if (!layer) return reply;
    if (!error.isEmpty()) {
        reply.status = error;
        return reply;
    }
    layer->text = translation;
    layer->reference = pendingRef + separator + T("traducción automática");
    reply.changed = true;
    reply.status = T("Versículo listo: ") + pendingRef;
    return reply;
}

}  // namespace bible
