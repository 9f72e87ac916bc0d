/*
 * Drives bible::Api over TLS against a server run by the test itself, then compares the target and
 * key header the server received, and the text, list or error handed to the callback, with fixed
 * expectations. initTestCase starts the key watch and the server and stores the server's address
 * in the settings, from which a newly built client takes it; init empties the request record and
 * resets the answer before each test. Replies land in TextCalls or ListCalls, and settled() runs
 * the event loop until they arrive. The slots run in the order of their declaration, and the key
 * search has to come last.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>
#include <memory>

#include "app/i18n.h"
#include "app/log.h"
#include "bible/api.h"
#include "bible/key_watch.h"
#include "bible/ref.h"
#include "bible/service_url.h"
#include "bible/tls_stand_in.h"

using Bibles = QList<std::pair<QString, QString>>;

namespace {

// Lets a test write a reply body inline as braced members; the compact form adds no white space
// between them.
QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Shapes a passage reply as the client reads it, with the text under data.content. The id stays
// JHN.3.16 even where a test asks for another passage, since the text is expected to come from
// content alone.
QByteArray content(const QString& text) {
    return json({{"data", QJsonObject{{"id", "JHN.3.16"}, {"content", text}}}});
}

// The parameters stand in the exact order the client must send them, because the tests compare
// whole targets. Only include-verse-numbers varies: true for a range, false for one verse or a
// whole chapter.
const QString passageQuery(bool numbers) {
    return QStringLiteral(
               "?content-type=text&include-notes=false&include-titles=false"
               "&include-chapter-numbers=false&include-verse-numbers=") +
           (numbers ? "true" : "false") + "&include-verse-spans=false";
}

}  // namespace

// The API.Bible client against a local TLS stand-in of the service: what goes
// on the wire, how replies and failures come back, and that keys stay hidden.
class TstApi : public QObject {
    Q_OBJECT

    std::unique_ptr<TlsStandIn> service;
    // Lives across the whole run, from start() in initTestCase to stop() in cleanupTestCase, so
    // that the last test can search what the earlier ones produced.
    KeyWatch watch;

    // Callback recorders: every callback must run exactly once.
    struct TextCalls {
        // A number and not a flag, so that a second call shows as 2 and makes settled() fail.
        int count = 0;
        QString text, error;
        // The lambda holds this, so the recorder must stay alive and in its place for as long as
        // the client may still call back.
        std::function<void(QString, QString)> fn() {
            return [this](QString t, QString e) {
                ++count;
                text = t;
                error = e;
            };
        }
    };
    // The same bookkeeping for bibles(), whose callback hands over pairs of Bible id and display
    // name.
    struct ListCalls {
        int count = 0;
        Bibles list;
        QString error;
        std::function<void(Bibles, QString)> fn() {
            return [this](Bibles l, QString e) {
                ++count;
                list = l;
                error = e;
            };
        }
    };

    // Each key a test sends passes through here first, so the watch knows it before the client
    // does. A key given straight to the client would be left out of the final search.
    QString key(const QString& k) { return watch.key(k); }

    void answerAll(int status, const QByteArray& body) { service->answerAll(status, body); }

    // Waits for the one callback, then a little longer for a second one.
    template <typename Calls>
    bool settled(Calls& calls, int timeoutMs = 10000) {
        // qWaitFor processes events while it polls, which the client's network code and the server
        // in this process both depend on. It returns as soon as count is above zero.
        if (!QTest::qWaitFor([&] { return calls.count > 0; }, timeoutMs)) return false;
        QTest::qWait(50);
        // Done before the count is judged, so the error text of a doubled callback is searched for
        // keys as well.
        watch.error(calls.error);
        return calls.count == 1;
    }

    // Gives a braced list its type inside QCOMPARE. The parentheses of the call are needed, as the
    // commas of a bare braced list would split the macro's arguments.
    static Bibles bibleList(std::initializer_list<std::pair<QString, QString>> items) {
        return Bibles(items);
    }

private Q_SLOTS:
    void initTestCase() {
        // The expected error texts are Spanish. errorsFollowTheInterfaceLanguage changes this
        // shared setting and has to put it back.
        lumora_i18n::language() = QStringLiteral("es");
        // Started before the server and the first client, so that what they log already falls in
        // the watched period.
        watch.start();
        service = std::make_unique<TlsStandIn>();
        QVERIFY2(service->ok, qPrintable(service->error));
        // Makes the clients of this process accept the server's certificate;
        // untrustedCertificateIsRefused starts a second server and leaves this step out.
        service->trust();
        // Must be stored before a test builds a client, because the client takes its address from
        // the settings when it is constructed.
        QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
            .setValue(bible::apiBibleBaseKey, service->base());
    }

    // Qt Test calls this before each test and again for each data row, so requests[0] and the size
    // checks concern the current row alone. The empty object with status 200 is the answer until a
    // test sets another.
    void init() {
        service->requests.clear();
        answerAll(200, json({}));
    }

    // An accepted address ends in a slash, added if need be. One that is not https, or that
    // carries user information or a query, is dropped as a whole in favour of the real service;
    // the offending part is not just cut off.
    void baseAddressIsASetting_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        // An invalid QVariant stands for a setting that is not there, which an empty string could
        // not express.
        QTest::newRow("absent: the real service")
            << QVariant() << QStringLiteral("https://api.scripture.api.bible/v1/");
        QTest::newRow("slash added") << QVariant(QStringLiteral("https://bibles.example.org/v1"))
                                     << QStringLiteral("https://bibles.example.org/v1/");
        // The loopback address gets no exception from the https rule.
        QTest::newRow("plain http refused")
            << QVariant(QStringLiteral("http://127.0.0.1:8080/v1/"))
            << QStringLiteral("https://api.scripture.api.bible/v1/");
        QTest::newRow("user information refused")
            << QVariant(QStringLiteral("https://me:pw@bibles.example.org/v1/"))
            << QStringLiteral("https://api.scripture.api.bible/v1/");
        QTest::newRow("query refused")
            << QVariant(QStringLiteral("https://bibles.example.org/v1/?x=1"))
            << QStringLiteral("https://api.scripture.api.bible/v1/");
    }
    void baseAddressIsASetting() {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"));
        const QVariant saved = settings.value(bible::apiBibleBaseKey);
        if (stored.isValid())
            settings.setValue(bible::apiBibleBaseKey, stored);
        else
            settings.remove(bible::apiBibleBaseKey);
        // Built while the row's value is stored, but asked for its address after the old value is
        // back, so the address must have been read in the constructor.
        const bible::Api api;
        settings.setValue(bible::apiBibleBaseKey, saved);
        QCOMPARE(api.baseUrl().toString(), expected);
    }

    // The label joins two fields of each entry: name "Reina Valera 1909" and abbreviation "RV1909"
    // give "Reina Valera 1909 (RV1909)". The pairs must follow the order of the reply.
    void bibleListSendsTheKeyAndKeepsTheOrder() {
        answerAll(200, json({{"data", QJsonArray{QJsonObject{{"id", "592420522e16049f-01"},
                                                             {"name", "Reina Valera 1909"},
                                                             {"abbreviation", "RV1909"}},
                                                 QJsonObject{{"id", "b32b9d1b64b4ef29-01"},
                                                             {"name", "Reina Valera 1960"},
                                                             {"abbreviation", "RVR60"}}}}}));
        bible::Api api;
        ListCalls calls;
        // The ñ takes two bytes in UTF-8, so the header comparison below also fixes the encoding
        // of the key.
        const QString k = key(QStringLiteral("clave-ñ-0123456789"));
        api.bibles(k, QStringLiteral("spa"), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(calls.error, QString());
        QCOMPARE(calls.list, bibleList({{"592420522e16049f-01", "Reina Valera 1909 (RV1909)"},
                                        {"b32b9d1b64b4ef29-01", "Reina Valera 1960 (RVR60)"}}));
        QCOMPARE(service->requests.size(), 1);
        const StandInRequest& request = service->requests[0];
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, QByteArray("/v1/bibles?language=spa"));
        QCOMPARE(request.header("api-key"), k.toUtf8());
        // The key travels in the header and not in the address, which is far more likely to end up
        // in logs.
        QVERIFY(!request.target.contains(k.toUtf8()));
    }

    // The & and = are percent-encoded, so "spa&x=1" arrives as the single value spa%26x%3D1 and
    // adds no second parameter.
    void languageStaysInsideItsQueryValue() {
        bible::Api api;
        ListCalls calls;
        api.bibles(key(QStringLiteral("k-lang")), QStringLiteral("spa&x=1"), calls.fn());
        QVERIFY(settled(calls));
        // value(0) gives a default-built request if none arrived, so the comparison fails instead
        // of reading past the end of the list.
        QCOMPARE(service->requests.value(0).target, QByteArray("/v1/bibles?language=spa%26x%3D1"));
    }

    // A reply with status 200 but no usable array counts as an empty list and not as an error.
    // Passages treat such bodies differently, see passageWithoutTextIsReported.
    void listWithoutDataIsEmpty_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no data member") << json({{"meta", QJsonObject{}}});
        QTest::newRow("data not an array") << json({{"data", "none"}});
        QTest::newRow("not json") << QByteArray("<html>ok</html>");
    }
    void listWithoutDataIsEmpty() {
        QFETCH(QByteArray, body);
        answerAll(200, body);
        bible::Api api;
        ListCalls calls;
        api.bibles(key(QStringLiteral("k-empty-list")), QStringLiteral("spa"), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(calls.error, QString());
        QVERIFY(calls.list.isEmpty());
    }

    // Each row leads from typed Spanish text through bible::parse to the path. "Juan 3:16-18"
    // becomes JHN.3.16-JHN.3.18, with book and chapter repeated at both ends, while "Salmos 23"
    // becomes PSA.23 with no verse part.
    void passageAsksForTheRightPassage_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");
        QTest::newRow("one verse")
            << "Juan 3:16"
            << "/v1/bibles/b32b9d1b64b4ef29-01/passages/JHN.3.16" + passageQuery(false);
        QTest::newRow("range") << "Juan 3:16-18"
                               << "/v1/bibles/b32b9d1b64b4ef29-01/passages/JHN.3.16-JHN.3.18" +
                                      passageQuery(true);
        QTest::newRow("chapter") << "Salmos 23"
                                 << "/v1/bibles/b32b9d1b64b4ef29-01/passages/PSA.23" +
                                        passageQuery(false);
        // The leading 1 belongs to the book, so "1 Co" gives the code 1CO and is not taken for a
        // chapter or verse.
        QTest::newRow("numbered book") << "1 Co 13:4-7"
                                       << "/v1/bibles/b32b9d1b64b4ef29-01/passages/"
                                          "1CO.13.4-1CO.13.7" +
                                              passageQuery(true);
    }
    void passageAsksForTheRightPassage() {
        QFETCH(QString, typed);
        QFETCH(QString, path);
        answerAll(200, content(QStringLiteral("Porque de tal manera amó Dios al mundo")));
        bible::Api api;
        TextCalls calls;
        // The typed text makes the key differ from row to row, so a header left over from another
        // row would not match.
        const QString k = key(QStringLiteral("k-passage-") + typed);
        api.passage(k, QStringLiteral("b32b9d1b64b4ef29-01"), bible::parse(typed), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(calls.error, QString());
        QCOMPARE(calls.text, QStringLiteral("Porque de tal manera amó Dios al mundo"));
        QCOMPARE(service->requests.size(), 1);
        QCOMPARE(QString::fromUtf8(service->requests[0].target), path);
        QCOMPARE(service->requests[0].header("api-key"), k.toUtf8());
    }

    // Runs of blanks, tabs and line breaks shrink to one space and both ends are trimmed, while
    // the bracketed verse numbers in the reply are kept.
    void passageWhiteSpaceIsCollapsed() {
        answerAll(200, content(QStringLiteral("\n   [16] Porque de tal\tmanera\n\n [17] Porque "
                                              "no envió Dios  \n")));
        bible::Api api;
        TextCalls calls;
        api.passage(key(QStringLiteral("k-ws")), QStringLiteral("b32b9d1b64b4ef29-01"),
                    bible::parse(QStringLiteral("Juan 3:16-17")), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(calls.text, QStringLiteral("[16] Porque de tal manera [17] Porque no envió Dios"));
    }

    // Content that is blank once collapsed is handled like a missing member or an unreadable body:
    // the status is 200, yet the caller gets an error text and not a silent empty passage.
    void passageWithoutTextIsReported_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("white space only") << content(QStringLiteral(" \n\t "));
        QTest::newRow("empty content") << content(QString());
        QTest::newRow("no content") << json({{"data", QJsonObject{{"id", "JHN.3.16"}}}});
        QTest::newRow("no data") << json({{"error", "x"}});
        QTest::newRow("not json") << QByteArray("plain text");
    }
    void passageWithoutTextIsReported() {
        QFETCH(QByteArray, body);
        answerAll(200, body);
        bible::Api api;
        TextCalls calls;
        api.passage(key(QStringLiteral("k-notext")), QStringLiteral("b32b9d1b64b4ef29-01"),
                    bible::parse(QStringLiteral("Juan 3:16")), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(calls.text, QString());
        QCOMPARE(calls.error, QStringLiteral("API.Bible no devolvió texto para esa cita"));
    }

    // 401 and 403 share one text about the key, whichever call met them; the other statuses are
    // reported by number. The list column chooses between bibles() and passage().
    void failuresGiveTheirTexts_data() {
        QTest::addColumn<bool>("list");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString wrongKey =
            QStringLiteral("API.Bible: clave no válida o sin permiso para esa Biblia");
        QTest::newRow("list 401") << true << 401 << wrongKey;
        QTest::newRow("list 403") << true << 403 << wrongKey;
        QTest::newRow("passage 401") << false << 401 << wrongKey;
        QTest::newRow("passage 403") << false << 403 << wrongKey;
        QTest::newRow("list 500") << true << 500
                                  << QStringLiteral("API.Bible: sin respuesta (HTTP 500)");
        QTest::newRow("passage 404")
            << false << 404 << QStringLiteral("API.Bible: sin respuesta (HTTP 404)");
        QTest::newRow("passage 429")
            << false << 429 << QStringLiteral("API.Bible: sin respuesta (HTTP 429)");
    }
    void failuresGiveTheirTexts() {
        QFETCH(bool, list);
        QFETCH(int, status);
        QFETCH(QString, error);
        // A failing reply that still carries data must not be used.
        answerAll(status,
                  json({{"data", QJsonArray{QJsonObject{{"id", "x"}}}}, {"statusCode", status}}));
        bible::Api api;
        const QString k = key(QStringLiteral("wrong-key-%1").arg(status));
        if (list) {
            ListCalls calls;
            api.bibles(k, QStringLiteral("spa"), calls.fn());
            QVERIFY(settled(calls));
            QCOMPARE(calls.error, error);
            QVERIFY(calls.list.isEmpty());
        } else {
            TextCalls calls;
            api.passage(k, QStringLiteral("b32b9d1b64b4ef29-01"),
                        bible::parse(QStringLiteral("Juan 3:16")), calls.fn());
            QVERIFY(settled(calls));
            QCOMPARE(calls.error, error);
            QCOMPARE(calls.text, QString());
        }
        // The key did reach the server, so the error came from its reply and not from a check in
        // the client, unlike in keyWithLineBreaksIsNeverSent.
        QCOMPARE(service->requests.value(0).header("api-key"), k.toUtf8());
    }

    void errorsFollowTheInterfaceLanguage() {
        answerAll(401, json({}));
        lumora_i18n::language() = QStringLiteral("en");
        bible::Api api;
        TextCalls calls;
        api.passage(key(QStringLiteral("k-en")), QStringLiteral("b32b9d1b64b4ef29-01"),
                    bible::parse(QStringLiteral("Juan 3:16")), calls.fn());
        // Kept in a variable so that the language is Spanish again before QVERIFY can leave the
        // function; otherwise a failure here would spoil the expected texts of the tests that
        // follow.
        const bool done = settled(calls);
        lumora_i18n::language() = QStringLiteral("es");
        QVERIFY(done);
        QCOMPARE(calls.error,
                 QStringLiteral("API.Bible: invalid key or no permission for that Bible"));
    }

    // Books count from 0, so 42 is John and 66 is one past the last book. The last row asks for
    // verses 16 to 2.
    void unaskableReferencesSendNothing_data() {
        QTest::addColumn<int>("book");
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("verse");
        QTest::addColumn<int>("verseEnd");
        QTest::newRow("no book") << -1 << 3 << 16 << 16;
        QTest::newRow("book past the table") << 66 << 1 << 1 << 1;
        QTest::newRow("no chapter") << 42 << 0 << 0 << 0;
        QTest::newRow("range ending before its start") << 42 << 3 << 16 << 2;
    }
    // The callback has already run when passage() returns, so settled() is not needed. A refused
    // key or Bible id is reported later instead, with count still 0 at this point.
    void unaskableReferencesSendNothing() {
        QFETCH(int, book);
        QFETCH(int, chapter);
        QFETCH(int, verse);
        QFETCH(int, verseEnd);
        bible::Api api;
        TextCalls calls;
        api.passage(key(QStringLiteral("k-refused")), QStringLiteral("b32b9d1b64b4ef29-01"),
                    bible::Ref{book, chapter, verse, verseEnd}, calls.fn());
        QCOMPARE(calls.count, 1);  // at once
        QCOMPARE(calls.error, QStringLiteral("Cita no válida"));
        QCOMPARE(calls.text, QString());
        // Gives a second callback or a stray request time to turn up before both are ruled out.
        QTest::qWait(100);
        QCOMPARE(calls.count, 1);
        QVERIFY(service->requests.isEmpty());
    }

    // The slashes, question mark and hash are percent-encoded, so "../x/y?z#w" becomes
    // ..%2Fx%2Fy%3Fz%23w, one segment between bibles and passages. The leading dots can stay, as
    // the segment consists of more than dots.
    void bibleIdStaysOnePathSegment() {
        answerAll(200, content(QStringLiteral("texto")));
        bible::Api api;
        TextCalls calls;
        api.passage(key(QStringLiteral("k-seg")), QStringLiteral("../x/y?z#w"),
                    bible::parse(QStringLiteral("Juan 3:16")), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(QString::fromUtf8(service->requests.value(0).target),
                 "/v1/bibles/..%2Fx%2Fy%3Fz%23w/passages/JHN.3.16" + passageQuery(false));
    }

    // Encoding cannot help with these ids: a segment of one or two dots is resolved away as a step
    // in the path, even when percent-encoded, and an empty id names no Bible. The client answers
    // with the text for 401 and 403 without asking the service.
    void dotBibleIdsSendNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("dot dot") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("empty") << "";
    }
    void dotBibleIdsSendNothing() {
        QFETCH(QString, id);
        bible::Api api;
        TextCalls calls;
        api.passage(key(QStringLiteral("k-dots")), id, bible::parse(QStringLiteral("Juan 3:16")),
                    calls.fn());
        QCOMPARE(calls.count, 0);  // later, like any reply
        QVERIFY(settled(calls));
        QCOMPARE(calls.error,
                 QStringLiteral("API.Bible: clave no válida o sin permiso para esa Biblia"));
        QVERIFY(service->requests.isEmpty());
    }

    // A line break inside a header value would end that header and begin a new one, here
    // X-Injected. The client refuses such a key with the wrong-key text, and the callback comes
    // only after bibles() has returned.
    void keyWithLineBreaksIsNeverSent() {
        bible::Api api;
        ListCalls calls;
        api.bibles(key(QStringLiteral("abc\r\nX-Injected: 1")), QStringLiteral("spa"), calls.fn());
        QCOMPARE(calls.count, 0);
        QVERIFY(settled(calls));
        QCOMPARE(calls.error,
                 QStringLiteral("API.Bible: clave no válida o sin permiso para esa Biblia"));
        QTest::qWait(200);
        QVERIFY(service->requests.isEmpty());
    }

    // This second server's certificate has not been made known through trust(), so the connection
    // ends before any HTTP exchange. That is why the status is 0 and the server has recorded no
    // request.
    void untrustedCertificateIsRefused() {
        TlsStandIn stranger;
        QVERIFY2(stranger.ok, qPrintable(stranger.error));
        bible::Api api;
        // Changes the address of this one client and leaves the stored setting, and so the other
        // tests, alone.
        api.setBaseUrl(QUrl(stranger.base()));
        QCOMPARE(api.baseUrl().toString(), stranger.base());
        ListCalls calls;
        api.bibles(key(QStringLiteral("k-untrusted")), QStringLiteral("spa"), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(calls.error, QStringLiteral("API.Bible: sin respuesta (HTTP 0)"));
        QVERIFY(stranger.requests.isEmpty());
    }

    void silencePastTheTimeOutIsNoResponse() {
        service->answer = [](const StandInRequest&) {
            return StandInReply{0, {}, StandInReply::Silent};
        };
        bible::Api api;
        TextCalls calls;
        QElapsedTimer clock;
        clock.start();
        api.passage(key(QStringLiteral("k-silent")), QStringLiteral("b32b9d1b64b4ef29-01"),
                    bible::parse(QStringLiteral("Salmos 23")), calls.fn());
        // The wait is derived from the client's own limit, as the default of settled() might run
        // out before it.
        QVERIFY(settled(calls, 3 * bible::Api::timeoutMs));
        // Allows the timer to fire up to one second early, yet still tells a real time-out from a
        // request that failed at once.
        QVERIFY2(clock.elapsed() >= bible::Api::timeoutMs - 1000,
                 qPrintable(QString::number(clock.elapsed())));
        // A single request also shows that the client did not try again after the silence.
        QCOMPARE(service->requests.size(), 1);
        QCOMPARE(calls.error, QStringLiteral("API.Bible: sin respuesta (HTTP 0)"));
        QCOMPARE(calls.text, QString());
    }

    void noCallbackAfterTheClientIsGone() {
        service->answer = [](const StandInRequest&) {
            return StandInReply{0, {}, StandInReply::Hold};
        };
        auto api = std::make_unique<bible::Api>();
        TextCalls calls;
        api->passage(key(QStringLiteral("k-gone")), QStringLiteral("b32b9d1b64b4ef29-01"),
                     bible::parse(QStringLiteral("Juan 3:16")), calls.fn());
        // The request has to be at the server before the client is destroyed, or the test would
        // say nothing about a reply on its way.
        QTRY_COMPARE(service->requests.size(), 1);
        // Destroying the client with a request open must drop its callback, since the object the
        // callback points to may be gone as well.
        api.reset();
        service->release(200, content(QStringLiteral("tarde")));
        // Runs the event loop after the late answer, so that a stray callback would have the
        // chance to be counted.
        QTest::qWait(300);
        QCOMPARE(calls.count, 0);
    }

    void severalRequestsKeepTheirOwnCallbacks() {
        // Echoes the path of the request, without its query, as the passage text, so each recorder
        // shows which request its reply belonged to.
        service->answer = [](const StandInRequest& request) {
            return StandInReply{200, content(QString::fromUtf8(request.target.split('?')[0])),
                                StandInReply::Answer};
        };
        bible::Api api;
        TextCalls one, two;
        api.passage(key(QStringLiteral("k-a")), QStringLiteral("A"),
                    bible::parse(QStringLiteral("Juan 3:16")), one.fn());
        api.passage(key(QStringLiteral("k-b")), QStringLiteral("B"),
                    bible::parse(QStringLiteral("Salmos 23")), two.fn());
        QVERIFY(settled(one));
        // The second reply may have come in during the first wait; settled() then passes its first
        // step at once, as it looks at the count.
        QVERIFY(settled(two));
        QCOMPARE(one.text, QStringLiteral("/v1/bibles/A/passages/JHN.3.16"));
        QCOMPARE(two.text, QStringLiteral("/v1/bibles/B/passages/PSA.23"));
    }

    // Last: every key used above, against every text the client produced,
    // every Qt message of the run and the log file.
    void keysNeverAppearInTextsOrLog() {
        // With no keys recorded the search below would succeed without having looked for anything.
        QVERIFY(!watch.empty());
        // A null string means that no key was found; otherwise the string becomes the failure
        // message.
        const QString leak = watch.leak();
        QVERIFY2(leak.isNull(), qPrintable(leak));
    }

    void cleanupTestCase() { watch.stop(); }
};

// Creates a QCoreApplication, which supplies the event loop for the network code without needing a
// display.
QTEST_GUILESS_MAIN(TstApi)
#include "tst_api.moc"
