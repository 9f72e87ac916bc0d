/*
 * Covers the X display with a red window and captures that same display through Media, at a
 * landscape and at a vertical program size. The window is raised once, before the data rows run,
 * so both rows find the red already on screen. Each row polls the capture until a chosen pixel
 * turns red, then checks the frame size and a pixel near the left edge, and in the vertical row a
 * point in the upper border. Colors are read straight from the frame's pixel buffer.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "media/media.h"
#include "media/support/poll_until.h"

namespace {

const uint8_t* pixelAt(const lumora::Frame& frame, int x, int y) {
    // Rows are packed without padding, four bytes to a pixel: in a 1080-wide frame (540, 200)
    // starts at byte (200 * 1080 + 540) * 4 = 866160. The frame must already hold a picture and
    // the point must lie inside it.
    return &frame.pixels[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
}

bool isRed(const uint8_t* px) { return px[0] > 200 && px[1] < 60 && px[2] < 60; }
bool isBlack(const uint8_t* px) { return px[0] < 40 && px[1] < 40 && px[2] < 40; }

}  // namespace

// Screen capture on the X display the test command provides (Xvfb at
// 1920 × 1080): a red window covers the screen, so the captured picture
// must be red where the screen shows and black in the borders.
class TstMediaScreen : public QObject {
    Q_OBJECT

    QWidget cover;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"),
                 "needs an X display: scripts/test.sh starts Xvfb and sets DISPLAY");
        // Under another platform plugin, such as offscreen, the red window would not be on the X
        // display that ximagesrc reads.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        gst_init(nullptr, nullptr);
        cover.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        cover.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::red);
        cover.setPalette(palette);
        cover.setGeometry(QGuiApplication::primaryScreen()->geometry());
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
    }

    void screenIsCapturedIntoTheProgramFormat_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QPoint>("border");
        // A negative point means there is no border to check: a 16:9 screen fills this format.
        QTest::newRow("landscape") << 1920 << 1080 << QPoint(-1, -1);
        // 16:9 screen in the vertical format: black above and below.
        QTest::newRow("vertical") << 1080 << 1920 << QPoint(540, 200);
    }
    void screenIsCapturedIntoTheProgramFormat() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QPoint, border);
        Media media(width, height, nullptr, "", false, true);
        QVERIFY(!media.camera);
        const QString head = QStringLiteral("fuente=ximagesrc (pantalla) pedido=video/x-raw");
        QVERIFY2(QString::fromStdString(media.info).startsWith(head), media.info.c_str());
        // Away from the middle, where the pointer is drawn.
        const int x = width / 3;
        // In the vertical format the picture is about 1080 * 9 / 16 = 607 rows high, roughly rows
        // 656 to 1264, so row 1060 still lies on it.
        const int y = height / 2 + 100;
        QVERIFY2(testkit::pollUntil(
                     [&] {
                         media.poll();
                         QCoreApplication::processEvents();
                     },
                     [&] {
                         // A capture that stops ends the wait at once, and the running check after
                         // the wait turns that into a failure showing media.error. The frame count
                         // is tested first because before the first frame there are no pixels to
                         // read.
                         return !media.running ||
                                (media.frames > 0 && isRed(pixelAt(media.frame, x, y)));
                     },
                     10000) &&
                     media.running,
                 media.error.c_str());
        QCOMPARE(media.frame.width, width);
        QCOMPARE(media.frame.height, height);
        // Red five pixels from the edge shows that the picture spans the full width, without side
        // borders.
        QVERIFY(isRed(pixelAt(media.frame, 5, height / 2)));
        if (border.x() >= 0) QVERIFY(isBlack(pixelAt(media.frame, border.x(), border.y())));
        QVERIFY2(media.info.find(" primer cuadro caps=video/x-raw") != std::string::npos,
                 media.info.c_str());
    }
};

QTEST_MAIN(TstMediaScreen)
#include "tst_media_screen.moc"
