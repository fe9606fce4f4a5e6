#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

// One private folder per fuzzing process. `input` is where the input bytes go; extraction and
// expansion happen below `output`, and nothing may ever appear anywhere else in the folder.
class FuzzFolder {
public:
    FuzzFolder()
        : m_dir(QDir::tempPath() + QStringLiteral("/quelto-fuzz-XXXXXX"))
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("out"));
    }

    QString input(const QString& name) const { return m_dir.filePath(name); }
    QString output() const { return m_dir.filePath(QStringLiteral("out")); }

    void write(const QString& name, const uint8_t* data, size_t n) const
    {
        QFile f(input(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char*>(data), qint64(n)) != qint64(n))
            std::abort();
    }

    // Aborts (a finding) when anything besides the input and out/ exists, then empties out/.
    void checkAndClean(const QString& name) const
    {
        const QStringList present
            = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& e : present)
            if (e != name && e != QLatin1String("out"))
                std::abort();
        QDir(output()).removeRecursively();
        QDir(m_dir.path()).mkdir(QStringLiteral("out"));
    }

private:
    QTemporaryDir m_dir;
};
