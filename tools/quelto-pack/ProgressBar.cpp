/*
 * Draws a fixed-width bar, starting each drawing with a carriage return so it overwrites the
 * previous one, and finish ends the line once.
 */
#include "ProgressBar.h"

#include <QtGlobal>

namespace {
constexpr int Width = 30;
}

void ProgressBar::show(int percent, const QString& phase)
{
    percent = qBound(0, percent, 100);
    // Integer division: 45% fills 30 * 45 / 100 = 13 cells and leaves 17 blanks.
    const int filled = Width * percent / 100;
    m_stream << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(Width - filled, QLatin1Char(' ')) << "] "
             << qSetFieldWidth(3) << percent << qSetFieldWidth(0) << "% " << phase.leftJustified(8) << Qt::flush;
    m_drawn = true;
}

void ProgressBar::finish()
{
    if (m_drawn)
        m_stream << '\n' << Qt::flush;
    m_drawn = false;
}
