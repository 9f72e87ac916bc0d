/*
 * Checks how a QImage becomes a lumora::Frame and how frame times become output times. The picture
 * tests build small images whose bytes can be worked out by hand and compare them with the tightly
 * packed RGBA bytes of the frame. The time test carries one start value through a series of calls,
 * so its order matters.
 */
#include <QTest>
#include <vector>

#include "render/output_frame.h"

class TstOutputFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pictureIsCopiedRowByRow() {
        // Rows 40 bytes apart for 7 pixels of 4 bytes: 12 bytes of padding.
        const int width = 7, height = 3, stride = 40;
        // The filler 0xEE is 238, while the largest pixel byte is 2 * 64 + 6 * 8 + 3 = 179, so
        // padding copied by mistake cannot pass for picture data.
        std::vector<uchar> bytes(size_t(stride) * height, 0xEE);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    bytes[size_t(y) * stride + x * 4 + c] = uchar(y * 64 + x * 8 + c);
        const QImage picture(bytes.data(), width, height, stride, QImage::Format_RGBA8888);

        const lumora::Frame frame = lumora::frameFromPicture(picture);
        QCOMPARE(frame.width, width);
        QCOMPARE(frame.height, height);
        QCOMPARE(frame.pixels.size(), size_t(width * height * 4));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    QCOMPARE(int(frame.pixels[size_t(y * width + x) * 4 + c]), y * 64 + x * 8 + c);
    }

    void otherFormatsArriveInRgbaOrder() {
        // ARGB32 stores each pixel as one 32-bit word, so its byte order differs from RGBA and a
        // plain byte copy would fail here.
        QImage picture(2, 1, QImage::Format_ARGB32);
        picture.setPixelColor(0, 0, QColor(10, 20, 30));
        picture.setPixelColor(1, 0, QColor(40, 50, 60));
        const lumora::Frame frame = lumora::frameFromPicture(picture);
        QCOMPARE(frame.pixels, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    }

    void nullPictureGivesAnEmptyFrame() {
        const lumora::Frame frame = lumora::frameFromPicture(QImage());
        QCOMPARE(frame.width, 0);
        QVERIFY(frame.pixels.empty());
    }

    void outputTimeStartsAtTheOutputsFirstFrame() {
        // -1 stands for a start not yet set; the first outputTimeNs call stores its frame time
        // here.
        int64_t startNs = -1;
        const int64_t base = 2000000;
        const int64_t first = lumora::framePtsNs(base + 5 * 33333, base);
        QCOMPARE(first, int64_t(5 * 33333) * 1000);
        QCOMPARE(lumora::outputTimeNs(startNs, first), int64_t(0));
        QCOMPARE(startNs, first);
        QCOMPARE(lumora::outputTimeNs(startNs, first + 33333000), int64_t(33333000));
        QCOMPARE(lumora::outputTimeNs(startNs, first + 10 * 33333000), int64_t(333330000));
        // A frame time before the start (a resynchronised clock) never goes negative.
        QCOMPARE(lumora::outputTimeNs(startNs, first - 1000), int64_t(0));
        QCOMPARE(startNs, first);
    }
};

QTEST_GUILESS_MAIN(TstOutputFrame)
#include "tst_output_frame.moc"
