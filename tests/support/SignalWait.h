#pragma once

#include <QElapsedTimer>
#include <QSignalSpy>

// Waits, with the event loop running, until the spy has seen at least `count` emissions.
// False when the time runs out first.
inline bool waitForSignals(QSignalSpy& spy, int count = 1, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (spy.count() < count) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        spy.wait(static_cast<int>(left));
    }
    return true;
}
