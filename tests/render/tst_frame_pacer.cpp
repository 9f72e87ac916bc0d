/*
 * Checks paceFrame, which takes the scheduled time of the next frame and the current time in
 * microseconds and answers whether a frame is due, its time stamp and the following schedule. A
 * table covers single calls; the other tests pass nextFrameUs back in, as it is the only state
 * carried from one call to the next.
 */
#include <QTest>
#include <vector>

#include "render/frame_pacer.h"

using lumora::paceFrame;

class TstFramePacer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onePace_data() {
        QTest::addColumn<qint64>("next");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("due");
        QTest::addColumn<qint64>("frameTime");
        QTest::addColumn<qint64>("newNext");
        QTest::newRow("early") << 1000ll << 999ll << false << 0ll << 1000ll;
        // A due frame is stamped with its scheduled time, not with now, and the schedule advances
        // by one period: 1000 + 33333 = 34333.
        QTest::newRow("on time") << 1000ll << 1000ll << true << 1000ll << 34333ll;
        QTest::newRow("a little late") << 1000ll << 5000ll << true << 1000ll << 34333ll;
        QTest::newRow("200 ms late keeps the schedule")
            << 1000ll << 201000ll << true << 1000ll << 34333ll;
        // now − (next + period) is exactly the threshold: still caught up.
        QTest::newRow("at the threshold") << 0ll << 283333ll << true << 0ll << 33333ll;
        // 283334 − 33333 = 250001, one past the 250000 µs limit, so the stamp becomes now and the
        // next frame falls at 283334 + 33333 = 316667.
        QTest::newRow("past the threshold resynchronises")
            << 0ll << 283334ll << true << 283334ll << 316667ll;
        QTest::newRow("ten seconds late") << 0ll << 10000000ll << true << 10000000ll << 10033333ll;
    }
    void onePace() {
        QFETCH(qint64, next);
        QFETCH(qint64, now);
        QFETCH(bool, due);
        QFETCH(qint64, frameTime);
        QFETCH(qint64, newNext);
        const lumora::FramePace pace = paceFrame(next, now);
        QCOMPARE(pace.due, due);
        // The stamp is compared only for due frames; the 0 in the "early" row is a filler.
        if (due) QCOMPARE(pace.frameTimeUs, frameTime);
        QCOMPARE(pace.nextFrameUs, newNext);
    }

    void steadyTicksGiveThirtyFramesASecond() {
        int64_t next = 0;
        std::vector<int64_t> times;
        for (int64_t now = 0; now < 1000000; now += 5000) {
            const lumora::FramePace pace = paceFrame(next, now);
            next = pace.nextFrameUs;
            if (pace.due) times.push_back(pace.frameTimeUs);
        }
        // Frame 29, scheduled at 966657, goes out on the 970000 tick; frame 30 would need 999990,
        // but the last tick is at 995000.
        QCOMPARE(times.size(), size_t(30));
        for (size_t i = 0; i < times.size(); ++i) QCOMPARE(times[i], int64_t(i) * 33333);
    }

    void lateLoopCatchesUpOneFramePerTick() {
        // The loop stalls for 200 ms, then ticks every 5 ms again.
        int64_t next = 0;
        int64_t now = 200000;
        std::vector<int64_t> times;
        int ticksUntilCaughtUp = 0;
        // After 7 ticks next is 233331 and now 235000, so an eighth frame is due; after it 266664
        // > 240000 ends the loop.
        for (; next <= now; now += 5000, ++ticksUntilCaughtUp) {
            const lumora::FramePace pace = paceFrame(next, now);
            QVERIFY(pace.due);
            times.push_back(pace.frameTimeUs);
            next = pace.nextFrameUs;
        }
        // No frame is dropped: the time stamps keep the 30 fps spacing.
        for (size_t i = 0; i < times.size(); ++i) QCOMPARE(times[i], int64_t(i) * 33333);
        // 200 ms behind, gaining 28 ms a tick.
        QCOMPARE(ticksUntilCaughtUp, 8);
    }

    void veryLateLoopDropsTheBacklog() {
        const lumora::FramePace pace = paceFrame(0, 1000000);
        QCOMPARE(pace.frameTimeUs, int64_t(1000000));
        // The next tick, 5 ms later, has nothing to do.
        QVERIFY(!paceFrame(pace.nextFrameUs, 1005000).due);
        // The due check includes the exact scheduled time.
        QVERIFY(paceFrame(pace.nextFrameUs, 1033333).due);
    }
};

QTEST_GUILESS_MAIN(TstFramePacer)
#include "tst_frame_pacer.moc"
