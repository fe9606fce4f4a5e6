/*
 * Filters progress so reports only rise and come at least 100 ms apart.
 */
#include "DuvezProgress.h"

#include <QtGlobal>

namespace {
constexpr qint64 MinIntervalMs = 100;
}

DuvezProgress::DuvezProgress(Reporter report)
    : m_report(std::move(report))
{
}

void DuvezProgress::set(int progress, const QString& phase)
{
    // The highest value is kept even when a report is skipped, so a later call sends it; m_last
    // starts at -1, so a first 0 is reported.
    m_highest = qMax(m_highest, qBound(0, progress, 100));
    if (m_highest <= m_last)
        return;
    if (m_timer.isValid() && m_timer.elapsed() < MinIntervalMs)
        return;
    m_timer.start();
    m_last = m_highest;
    m_report(m_last, phase);
}

void DuvezProgress::part(int from, int to, qint64 done, qint64 total, const QString& phase)
{
    // An empty part counts as finished, jumping to its end.
    if (total <= 0) {
        set(to, phase);
        return;
    }
    const qint64 span = to - from;
    set(from + static_cast<int>(span * qBound<qint64>(0, done, total) / total), phase);
}
