/*
 * Unpacks a compressed JSON Bible into nested arrays and answers references with verse text from
 * them. The constructor keeps what readObject returns only when the number of books is right.
 * Otherwise it empties the array, so a later passage call gives an empty string instead of reading
 * a partial Bible. passage turns the 1-based chapter and verse of a Ref into 0-based array
 * positions. The two shared instances are function statics, built when first asked for.
 */
#include "bible/local.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <new>

#include "bible/books.h"

namespace bible {

namespace {

// qCompress writes the uncompressed size in front of the zlib stream; a
// damaged header must not make qUncompress reserve gigabytes.
constexpr quint32 maxUncompressedBytes = 64u << 20;

QJsonObject readObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray packed = file.readAll();
    if (packed.size() < 4) return {};
    const auto* head = reinterpret_cast<const uchar*>(packed.constData());
    // The size is stored high byte first: 00 10 00 00 means 1048576 bytes, well under the limit of
    // 67108864.
    const quint32 size =
        quint32(head[0]) << 24 | quint32(head[1]) << 16 | quint32(head[2]) << 8 | quint32(head[3]);
    if (size == 0 || size > maxUncompressedBytes) return {};
    const QByteArray json = qUncompress(packed);
    if (json.isEmpty()) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) return {};
    return doc.object();
}

}  // namespace

Local::Local(const QString& path) {
    try {
        const QJsonObject root = readObject(path);
        id = root.value(QLatin1String("id")).toString();
        books = root.value(QLatin1String("books")).toArray();
        // Ref::book is used directly as an index here, so an array of another length is dropped
        // whole.
        ok = books.size() == bookCount;
        if (!ok) books = QJsonArray();
    } catch (const std::bad_alloc&) {
        books = QJsonArray();
        ok = false;
    }
}

QString Local::passage(const Ref& ref) const {
    if (ref.chapter < 1 || ref.book < 0 || ref.book >= bookCount || ref.book >= books.size())
        return {};
    const QJsonArray chapters = books.at(ref.book).toArray();
    if (ref.chapter > chapters.size()) return {};
    const QJsonArray verses = chapters.at(ref.chapter - 1).toArray();
    const qsizetype n = verses.size();

    qsizetype first = 1;
    qsizetype last = n;
    if (ref.verse <= 0) {
        if (n == 0) return {};
    } else {
        if (ref.verse > n) return {};
        // A range past the chapter's end is cut: 16-99 in a chapter of 36 verses gives 16 to 36. A
        // reversed range such as 18-16 ends before it starts and gives nothing.
        last = std::min<qsizetype>(ref.verseEnd, n);
        if (ref.verse > last) return {};
        first = ref.verse;
    }

    // A chapter that holds a single verse also takes this path and comes back without a number.
    if (first == last) return verses.at(first - 1).toString();
    QStringList items;
    items.reserve(last - first + 1);
    for (qsizetype v = first; v <= last; ++v) {
        const QString text = verses.at(v - 1).toString();
        // A verse this translation lacks still shows its number, so the
        // numbering of the range stays readable.
        items << (text.isEmpty() ? QString::number(v)
                                 : QString::number(v) + QLatin1Char(' ') + text);
    }
    return items.join(QLatin1Char(' '));
}

Local& english() {
    static Local bible(QStringLiteral(":/bible-en-kjv.qz"));
    return bible;
}

Local& spanish() {
    static Local bible(QStringLiteral(":/bible-es-rv1909.qz"));
    return bible;
}

}  // namespace bible
