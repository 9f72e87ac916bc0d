/*
 * Tests the log file from three sides: the format and path of its lines, writing from several
 * threads, and the filter that limits repeated GStreamer messages. The tests write through
 * lumora::logLine() or the GStreamer log hook and then read the file back with logLines(). They
 * share that one file, so init() deletes it before each test and the line counts start from zero.
 * The filter is also driven alone with made-up times, which lets a minute pass without waiting.
 */
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <thread>
#include <vector>

#include "app/gst_log.h"
#include "app/log.h"

namespace {
// A file that can't be opened gives an empty list, so a missing log shows up as a wrong line
// count. Skipping empty parts drops the piece after the final newline.
QStringList logLines() {
    QFile file(lumora::logPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
// Cuts off the stamp: 23 characters of date and time with milliseconds plus two blanks make 25.
QString textOf(const QString& line) { return line.mid(25); }
}  // namespace

GST_DEBUG_CATEGORY_STATIC(testCategory);

class TstLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // The organization and application names are part of AppDataLocation, so they must be set
        // before the log path is used.
        QCoreApplication::setOrganizationName(QStringLiteral("Halvenport"));
        QCoreApplication::setApplicationName(QStringLiteral("Lumora"));
        gst_init(nullptr, nullptr);
        // Lets warnings and errors through to the log functions and holds back the more verbose
        // levels.
        gst_debug_set_default_threshold(GST_LEVEL_WARNING);
        GST_DEBUG_CATEGORY_INIT(testCategory, "lumoratest", 0, "log test");
    }
    void init() { QFile::remove(lumora::logPath()); }

    void pathIsLumoraLogInAppData() {
        const QString path = lumora::logPath();
        QVERIFY(path.endsWith(QStringLiteral("/Lumora.log")));
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    }

    void lineHasTimestampTwoBlanksAndTextAndAppends() {
        lumora::logLine(QStringLiteral("=== Inicio Lumora 0.4.0 ==="));
        lumora::logLine(QString::fromUtf8("UI: Programa en negro (fuera del aire)."));
        const QStringList lines = logLines();
        // A failed QCOMPARE leaves the test function, so the indexing below is only reached with
        // two lines present.
        QCOMPARE(lines.size(), 2);
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}  "));
        QVERIFY2(stamp.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QCOMPARE(textOf(lines[0]), QStringLiteral("=== Inicio Lumora 0.4.0 ==="));
        QCOMPARE(textOf(lines[1]), QString::fromUtf8("UI: Programa en negro (fuera del aire)."));
    }

    void linesFromManyThreadsStayWholeAndInOrder() {
        const int threads = 8, perThread = 300;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([t] {
                // The constant perThread can be read here without a capture, while t is copied so
                // that each thread keeps its own number.
                for (int i = 0; i < perThread; ++i)
                    lumora::logLine(QStringLiteral("T%1 line %2 %3")
                                        .arg(t)
                                        .arg(i)
                                        .arg(QString(200, QLatin1Char('x'))));
            });
        for (auto& w : workers) w.join();
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), threads * perThread);
        // next[t] is the line number expected from thread t. Lines of different threads may mix
        // freely, but those of one thread must count 0, 1, 2 and so on.
        std::vector<int> next(threads, 0);
        // The anchors and the exact run of 200 x make a torn or interleaved line fail to match.
        static const QRegularExpression shape(QStringLiteral("^T(\\d) line (\\d+) x{200}$"));
        for (const QString& line : lines) {
            const auto m = shape.match(textOf(line));
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), next[t]);
            ++next[t];
        }
    }

    void repeatFilterWindow() {
        lumora::GstRepeatFilter filter;
        const QString key = QStringLiteral("gstpad.c:120");
        int written = 0;
        // Times 1000 to 1006: the first five are written, the last two dropped. The call at 1059
        // is the third drop, and 1060 is 60 s after the start, so a new window opens and reports
        // 3.
        for (int i = 0; i < 7; ++i) {
            const auto v = filter.admit(key, 1000 + i);
            QCOMPARE(v.omitted, 0);
            written += v.write;
        }
        QCOMPARE(written, 5);
        // Still inside the window at +59 s.
        QVERIFY(!filter.admit(key, 1059).write);
        // A minute later: summary of the three dropped, then the message.
        const auto later = filter.admit(key, 1060);
        QVERIFY(later.write);
        QCOMPARE(later.omitted, 3);
        QCOMPARE(lumora::gstSummaryLine(later.omitted, key),
                 QStringLiteral("GST (3 repeticiones omitidas de gstpad.c:120)"));
        // The new window starts counting again and has nothing to report.
        const auto again = filter.admit(key, 1200);
        QVERIFY(again.write);
        QCOMPARE(again.omitted, 0);
    }

    void repeatFilterKeysAreIndependentAndFirstAlwaysLogs() {
        lumora::GstRepeatFilter filter;
        // Uses up the allowance of one key. The two checks below differ from it only in line
        // number or only in file name, and must still log.
        for (int i = 0; i < 10; ++i) filter.admit(QStringLiteral("a.c:1"), 50);
        // Window of a new key starts at 0, so even time 0 logs.
        QVERIFY(filter.admit(QStringLiteral("a.c:2"), 0).write);
        QVERIFY(filter.admit(QStringLiteral("b.c:1"), 50).write);
    }

    void realGstreamerWarningsAreRateLimited() {
        gst_debug_add_log_function(gstLogToFile, nullptr, nullptr);
        for (int i = 0; i < 7; ++i) {
            // The call must stay a single statement: the filter counts per source line, so seven
            // separate calls would all be written.
            GST_CAT_WARNING(testCategory, "warning number %d", i);  // one source line
        }
        GST_CAT_ERROR(testCategory, "an error");
        gst_debug_remove_log_function(gstLogToFile);

        QStringList gst;
        for (const QString& line : logLines())
            if (textOf(line).startsWith(QStringLiteral("GST "))) gst << textOf(line);
        // Five of the seven warnings plus the error, which sits on another source line and so has
        // its own count. Summary lines also begin with "GST ", so this shows that none was
        // written.
        QCOMPARE(gst.size(), 6);
        static const QRegularExpression warning(QStringLiteral(
            "^GST 2 lumoratest .*tst_log\\.cpp:\\d+ realGstreamerWarningsAreRateLimited : "
            "warning number (\\d)$"));
        for (int i = 0; i < 5; ++i) {
            const auto m = warning.match(gst[i]);
            QVERIFY2(m.hasMatch(), qPrintable(gst[i]));
            QCOMPARE(m.captured(1).toInt(), i);
        }
        // The number after "GST" is the GStreamer level: 1 for an error, 2 for a warning.
        QVERIFY2(gst[5].startsWith(QStringLiteral("GST 1 lumoratest ")), qPrintable(gst[5]));
        QVERIFY(gst[5].endsWith(QStringLiteral(" : an error")));
    }
};

QTEST_GUILESS_MAIN(TstLog)
#include "tst_log.moc"
