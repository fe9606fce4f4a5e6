/*
 * Helpers for tests of the download plugin. loadFetcher gets the plugin through PluginLoader from
 * the test program's own directory, and fetchTask builds the url and filePath map the plugin is
 * given. md5Of hashes the file that was written so it can be compared with the served bytes.
 * FetchEvents spies on five plugin signals and also records when each start and finish arrived.
 * Build it right after loading the plugin so that no early emission is missed.
 */
#pragma once

#include "DownloadInterface.h"
#include "PluginLoader.h"
#include "SignalWait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QVariantMap>

// The download plugin as the program loads it, from plugins/bin beside the test program.
inline DownloadInterface* loadFetcher()
{
    // qobject_cast yields null when the loaded object does not implement DownloadInterface, so
    // callers must check the result before using it.
    return qobject_cast<DownloadInterface*>(
        PluginLoader::load(PluginKind::Download, QCoreApplication::applicationDirPath()));
}

inline QVariantMap fetchTask(const QUrl& url, const QString& filePath)
{
    return { { QStringLiteral("url"), url }, { QStringLiteral("filePath"), filePath } };
}

inline QByteArray md5Of(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, which never equals a real digest, so a
    // comparison fails instead of crashing.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    // Lowercase hex, 32 characters for MD5.
    return hash.result().toHex();
}

// Every event of the plugin while it lives, each with the time it arrived.
struct FetchEvents {
    explicit FetchEvents(DownloadInterface* plugin)
        : started(plugin, &DownloadInterface::downloadStarted)
        , progress(plugin, &DownloadInterface::downloadProgress)
        , finished(plugin, &DownloadInterface::downloadFinished)
        , error(plugin, &DownloadInterface::downloadError)
        , stopped(plugin, &DownloadInterface::downloadStopped)
    {
        // The clock starts before the connections are made, so startedAt and finishedAt hold
        // milliseconds since this struct was built.
        clock.start();
        // The connection is tied to context, a member of this struct, so it ends when the struct
        // is destroyed and the lambda never outlives the this it captures.
        QObject::connect(plugin, &DownloadInterface::downloadStarted, &context,
            [this](const QVariantMap&) { startedAt.append(clock.elapsed()); });
        QObject::connect(plugin, &DownloadInterface::downloadFinished, &context,
            [this](const QVariantMap&) { finishedAt.append(clock.elapsed()); });
    }

    // Returns the first argument of the i-th recorded emission as a map; i must be within the
    // spy's count.
    static QVariantMap map(const QSignalSpy& spy, int i) { return spy.at(i).at(0).toMap(); }
    // Needs at least one recorded emission, because with none the index becomes -1; lastError has
    // the same requirement.
    QVariantMap lastFinished() const { return map(finished, finished.count() - 1); }
    QVariantMap lastError() const { return map(error, error.count() - 1); }

    QObject context;
    QElapsedTimer clock;
    QSignalSpy started;
    QSignalSpy progress;
    QSignalSpy finished;
    QSignalSpy error;
    QSignalSpy stopped;
    QList<qint64> startedAt;
    QList<qint64> finishedAt;
};
