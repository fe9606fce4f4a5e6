#pragma once

#include <QString>
#include <QTextStream>

// A one-line progress bar redrawn in place on a terminal.
class ProgressBar {
public:
    explicit ProgressBar(QTextStream& stream)
        : m_stream(stream)
    {
    }

    void show(int percent, const QString& phase);
    // Ends the line if anything was drawn.
    void finish();

private:
    QTextStream& m_stream;
    bool m_drawn = false;
};
