#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

// One private folder per fuzzing process. `masukan` is where the input bytes go; extraction and
// expansion happen below `keluaran`, and nothing may ever appear anywhere else in the folder.
class FuzzFolder {
public:
    FuzzFolder()
        : m_dir(QDir::tempPath() + QStringLiteral("/quelto-fuzz-XXXXXX"))
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("out"));
    }

    QString masukan(const QString& nama) const { return m_dir.filePath(nama); }
    QString keluaran() const { return m_dir.filePath(QStringLiteral("out")); }

    void tulis(const QString& nama, const uint8_t* data, size_t n) const
    {
        QFile f(masukan(nama));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char*>(data), qint64(n)) != qint64(n))
            std::abort();
    }

    // Aborts (a finding) when anything besides the input and out/ exists, then empties out/.
    void periksaDanBersihkan(const QString& nama) const
    {
        const QStringList ada = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& e : ada)
            if (e != nama && e != QLatin1String("out"))
                std::abort();
        QDir(keluaran()).removeRecursively();
        QDir(m_dir.path()).mkdir(QStringLiteral("out"));
    }

private:
    QTemporaryDir m_dir;
};
