#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testkit {

// Calls step() about every 5 ms, the way the frame loop polls, with the event
// loop turning in between, until done() holds or timeoutMs pass.
template <typename Step, typename Done>
bool pollUntil(Step step, Done done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        step();
        if (done()) return true;
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

}  // namespace testkit
