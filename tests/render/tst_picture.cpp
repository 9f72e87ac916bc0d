/*
 * Drives the Picture widget as a user would and checks what it paints and when it hides. Painting
 * is tested by grabbing the widget into an image and comparing rectangles of it with one flat
 * colour. Hiding is tested by sending keys, double clicks and close requests to a shown window,
 * while a counter in onHide records how often the widget reported it.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "picture_checks.h"
#include "render/picture.h"

using checks::mismatch;

namespace {

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

}  // namespace

class TstPicture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsEmptyAndGrows() {
        Picture picture;
        QVERIFY(picture.image.isNull());
        // The callback is empty by default, so an owner that needs to hear about hiding has to set
        // it.
        QVERIFY(!picture.onHide);
        QCOMPARE(picture.minimumSize(), QSize(240, 135));
        QCOMPARE(picture.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(picture.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        picture.resize(320, 180);
        const QImage shown = picture.grab().toImage();
        // With no image set, the whole widget is expected to be black.
        const QString m = mismatch(shown, shown.rect(), Qt::black);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void pictureIsLetterboxed_data() {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QSize>("widgetSize");
        QTest::addColumn<QRect>("shown");
        // The width limits the size: 1280 * 1080 / 1920 = 720 rows, leaving (1024 - 720) / 2 = 152
        // above and below.
        QTest::newRow("1080p on 1280 x 1024")
            << QSize(1920, 1080) << QSize(1280, 1024) << QRect(0, 152, 1280, 720);
        // The height limits the size: 1024 * 1080 / 1920 = 576 columns, leaving (1280 - 576) / 2 =
        // 352 on each side.
        QTest::newRow("portrait on 1280 x 1024")
            << QSize(1080, 1920) << QSize(1280, 1024) << QRect(352, 0, 576, 1024);
        // 1025 - 720 leaves 305 rows, so the top bar gets 152 and the bottom bar 153.
        QTest::newRow("odd bars round down")
            << QSize(1920, 1080) << QSize(1280, 1025) << QRect(0, 152, 1280, 720);
        QTest::newRow("same shape fills")
            << QSize(1920, 1080) << QSize(960, 540) << QRect(0, 0, 960, 540);
    }
    void pictureIsLetterboxed() {
        QFETCH(QSize, imageSize);
        QFETCH(QSize, widgetSize);
        QFETCH(QRect, shown);
        Picture picture;
        picture.resize(widgetSize);
        picture.image = filled(imageSize.width(), imageSize.height(), Qt::white);
        const QImage grabbed = picture.grab().toImage();
        // grab() works in device pixels, so this equality expects a device pixel ratio of 1.
        QCOMPARE(grabbed.size(), widgetSize);
        QString m = mismatch(grabbed, shown, Qt::white);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        const QRect all(QPoint(0, 0), widgetSize);
        // QRect::bottom() and right() are the last row and column inside, hence the + 1. In the
        // first case shown ends at row 871, so the lower bar starts at 872 and is 1023 - 871 = 152
        // high. Bars that do not exist come out with zero width or height.
        const QRect bars[] = {
            QRect(0, 0, all.width(), shown.top()),
            QRect(0, shown.bottom() + 1, all.width(), all.bottom() - shown.bottom()),
            QRect(0, 0, shown.left(), all.height()),
            QRect(shown.right() + 1, 0, all.right() - shown.right(), all.height())};
        for (const QRect& bar : bars) {
            m = mismatch(grabbed, bar, Qt::black);
            QVERIFY2(m.isEmpty(), qPrintable(m));
        }
    }

    void keysHide_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("hides");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << true;
        QTest::newRow("F") << int(Qt::Key_F) << true;
        QTest::newRow("G") << int(Qt::Key_G) << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << false;
    }
    void keysHide() {
        QFETCH(int, key);
        QFETCH(bool, hides);
        Picture picture;
        int hidden = 0;
        picture.onHide = [&hidden] { ++hidden; };
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        QTest::keyClick(&picture, Qt::Key(key));
        QCOMPARE(picture.isVisible(), !hides);
        QCOMPARE(hidden, hides ? 1 : 0);
    }

    void doubleClickHidesOnlyFullScreen() {
        Picture picture;
        int hidden = 0;
        picture.onHide = [&hidden] { ++hidden; };
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        QTest::mouseDClick(&picture, Qt::LeftButton);
        QVERIFY(picture.isVisible());
        QCOMPARE(hidden, 0);

        // The same double click now has to hide the widget, which shows that the full-screen state
        // decides and not the click itself.
        picture.showFullScreen();
        QVERIFY(picture.isFullScreen());
        QTest::mouseDClick(&picture, Qt::LeftButton);
        QVERIFY(!picture.isVisible());
        QCOMPARE(hidden, 1);
    }

    void closingOnlyHides() {
        // QPointer turns null when its object is destroyed, so the later check can tell a hidden
        // widget from a deleted one.
        QPointer<Picture> picture = new Picture;
        // Qt deletes a widget with this attribute once it accepts a close, so the widget survives
        // only if it refuses the close event.
        picture->setAttribute(Qt::WA_DeleteOnClose);
        int hidden = 0;
        picture->onHide = [&hidden] { ++hidden; };
        picture->show();
        QVERIFY(QTest::qWaitForWindowExposed(picture));
        // close() returns false because the event was refused, even though the widget hides
        // itself.
        QVERIFY(!picture->close());
        QCoreApplication::processEvents();
        QVERIFY(picture);
        QVERIFY(!picture->isVisible());
        QCOMPARE(hidden, 1);
        // It can be shown again.
        picture->show();
        QVERIFY(picture->isVisible());
        delete picture;
    }
};

QTEST_MAIN(TstPicture)
#include "tst_picture.moc"
