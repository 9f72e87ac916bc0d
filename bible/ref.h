#pragma once

#include <QString>

namespace bible {

// A Bible reference as the operator typed it: book index into books(),
// chapter, and a verse range. Plain value, any thread.
struct Ref {
    int book = -1;     // 0..65; -1 when the text is not a reference
    int chapter = 0;   // 1-based; 0 when absent or too large
    int verse = 0;     // first verse, 1-based; 0 = the whole chapter
    int verseEnd = 0;  // last verse; equals verse when no range was typed
};

// Folds text for matching: accents removed (NFD, non-spacing marks dropped),
// lower case, white space trimmed and collapsed to single spaces.
QString plain(QString text);

// Reads "Juan 3:16", "1 Co 13", "ii reyes 5", "jn 3.16-18" and the like.
// Never throws; text that is not a reference gives book -1.
Ref parse(const QString& text);

// "Juan 3:16-18" / "John 3:16-18". lang "es" selects the Spanish names,
// anything else the English ones; a book outside the table gives a null string.
QString formatRef(const Ref& ref, const QString& lang);

}  // namespace bible
