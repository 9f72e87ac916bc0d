/*
 * Calls bible::translateVerse against a local TLS server and checks both the request that arrives
 * and the text or error handed to the callback. initTestCase stores the server's address in the
 * settings, and init gives each test an empty request list and a default reply. A typical test
 * sets its reply, starts a translation with a QObject as parent, and waits in settled until Calls
 * has recorded the result. The interface language and the stored address are shared by all tests,
 * so a test that changes one puts it back. Keys and error texts go to watch, which the last test
 * questions.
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
#include "bible/key_watch.h"
#include "bible/service_url.h"
#include "bible/tls_stand_in.h"
#include "bible/translate_verse.h"

namespace {

// An array stays an array; anything else is written as an object, so a value that is neither comes
// out as {}.
QByteArray json(const QJsonValue& value) {
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonObject outputText(const QString& text) {
    return {{"type", "output_text"}, {"text", text}, {"annotations", QJsonArray{}}};
}

// One entry of the reply's "output" list. A complete good reply is an object whose "output" holds
// message({outputText("ok")}).
QJsonObject message(const QJsonArray& content) {
    return {{"type", "message"}, {"role", "assistant"}, {"content", content}};
}

// The exact Spanish text, which holds as long as the interface language is "es", as initTestCase
// sets it.
const QString failed =
    QStringLiteral("No se pudo traducir el versículo (revisa la API key de OpenAI)");

}  // namespace

// Verse translation through a local TLS stand-in of the OpenAI responses
// endpoint: the request as sent, the reply texts it reads, every failure.
class TstTranslateVerse : public QObject {
    Q_OBJECT

    std::unique_ptr<TlsStandIn> service;
    KeyWatch watch;

    // Records what the callback receives and how often it runs. The function from fn keeps a
    // pointer to this object, so the object must not move or go away while a callback can still
    // come.
    struct Calls {
        int count = 0;
        QString translation, error;
        std::function<void(QString, QString)> fn() {
            return [this](QString t, QString e) {
                ++count;
                translation = t;
                error = e;
            };
        }
    };

    // Tests take their keys from here, so that watch knows them when keysNeverAppearInTextsOrLog
    // asks for leaks.
    QString key(const QString& k) { return watch.key(k); }

    void answerAll(int status, const QByteArray& body) { service->answerAll(status, body); }

    // True only if the callback ran exactly once. After the first call it waits another 50 ms so
    // that a second one would be counted. The error text goes to watch as well, but not when the
    // wait times out, since there is none yet.
    bool settled(Calls& calls, int timeoutMs = 10000) {
        if (!QTest::qWaitFor([&] { return calls.count > 0; }, timeoutMs)) return false;
        QTest::qWait(50);
        watch.error(calls.error);
        return calls.count == 1;
    }

private Q_SLOTS:
    void initTestCase() {
        // The language comes first because the expected error texts are Spanish. The watch starts
        // before the first key is used, and the address is stored last because it is known only
        // once the server exists.
        lumora_i18n::language() = QStringLiteral("es");
        watch.start();
        service = std::make_unique<TlsStandIn>();
        QVERIFY2(service->ok, qPrintable(service->error));
        service->trust();
        QSettings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"))
            .setValue(bible::openaiBaseKey, service->base());
    }

    // Runs before each test. Clearing the requests lets a test expect exactly one, and the empty
    // object is a reply without output, so a test that forgets to set its own gets the error text.
    void init() {
        service->requests.clear();
        answerAll(200, json(QJsonObject{}));
    }

    void defaultBaseIsTheRealService() {
        QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"));
        const QVariant saved = settings.value(bible::openaiBaseKey);
        settings.remove(bible::openaiBaseKey);
        const QUrl real = bible::openaiBase();
        settings.setValue(bible::openaiBaseKey, QStringLiteral("http://127.0.0.1:1/v1/"));
        const QUrl plain = bible::openaiBase();
        // The address goes back before the comparisons: a failing QCOMPARE leaves the function at
        // once, and the tests after it would then use the wrong server.
        settings.setValue(bible::openaiBaseKey, saved);
        QCOMPARE(real.toString(), QStringLiteral("https://api.openai.com/v1/"));
        QCOMPARE(plain.toString(), QStringLiteral("https://api.openai.com/v1/"));
        QCOMPARE(bible::openaiBase().toString(), service->base());
    }

    void sendsTheResponsesRequest() {
        answerAll(200, json(QJsonObject{{"output", QJsonArray{message({outputText("ok")})}}}));
        // The ñ shows that the key goes into the header as UTF-8. In Latin-1 it would be one byte
        // instead of two, and the comparison below would fail.
        const QString k = key(QStringLiteral("sk-test-ñ-0123456789"));
        // Quotation marks and accents have to survive the JSON encoding; the body is parsed again
        // below and must give back this same text.
        const QString passage = QStringLiteral(
            "16 Porque de tal manera amó Dios al mundo, \"que\" ha dado á su Hijo 17 Porque no "
            "envió Dios");
        QObject window;
        Calls calls;
        bible::translateVerse(&window, k, passage, QStringLiteral("portuguese"), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(calls.translation, QStringLiteral("ok"));
        QCOMPARE(service->requests.size(), 1);
        const StandInRequest& request = service->requests[0];
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/responses"));
        QCOMPARE(request.header("authorization"), "Bearer " + k.toUtf8());
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        // The key belongs in the authorization header alone, so neither the address nor the body
        // may contain it.
        QVERIFY(!request.target.contains(k.toUtf8()));
        QVERIFY(!request.body.contains(k.toUtf8()));

        QJsonParseError error;
        const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Parsing the body and writing it compactly must give the same bytes, which rules out
        // extra white space and members in another order than Qt's sorted one.
        QCOMPARE(QJsonDocument(body).toJson(QJsonDocument::Compact), request.body);  // compact
        // Comparing the whole list of names also catches a member that was added, which checks of
        // single values would miss.
        QStringList members = body.keys();
        members.sort();
        QCOMPARE(members,
                 (QStringList{"input", "instructions", "max_output_tokens", "model", "store"}));
        QCOMPARE(body["model"].toString(), QStringLiteral("gpt-4.1-mini"));
        QCOMPARE(body["instructions"].toString(),
                 QStringLiteral("Translate this Bible passage faithfully into portuguese. Return "
                                "only the translated passage, no commentary."));
        QCOMPARE(body["input"].toString(), passage);
        QVERIFY(body["max_output_tokens"].isDouble());
        QCOMPARE(body["max_output_tokens"].toInt(), 800);
        // The type is checked first because toBool gives false for a missing or mistyped member
        // too, and the next check would then pass by accident.
        QVERIFY(body["store"].isBool());
        QCOMPARE(body["store"].toBool(), false);
    }

    // Pieces are joined in order with nothing between them, and only the ends of the result are
    // trimmed. The blank after "amou" therefore comes from the first piece, and ", que deu"
    // follows "maneira" directly. Reasoning and refusal entries are passed over, and an
    // output_text without a text adds nothing.
    void readsTheOutputTexts() {
        const QJsonArray output{
            QJsonObject{{"type", "reasoning"}, {"summary", QJsonArray{}}},
            message({outputText("  Porque Deus amou "),
                     QJsonObject{{"type", "refusal"}, {"refusal", "não"}},
                     outputText("o mundo de tal maneira")}),
            message({QJsonObject{{"type", "output_text"}}, outputText(", que deu  \n")}),
        };
        answerAll(200, json(QJsonObject{{"id", "resp_1"}, {"output", output}}));
        QObject window;
        Calls calls;
        bible::translateVerse(&window, key(QStringLiteral("sk-join")), QStringLiteral("texto"),
                              QStringLiteral("portuguese"), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(calls.error, QString());
        QCOMPARE(calls.translation,
                 QStringLiteral("Porque Deus amou o mundo de tal maneira, que deu"));
    }

    void failuresGiveTheErrorText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A reply that would succeed with status 200. Sent with 403 and 500 it shows that a bad
        // status fails whatever the body says.
        const QByteArray good =
            json(QJsonObject{{"output", QJsonArray{message({outputText("x")})}}});
        QTest::newRow("401 wrong key")
            << 401 << json(QJsonObject{{"error", QJsonObject{{"code", "invalid_api_key"}}}});
        QTest::newRow("403") << 403 << good;
        QTest::newRow("429 quota")
            << 429 << json(QJsonObject{{"error", QJsonObject{{"code", "insufficient_quota"}}}});
        QTest::newRow("500 with output") << 500 << good;
        QTest::newRow("no output") << 200 << json(QJsonObject{{"id", "resp"}});
        QTest::newRow("empty output") << 200 << json(QJsonObject{{"output", QJsonArray{}}});
        // Trimming leaves nothing here, and an empty translation counts as a failure, not as a
        // success with no text.
        QTest::newRow("only white space")
            << 200 << json(QJsonObject{{"output", QJsonArray{message({outputText(" \n ")})}}});
        QTest::newRow("no output_text entries")
            << 200
            << json(QJsonObject{{"output", QJsonArray{message({QJsonObject{{"type", "refusal"},
                                                                           {"refusal", "no"}}})}}});
        QTest::newRow("not json") << 200 << QByteArray("Porque Deus");
        // The message is valid but stands in a top-level array instead of under "output", so it
        // must not be found.
        QTest::newRow("json array") << 200 << json(QJsonArray{message({outputText("x")})});
    }
    void failuresGiveTheErrorText() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        answerAll(status, body);
        QObject window;
        Calls calls;
        bible::translateVerse(&window, key(QStringLiteral("sk-wrong-%1").arg(status)),
                              QStringLiteral("texto"), QStringLiteral("portuguese"), calls.fn());
        QVERIFY(settled(calls));
        QCOMPARE(calls.translation, QString());
        QCOMPARE(calls.error, failed);
    }

    void errorFollowsTheInterfaceLanguage() {
        answerAll(401, json(QJsonObject{}));
        lumora_i18n::language() = QStringLiteral("en");
        QObject window;
        Calls calls;
        bible::translateVerse(&window, key(QStringLiteral("sk-en")), QStringLiteral("texto"),
                              QStringLiteral("portuguese"), calls.fn());
        // The result is kept in a variable so that the language is Spanish again before QVERIFY
        // can leave the function. It stays English until the callback has run.
        const bool done = settled(calls);
        lumora_i18n::language() = QStringLiteral("es");
        QVERIFY(done);
        QCOMPARE(calls.error,
                 QStringLiteral("The verse could not be translated (check the OpenAI API key)"));
    }

    // With the line break in it, this key would put a second header line into the request. It is
    // refused before anything goes out, and the caller gets the ordinary error text.
    void keyWithLineBreaksIsNeverSent() {
        QObject window;
        Calls calls;
        bible::translateVerse(&window, key(QStringLiteral("sk-a\nX-Injected: 1")),
                              QStringLiteral("texto"), QStringLiteral("portuguese"), calls.fn());
        // Still 0 right after the call: even an immediate refusal reaches the callback later, from
        // the event loop, and never from inside translateVerse.
        QCOMPARE(calls.count, 0);
        QVERIFY(settled(calls));
        QCOMPARE(calls.error, failed);
        // Gives a request that was sent by mistake time to arrive before the list is checked.
        QTest::qWait(200);
        QVERIFY(service->requests.isEmpty());
    }

    // The server takes the request but never replies, so only the time limit can end the wait.
    void silencePastTheTimeOutFails() {
        service->answer = [](const StandInRequest&) {
            return StandInReply{0, {}, StandInReply::Silent};
        };
        QObject window;
        Calls calls;
        QElapsedTimer clock;
        clock.start();
        bible::translateVerse(&window, key(QStringLiteral("sk-silent")), QStringLiteral("texto"),
                              QStringLiteral("portuguese"), calls.fn());
        // The wait is a multiple of the limit itself, so changing translateTimeoutMs does not
        // break the test.
        QVERIFY(settled(calls, 3 * bible::translateTimeoutMs));
        // The lower bound shows that the failure came from waiting and not from an early error.
        // The second of slack allows for timers that fire a little early.
        QVERIFY2(clock.elapsed() >= bible::translateTimeoutMs - 1000,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(service->requests.size(), 1);
        QCOMPARE(calls.error, failed);
    }

    // The parent is destroyed while its request is open, and a good reply follows. The callback
    // must stay silent, since what it refers to may have gone with the parent.
    void nothingRunsAfterTheParentIsGone() {
        service->answer = [](const StandInRequest&) {
            return StandInReply{0, {}, StandInReply::Hold};
        };
        auto window = std::make_unique<QObject>();
        Calls calls;
        bible::translateVerse(window.get(), key(QStringLiteral("sk-gone")), QStringLiteral("texto"),
                              QStringLiteral("portuguese"), calls.fn());
        // The request has to reach the server first; otherwise the parent would go before there
        // was anything to interrupt.
        QTRY_COMPARE(service->requests.size(), 1);
        window.reset();
        service->release(200,
                         json(QJsonObject{{"output", QJsonArray{message({outputText("x")})}}}));
        QTest::qWait(300);
        QCOMPARE(calls.count, 0);
    }

    // Both translations are started before either is waited for, and each reply is its own input
    // plus "!", so mixed-up replies would show as "dos!" in the first. The check for leftover
    // children at the end is repeated for a while because cleanup may finish after the callback.
    void eachCallHasItsOwnManager() {
        service->answer = [](const StandInRequest& request) {
            const QString input =
                QJsonDocument::fromJson(request.body).object()["input"].toString();
            return StandInReply{
                200, json(QJsonObject{{"output", QJsonArray{message({outputText(input + "!")})}}}),
                StandInReply::Answer};
        };
        QObject window;
        Calls one, two;
        bible::translateVerse(&window, key(QStringLiteral("sk-1")), QStringLiteral("uno"),
                              QStringLiteral("portuguese"), one.fn());
        bible::translateVerse(&window, key(QStringLiteral("sk-2")), QStringLiteral("dos"),
                              QStringLiteral("portuguese"), two.fn());
        QVERIFY(settled(one));
        QVERIFY(settled(two));
        QCOMPARE(one.translation, QStringLiteral("uno!"));
        QCOMPARE(two.translation, QStringLiteral("dos!"));
        // Finished requests release their managers.
        QTRY_VERIFY(window.findChildren<QObject*>().isEmpty());
    }

    // Has to stay the last test: Qt Test runs them in the order of declaration, and this one
    // judges what the others left in watch. An empty watch fails, because finding no leak would
    // then prove nothing.
    void keysNeverAppearInTextsOrLog() {
        QVERIFY(!watch.empty());
        const QString leak = watch.leak();
        QVERIFY2(leak.isNull(), qPrintable(leak));
    }

    void cleanupTestCase() { watch.stop(); }
};

QTEST_GUILESS_MAIN(TstTranslateVerse)
#include "tst_translate_verse.moc"
