/*
 * Turns typed citations into Ref values and Ref values back into display text. parse folds its
 * input with plain, rewrites a leading roman numeral, splits the text with one regular expression
 * and hands the name part to findBook. The book names are folded by the same plain, so matching
 * needs no further case or accent handling. The lookup table and the pattern are built on first
 * use and then shared.
 */
#include "bible/ref.h"

#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <climits>
#include <utility>
#include <vector>

#include "bible/books.h"

namespace bible {

namespace {

// Every spelling that names each book: its aliases and both names folded.
// Built once; read-only afterwards.
const std::vector<QStringList>& candidates() {
    static const std::vector<QStringList> table = [] {
        std::vector<QStringList> rows;
        rows.reserve(books().size());
        for (const Book& b : books()) {
            QStringList names = QString::fromUtf8(b.aliases).split(QLatin1Char('|'));
            names << plain(QString::fromUtf8(b.spanish)) << plain(QString::fromUtf8(b.english));
            rows.push_back(names);
        }
        return rows;
    }();
    return table;
}

// Finds the row of a folded name. An exact match wins at once, even after an earlier row matched
// as a prefix. Among prefix matches the longest candidate wins: one of 6 letters beats one of 4,
// and on equal length the earlier row stays. Returns -1 when nothing fits.
int findBook(const QString& name) {
    if (name.isEmpty()) return -1;
    const auto& rows = candidates();
    int best = -1;
    qsizetype bestLength = 0;
    for (int row = 0; row < int(rows.size()); ++row) {
        for (const QString& candidate : rows[row]) {
            if (candidate == name) return row;
            // A single letter is too ambiguous to stand for a book.
            if (name.size() >= 2 && candidate.startsWith(name) && candidate.size() > bestLength) {
                best = row;
                bestLength = candidate.size();
            }
        }
    }
    return best;
}

// A verse number past the int range can only lie beyond the chapter's end, so
// it saturates instead of turning into 0 (which would mean the whole chapter).
int verseNumber(const QString& digits) {
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : INT_MAX;
}

}  // namespace

QString plain(QString text) {
    // Decomposition splits an accented letter into its base and a separate mark, which the loop
    // drops: "Éxodo" ends as "exodo".
    text = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(text.size());
    for (const QChar c : std::as_const(text)) {
        if (c.category() != QChar::Mark_NonSpacing) out.append(c);
    }
    return out.toLower().simplified();
}

Ref parse(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d?\\s*[a-z ]+?)\\s*(\\d+)(?:\\s*[:.,]\\s*(\\d+)(?:\\s*[-\u2013]\\s*(\\d+))?)?\\s*$"));
    static const std::array<std::pair<QLatin1String, QLatin1String>, 3> romans{{
        {QLatin1String("iii "), QLatin1String("3 ")},
        {QLatin1String("ii "), QLatin1String("2 ")},
        {QLatin1String("i "), QLatin1String("1 ")},
    }};

    QString s = plain(text);
    // Each numeral includes its trailing space, so "ii reyes 5" becomes "2 reyes 5" while a name
    // that merely begins with "i" is left alone.
    for (const auto& [roman, digit] : romans) {
        if (s.startsWith(roman)) {
            s.replace(0, roman.size(), digit);
            break;
        }
    }

    Ref ref;
    // "jn 3.16-18" is captured as "jn", 3, 16 and 18; "1 co 13" as "1 co" and 13, with no verse.
    const QRegularExpressionMatch m = pattern.match(s);
    if (!m.hasMatch()) return ref;
    ref.book = findBook(m.captured(1).simplified());
    if (ref.book < 0) return ref;

    bool ok = false;
    // A chapter too large for int leaves the book set and the chapter 0, so callers must check
    // both fields.
    ref.chapter = m.captured(2).toInt(&ok);
    if (!ok) ref.chapter = 0;
    if (m.hasCaptured(3)) {
        ref.verse = verseNumber(m.captured(3));
        ref.verseEnd = m.hasCaptured(4) ? verseNumber(m.captured(4)) : ref.verse;
    }
    return ref;
}

QString formatRef(const Ref& ref, const QString& lang) {
    if (ref.book < 0 || ref.book >= bookCount) return {};
    const Book& b = books()[ref.book];
    QString out = QString::fromUtf8(lang == QLatin1String("es") ? b.spanish : b.english);
    out += QLatin1Char(' ') + QString::number(ref.chapter);
    if (ref.verse > 0) {
        out += QLatin1Char(':') + QString::number(ref.verse);
        if (ref.verseEnd > ref.verse) out += QLatin1Char('-') + QString::number(ref.verseEnd);
    }
    return out;
}

}  // namespace bible
