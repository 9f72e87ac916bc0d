/*
 * Checks the rules applied around a frame: cross-fade progress and painting, caption expiry,
 * camera reopening, meter scaling and the diagnostics text. Most tests are tables of boundary
 * values passed straight to one lumora function, with times given as arguments so that no clock is
 * read. The picture tests run on small solid images, and the diagnostics tests on a synthetic
 * frame whose pixels encode their own coordinates, so the expected text can be worked out by hand.
 */
#include <QPainter>
#include <QTest>
#include <cmath>
#include <limits>

#include "picture_checks.h"
#include "render/frame.h"
#include "render/frame_rules.h"

using checks::mismatch;

namespace {

// The byte order is fixed to RGBA so that the program and outgoing pictures share one format;
// callers pass opaque colours.
QImage filled(QColor colour) {
    QImage image(64, 36, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Red byte = x, green = y, blue = 7: any pixel tells where it was read.
lumora::Frame coordinateFrame(int width, int height) {
    lumora::Frame frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are packed with no padding, 4 bytes a pixel. The size_t cast makes the whole
            // offset calculation use size_t rather than int.
            uint8_t* p = frame.pixels.data() + (size_t(y) * width + x) * 4;
            // The casts keep the low 8 bits, so coordinates repeat every 256 pixels: x = 300 is
            // stored as 44. Frames up to 256 a side stay unambiguous.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
        }
    return frame;
}

}  // namespace

class TstFrameRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fadeProgress_data() {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<double>("progress");
        // Values streamed into a row must have exactly the column's type, hence the ll suffix for
        // qint64 and 0.0 rather than 0 for double.
        QTest::newRow("first frame") << 0ll << 0.0;
        QTest::newRow("halfway") << 200000ll << 0.5;
        QTest::newRow("0.4 s") << 400000ll << 1.0;
        QTest::newRow("long after") << 5000000ll << 1.0;
        // Progress is elapsed / 400000 held between 0 and 1, so a time before the start gives 0
        // rather than a negative value.
        QTest::newRow("clock before the start") << -1000ll << 0.0;
    }
    void fadeProgress() {
        QFETCH(qint64, elapsed);
        QFETCH(double, progress);
        // A start other than zero shows that progress depends on the difference of the two times,
        // not on now alone.
        const int64_t start = 7000000;
        QCOMPARE(lumora::fadeProgressAt(start + elapsed, start), progress);
    }

    void fadePaintsTheOutgoingPictureOnTop_data() {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("fully visible at the first frame") << 0ll << QColor(0, 0, 255);
        // At progress 0.5 each picture contributes 127.5, which may round either way; the
        // tolerance of 1 in the test allows for that.
        QTest::newRow("half way") << 200000ll << QColor(128, 0, 127);
        QTest::newRow("gone at 0.4 s") << 400000ll << QColor(255, 0, 0);
    }
    void fadePaintsTheOutgoingPictureOnTop() {
        QFETCH(qint64, elapsed);
        QFETCH(QColor, expected);
        QImage program = filled(QColor(255, 0, 0));
        const QImage from = filled(QColor(0, 0, 255));
        lumora::paintFade(program, from, lumora::fadeProgressAt(elapsed, 0));
        // mismatch returns an empty string when the whole picture agrees with the expected colour,
        // otherwise the text shown on failure.
        const QString m = mismatch(program, program.rect(), expected, 1);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void fadeOfUnusualPicturesMatchesThePainter_data() {
        QTest::addColumn<QSize>("fromSize");
        QTest::addColumn<int>("translucentRow");
        QTest::newRow("one translucent row") << QSize(64, 36) << 3;
        // A row of −1 means no translucent row. The small picture is drawn unscaled at the top
        // left, so pixels outside its 32 × 18 area must stay red.
        QTest::newRow("smaller outgoing picture") << QSize(32, 18) << -1;
    }
    void fadeOfUnusualPicturesMatchesThePainter() {
        QFETCH(QSize, fromSize);
        QFETCH(int, translucentRow);
        const QImage program = filled(QColor(255, 0, 0));
        QImage from(fromSize, QImage::Format_RGBA8888);
        from.fill(QColor(0, 0, 255));
        if (translucentRow >= 0)
            for (int x = 0; x < from.width(); ++x)
                from.setPixelColor(x, translucentRow, QColor(0, 0, 255, 128));

        // QImage shares its data until written to, so painting on this copy leaves program
        // untouched for the second copy below.
        QImage expected = program;
        {
            // The inner scope ends the painter before expected is read.
            QPainter painter(&expected);
            // Opacity is the share of the outgoing picture still visible, so 0.75 here matches
            // progress 0.25 in the paintFade call.
            painter.setOpacity(0.75);
            painter.drawImage(0, 0, from);
        }
        QImage faded = program;
        lumora::paintFade(faded, from, 0.25);
        for (int y = 0; y < faded.height(); ++y)
            for (int x = 0; x < faded.width(); ++x)
                QVERIFY2(checks::near(faded.pixelColor(x, y), expected.pixelColor(x, y), 1),
                         qPrintable(QStringLiteral("(%1,%2) %3 against %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(checks::describe(faded.pixelColor(x, y)),
                                             checks::describe(expected.pixelColor(x, y)))));
    }

    void captionExpiry_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("expired");
        const QString t = QStringLiteral("Hola");
        const qint64 at = 1700000000000ll;
        QTest::newRow("fresh") << t << at << at + 1000 << false;
        // Times are in milliseconds and the limit is strict: 40000 stays, 40001 clears.
        QTest::newRow("exactly 40 s stays") << t << at << at + 40000 << false;
        QTest::newRow("40.001 s clears") << t << at << at + 40001 << true;
        QTest::newRow("41 s clears") << t << at << at + 41000 << true;
        // A last update of 0 means no caption time was recorded; without that exception now − 0
        // would count as far beyond the limit.
        QTest::newRow("never updated") << t << 0ll << at << false;
        QTest::newRow("already empty") << QString() << at << at + 41000 << false;
    }
    void captionExpiry() {
        QFETCH(QString, text);
        QFETCH(qint64, last);
        QFETCH(qint64, now);
        QFETCH(bool, expired);
        QCOMPARE(lumora::captionsExpired(text, last, now), expired);
    }

    void cameraReopen_data() {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("sinceLast");
        QTest::addColumn<bool>("due");
        QTest::newRow("stopped device after 3.1 s")
            << true << true << false << 1 << 3100000ll << true;
        // The wait is in microseconds and must be exceeded: exactly 3000000 is not yet due.
        QTest::newRow("exactly 3 s") << true << true << false << 1 << 3000000ll << false;
        QTest::newRow("still running") << true << true << true << 1 << 9000000ll << false;
        QTest::newRow("test pattern") << true << false << false << -2 << 9000000ll << false;
        // A negative index is not a device in the list, so no reopening is due even with
        // captureDevice set and a long wait.
        QTest::newRow("test bars") << true << true << false << -1 << 9000000ll << false;
        QTest::newRow("device gone from the list")
            << true << true << false << 2 << 9000000ll << false;
        QTest::newRow("no camera") << false << true << false << 1 << 9000000ll << false;
    }
    void cameraReopen() {
        QFETCH(bool, exists);
        QFETCH(bool, device);
        QFETCH(bool, running);
        QFETCH(int, index);
        QFETCH(qint64, sinceLast);
        QFETCH(bool, due);
        lumora::CameraSlot slot;
        slot.exists = exists;
        slot.captureDevice = device;
        slot.running = running;
        slot.cameraIndex = index;
        // With two devices the valid indexes are 0 and 1, which makes index 2 in the table the
        // "gone from the list" case.
        slot.deviceCount = 2;
        const int64_t last = 50000000;
        QCOMPARE(lumora::cameraReopenDue(slot, last + sinceLast, last), due);
    }

    void meterLevel_data() {
        QTest::addColumn<double>("peak");
        QTest::addColumn<int>("level");
        QTest::newRow("silence") << 0.0 << 0;
        QTest::newRow("negative") << -0.5 << 0;
        QTest::newRow("-60 dB") << 0.001 << 0;
        QTest::newRow("just above -60 dB") << 0.0011 << 1;
        // The scale maps −60 dB to 0 and 0 dB to 100, dropping the fraction: 20·log10(0.1) = −20,
        // and (−20 + 60) / 60 · 100 = 66.67 gives 66.
        QTest::newRow("-20 dB") << 0.1 << 66;
        QTest::newRow("-6 dB") << 0.5 << 89;
        QTest::newRow("full scale") << 1.0 << 100;
        QTest::newRow("+6 dB") << 2.0 << 110;
        QTest::newRow("not a number") << std::nan("") << 0;
        // Levels may pass 100, as +6 dB shows, but infinity has to end at a finite 1000 because
        // the result is an int.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1000;
    }
    void meterLevel() {
        QFETCH(double, peak);
        QFETCH(int, level);
        QCOMPARE(lumora::meterLevel(peak), level);
    }

    void diagnosticsEvery90Frames_data() {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<bool>("due");
        QTest::newRow("no frames yet") << true << 0ll << 0ll << false;
        QTest::newRow("90th frame") << true << 90ll << 0ll << true;
        // The last reported count stops a second report while the frame counter still stands at
        // 90.
        QTest::newRow("90th frame again") << true << 90ll << 90ll << false;
        QTest::newRow("91st frame") << true << 91ll << 90ll << false;
        QTest::newRow("180th frame") << true << 180ll << 90ll << true;
        QTest::newRow("no camera") << false << 90ll << 0ll << false;
    }
    void diagnosticsEvery90Frames() {
        QFETCH(bool, camera);
        QFETCH(qint64, frames);
        QFETCH(qint64, last);
        QFETCH(bool, due);
        QCOMPARE(lumora::diagDue(camera, frames, last), due);
    }

    void snowChecksumReadsTheLowerRightCorner() {
        // 100 × 50: rows from 45 step 7 → 45; columns from 90 step 7 → 90, 97.
        const lumora::Frame frame = coordinateFrame(100, 50);
        // Each sampled red byte is added after multiplying the running value by 31. Red equals x
        // here, so columns 90 and 97 give 90 · 31 + 97 = 2887.
        QCOMPARE(lumora::snowChecksum(frame), uint64_t(90 * 31 + 97));
        QCOMPARE(lumora::snowChecksum(lumora::Frame()), uint64_t(0));
        // Wraps instead of overflowing: 16 rows × 28 columns at 1080p.
        QVERIFY(lumora::snowChecksum(coordinateFrame(1920, 1080)) != 0);
    }

    void centreText() {
        QCOMPARE(lumora::diagCentreText(coordinateFrame(100, 50)),
                 QStringLiteral("50,25,7 nieve=2887"));
        // The centre is width / 2, height / 2 in whole numbers, so 101 × 51 also reads 50,25.
        // section keeps only the part before the first space, leaving the checksum out.
        QCOMPARE(lumora::diagCentreText(coordinateFrame(101, 51)).section(' ', 0, 0),
                 QStringLiteral("50,25,7"));
        QCOMPARE(lumora::diagCentreText(lumora::Frame()), QStringLiteral("vacio nieve=0"));
    }

    void diagLineHasEveryField() {
        QImage preview(1920, 1080, QImage::Format_RGBA8888);
        preview.fill(QColor(10, 20, 30));
        // One odd pixel at the centre, 1920 / 2 and 1080 / 2, proves the exact position is read; a
        // neighbour would give 10,20,30.
        preview.setPixelColor(960, 540, QColor(1, 2, 3));
        const QString line = lumora::diagLine(90, 123456789012ull, 3, coordinateFrame(100, 50),
                                              preview, 1920, 1080, true);
        QCOMPARE(line, QStringLiteral("DIAG frames=90 media=123456789012 capas=3 latest=100x50 "
                                      "centro=50,25,7 nieve=2887 preparado.centro=1,2,3 active=1"));
        // A point outside the Preview reads black; an empty camera frame
        // reads "vacio".
        QVERIFY(lumora::diagLine(180, 1, 0, lumora::Frame(), preview, 1080, 4000, false)
                    .endsWith(QStringLiteral("latest=0x0 centro=vacio nieve=0 "
                                             "preparado.centro=0,0,0 active=0")));
    }
};

// Builds a GUI application object when Qt Gui is linked, unlike the guiless variant, since these
// tests paint on images.
QTEST_MAIN(TstFrameRules)
#include "tst_frame_rules.moc"
