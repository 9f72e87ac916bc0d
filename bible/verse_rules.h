#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "bible/local.h"
#include "bible/ref.h"
#include "scene/layer.h"

// The decisions of the verse lookup, kept apart from the window: which Bible
// answers, what the verse layer shows, what the status line says and how a
// late network reply lands. The window supplies settings, widget texts and
// key reads as plain values and does the refreshing. GUI thread only.
namespace bible {

// The verse language from the "bible_choice" setting and the translation
// target text: "es", "en", "api" or "other:" + the lower-case target.
QString verseLanguage(const QString& bibleChoice, const QString& translationTarget);

// "en" for the verse language "en", else "es".
QString referenceLanguage(const QString& verseLanguage);

// Verse source chooser entry <-> "bible_choice": 0 "auto", 1 "es", 2 "en",
// 3 "api"; an unknown stored value selects entry 0.
QString choiceForIndex(int index);
int indexForChoice(const QString& choice);

// API.Bible's passage id, "JHN.3.16", "JHN.3.16-JHN.3.18" or "PSA.23"; empty
// when the book is outside the table.
QString passageId(const Ref& ref);

// False for references API.Bible cannot be asked for: book outside the
// table, no chapter, or a range that ends before it starts.
bool askable(const Ref& ref);

// The request path of a passage, relative to the service base. The Bible id
// is percent-encoded as one path segment. Empty when the reference is not
// askable or the id is empty, "." or "..".
QString passagePath(const QString& bibleId, const Ref& ref);

// Source label of an API.Bible text: the Bible chooser's current text up to
// its first " (", or "API.Bible" when the chooser has no current entry.
QString apiBibleLabel(bool hasCurrent, const QString& chooserText);

// Text of the Bible chooser's stored entry: the name, or the id when empty.
QString storedBibleText(const QString& name, const QString& id);

// The key for "Buscar Biblias en español": the typed text trimmed, else the
// stored secret (read only then). Throws "Escribe tu clave de API.Bible"
// when both are empty.
QString listKey(const QString& typed, const std::function<QString()>& stored);

// What the Bible list reply does to the Bible chooser and the status line.
struct BibleListUpdate {
    bool replace = false;                        // clear the chooser and add entries
    QList<std::pair<QString, QString>> entries;  // (id, label) in order
    int current = -1;                            // entry to select; -1 when there is none
    QString status;                              // always set
};
BibleListUpdate bibleListDone(const QList<std::pair<QString, QString>>& bibles,
                              const QString& error);

// The built-in answer for a typed reference.
struct VerseAnswer {
    Ref ref;
    QString language;   // the verse language it was made for
    QString name;       // layer name: the formatted reference
    QString text;       // the built-in passage
    QString reference;  // formatted reference + " · " + Bible id
};

// Throws std::runtime_error with the Spanish text when the reference is not
// recognised, the Bible did not load or the passage does not exist.
VerseAnswer localVerse(const QString& typed, const QString& verseLanguage);
VerseAnswer localVerse(const QString& typed, const QString& verseLanguage, const Local& spanish,
                       const Local& english);

enum class VerseStep {
    Ready,         // nothing more to do
    AskApiBible,   // Api::passage(key, bibleId, ref)
    Translate,     // translateVerse(window, key, text, target)
    MissingSetup,  // API.Bible chosen without key or Bible
    MissingKey,    // another language without an OpenAI key
};

// What follows the built-in answer. The key is for the request header only.
struct VersePlan {
    VerseStep step = VerseStep::Ready;
    QString status;  // for the status line, translated
    Ref ref;
    QString key;      // API.Bible or OpenAI key, when a request follows
    QString bibleId;  // AskApiBible
    QString text;     // Translate: the Spanish passage as written
    QString target;   // Translate: the language
    // The reference the reply writes: Spanish for API.Bible, English for a
    // translation.
    QString pendingRef;
};

// The step after the built-in answer. The key readers are called only when
// that key is needed: each gives the typed key when not empty, else the
// stored secret.
VersePlan planFollowUp(const VerseAnswer& answer, const std::function<QString()>& apiBibleKey,
                       const QString& apiBibleId, const std::function<QString()>& openaiKey);

// The synchronous part of lookupVerse on the scene's layers: nothing at all
// for an index outside them (nullopt); otherwise the built-in answer written
// into name, text and reference, and the plan. Throws as localVerse, with the
// layer unchanged.
std::optional<VersePlan> beginLookup(std::vector<Layer>& layers, int index, const QString& typed,
                                     const QString& verseLanguage,
                                     const std::function<QString()>& apiBibleKey,
                                     const QString& apiBibleId,
                                     const std::function<QString()>& openaiKey);

// What a late reply did. Dropped replies (layer gone or no longer a verse)
// change nothing and say nothing.
struct VerseReply {
    bool changed = false;  // text and reference rewritten: rebuild the properties form
    QString status;        // empty: show nothing
};

// Completion of Api::passage for the layer at index, whose Spanish formatted
// reference was pendingRef; label from apiBibleLabel at arrival.
VerseReply applyApiBible(std::vector<Layer>& layers, int index, const QString& passage,
                         const QString& error, const QString& pendingRef, const QString& label);

// Completion of translateVerse; pendingRef is the English formatted reference.
VerseReply applyTranslation(std::vector<Layer>& layers, int index, const QString& translation,
                            const QString& error, const QString& pendingRef);

}  // namespace bible
