#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

// Turns the many progress steps of a request into at most one report per percent and at
// most ten reports a second, never going back.
class DuvezProgress {
public:
    using Reporter = std::function<void(int progress, const QString& phase)>;

    explicit DuvezProgress(Reporter report);

    // Progress of the whole request in percent (clamped to 0..100).
    void set(int progress, const QString& phase);
    // Progress within the part [from, to] of the whole request, as done of total.
    void part(int from, int to, qint64 done, qint64 total, const QString& phase);

    int last() const { return m_last; }

private:
    Reporter m_report;
    QElapsedTimer m_timer;
    int m_last = -1;
    int m_highest = 0;
};
