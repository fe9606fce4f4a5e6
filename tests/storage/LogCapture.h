/*
 * Test helper that, for its lifetime, routes every Qt message into one static list guarded by a
 * mutex and forces debug and info output on for all categories. The destructor puts the previous
 * handler and filter back. Because each constructor clears the shared list, a second live capture
 * drops lines the first had collected.
 */
#pragma once

#include <QLoggingCategory>
#include <QStringList>
#include <mutex>

// Collects every log line of the program (all categories, debug included, from every
// thread) while it exists, so that a test can look for texts and for leaked secrets.
class LogCapture {
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> locker(mutex());
        // Clearing under the lock drops lines from any earlier capture before collecting starts.
        lines().clear();
        m_previousFilter = QLoggingCategory::installFilter(&enableAll);
        m_previousHandler = qInstallMessageHandler(&collect);
    }
    ~LogCapture()
    {
        // The handler is restored before the filter, undoing the constructor's steps in reverse
        // order.
        qInstallMessageHandler(m_previousHandler);
        QLoggingCategory::installFilter(m_previousFilter);
    }

    // Returns a copy taken under the lock, so callers can iterate while other threads keep
    // logging.
    QStringList all() const
    {
        std::lock_guard<std::mutex> locker(mutex());
        return lines();
    }
    bool contains(const QString& text) const
    {
        for (const QString& line : all()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void enableAll(QLoggingCategory* category)
    {
        // Only debug and info are switched on; warning and critical keep whatever state the
        // category already had.
        category->setEnabled(QtDebugMsg, true);
        category->setEnabled(QtInfoMsg, true);
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> locker(mutex());
        lines().append(message);
    }
    // Function-local statics give one mutex and one list, shared by all instances and the static
    // handler and created on first use.
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static QStringList& lines()
    {
        static QStringList instance;
        return instance;
    }

    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};
