/*
 * Helpers for package tests: compare folder trees, and seal or open a package with one synchronous
 * engine run. seal and open each build an engine, give it a key, its inputs and an output, then go
 * through runEngine, which collects what the engine emits into an EngineRun.
 */
#pragma once

#include "DuvezAPI.h"
#include "KeyWrap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QVariantMap>

// Every file and folder below root (hidden ones too), as sorted relative paths; files
// carry their content's size.
inline QStringList treeOf(const QString& root)
{
    QStringList entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Each entry is relative to root, e.g. a 5-byte "docs/a.txt" gives "docs/a.txt:5" and its
        // folder gives "docs/"; sorting makes two listings comparable whatever order the iterator
        // walked in.
        const QString rel = QDir(root).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir())
            entries << rel + QLatin1Char('/');
        else
            entries << rel + QLatin1Char(':') + QString::number(it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

// True when both trees hold the same names and the same bytes.
inline bool sameTree(const QString& a, const QString& b)
{
    // Comparing listings first settles names, folders and sizes, so the byte loop only has to read
    // files already known to exist on both sides.
    if (treeOf(a) != treeOf(b))
        return false;
    QDirIterator it(a, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QFile x(it.filePath());
        QFile y(QDir(b).filePath(QDir(a).relativeFilePath(it.filePath())));
        // A file that cannot be opened on either side counts as a difference.
        if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.readAll() != y.readAll())
            return false;
    }
    return true;
}

// The outcome of one engine run: the finished map and flag, plus every updated map in the order it
// came.
struct EngineRun {
    QVariantMap result;
    bool ok = false;
    QList<QVariantMap> updates;
};

// Runs an engine on this thread and keeps what it reported.
inline EngineRun runEngine(DuvezAPI& engine, const QVariantMap& ctx = {})
{
    EngineRun run;
    // DirectConnection runs the lambdas inside each emit, and they write through a reference to
    // the local run, so this relies on execute emitting before it returns.
    QObject::connect(
        &engine, &DuvezAPI::updated, &engine, [&run](const QVariantMap& m) { run.updates << m; }, Qt::DirectConnection);
    QObject::connect(
        &engine, &DuvezAPI::finished, &engine,
        [&run](const QVariantMap& m, bool ok) {
            run.result = m;
            run.ok = ok;
        },
        Qt::DirectConnection);
    engine.execute(ctx);
    return run;
}

struct Category {
    QString name;
    QStringList paths;
};

inline EngineRun seal(
    const QString& publicKey, const QString& package, const QList<Category>& categories, const QVariantMap& ctx = {})
{
    DuvezAPI engine(DuvezAPI::Sealing);
    // A refused key gives a default EngineRun: ok false, empty result, no updates.
    if (engine.setKey(publicKey) != 0)
        return EngineRun();
    for (const Category& c : categories)
        engine.addCategory(c.name, c.name, c.paths);
    engine.setOutputFile(package);
    return runEngine(engine, ctx);
}

inline EngineRun open(const QString& privateKey, const QString& package, const QString& folder)
{
    DuvezAPI engine(DuvezAPI::Opening);
    if (engine.setKey(privateKey) != 0)
        return EngineRun();
    engine.setSourceFile(package);
    engine.setOutputDir(folder);
    return runEngine(engine);
}
