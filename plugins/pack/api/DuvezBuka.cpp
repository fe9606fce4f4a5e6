// Opening: the package is verified whole before anything is decrypted, then each
// category is copied out by streaming and restored into a folder of its own.
#include "DuvezAPI.h"

#include "pipeline/EnkripsiDuvez.h"
#include "KodeDuvez.h"
#include "NamaKategori.h"
#include "PackLogging.h"
#include "format/PaketRHSData.h"
#include "format/PaketRHSReader.h"
#include "keys/PembungkusKunci.h"
#include "ProgresDuvez.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {
// Shares of the whole request: verifying the package, then restoring the categories.
constexpr int VerifyEnd = 20;
} // namespace

// Only the reader's two-string addLog signal is connected here.
int DuvezAPI::verifyPackage(const QString& package, PaketRHSReader& reader, QByteArray& wrappedKey)
{
    connect(&reader, qOverload<QString, QString>(&PaketRHSReader::addLog), this,
            qOverload<QString, QString>(&DuvezAPI::addLog), Qt::DirectConnection);
    QString tag;
    const int header = reader.readHeader(package, tag, wrappedKey);
    // Any header result other than Read refuses the package before any digest is checked.
    if (header != PaketRHSReader::Read) {
        qCWarning(lcPack) << "DuvezAPI: package header not readable, code" << header << reader.errorText();
        return KodeDuvez::GagalPaketRHS;
    }
    // The check starts at the last reported percent; when sealing, to equals from, so it moves no
    // progress, otherwise it fills up to VerifyEnd: from 0, half the digest done gives 10.
    const int from = m_progress ? m_progress->last() : 0;
    const int to = m_mode == Menyandi ? from : VerifyEnd;
    PaketRHSData data(package);
    const auto progress = [this, from, to](qint64 done, qint64 total) {
        if (m_progress)
            m_progress->part(from, to, done, total, QStringLiteral("check"));
    };
    // Whole-file digest, then locating the categories, then each category's check; the first
    // failing step stops the rest and its errorText is logged.
    if (!data.verifyWholeDigest(progress) || !data.locate(reader) || !data.verifyCategories(reader)) {
        qCWarning(lcPack) << "DuvezAPI: package refused:" << data.errorText();
        return KodeDuvez::GagalPaketRHS;
    }
    return KodeDuvez::DuvezAPI_SUKSES;
}

int DuvezAPI::doDecryption()
{
    m_lastErrorCode = KodeDuvez::DuvezAPI_SUKSES;
    if (!m_outputFile.isEmpty())
        return fail(KodeDuvez::BukanDirektori);
    if (!QDir().mkpath(m_outputDir)) {
        qCWarning(lcPack) << "DuvezAPI::doDecryption() cannot create" << m_outputDir;
        return fail(KodeDuvez::FolderTidakAda);
    }
    report(0, QStringLiteral("check"));
    PaketRHSReader reader;
    QByteArray wrapped;
    const int verified = verifyPackage(m_source, reader, wrapped);
    if (verified != KodeDuvez::DuvezAPI_SUKSES)
        return fail(verified);
    // The key is unwrapped only after the package passed verification; a failed or empty result
    // fails the request.
    const PembungkusKunci::Hasil key = PembungkusKunci::buka(m_komponen, QString::fromLatin1(wrapped));
    // Only the encrypted form goes to the log, in hex.
    addLog(QStringLiteral("Kunci tersandi"), QString::fromLatin1(key.encrypted.toHex()));
    if (!key.ok || key.key.isEmpty()) {
        addLog(QStringLiteral("decPubKey - Exception caught"), key.error);
        return fail(KodeDuvez::GagalPaketRHS);
    }

    // The work folder sits inside the output folder and QTemporaryDir removes it with its contents
    // when this function returns.
    QTemporaryDir work(QDir(m_outputDir).absoluteFilePath(QStringLiteral(".quelto-open-XXXXXX")));
    if (!work.isValid())
        return fail(KodeDuvez::FolderTidakAda);
    const bool ok = openCategories(m_source, reader, key.key, m_outputDir, VerifyEnd, 100, work.path());
    report(100, QStringLiteral("extract"));
    // Every category that could be opened is restored; one that could not fails the request.
    return fail(ok ? KodeDuvez::DuvezAPI_SUKSES : KodeDuvez::GagalSandiKategori);
}

bool DuvezAPI::openCategories(const QString& package, PaketRHSReader& reader, const QByteArray& key,
                              const QString& folder, int from, int to, const QString& encFolder)
{
    const auto& categories = reader.fileCategories();
    // Names come from the package: each becomes one plain folder name, unique in it.
    QSet<QString> used;
    QStringList names;
    // Names are made in index order against one set, so no two categories share a folder, and the
    // first of two equal ids keeps the plain name.
    for (int i = 0; i < categories.size(); ++i)
        names << NamaKategori::unik(NamaKategori::bersihkan(categories[i].id, i), used);
    qint64 total = 0;
    // Each category counts one more than its size, so an empty one still gets a share; qMax below
    // guards a total of 0 when there are no categories.
    for (const auto& c : categories)
        total += c.size + 1;

    PaketRHSData data(package);
    if (!data.locate(reader))
        return false;
    EnkripsiDuvez pipeline;
    pipeline.setJumlahThread(m_threads);
    pipeline.setFolderSementara(encFolder);
    connectPipeline(pipeline);
    bool allOpened = true;
    qint64 done = total;
    // Walking from last to first, total - done is what was already handled. Sizes 9 and 19 give
    // shares 10 and 20 of 30; in 20..100 the last category gets 20..73 and the first 73..100.
    for (int i = categories.size() - 1; i >= 0; --i) {
        const QString enc = encFolder + QLatin1Char('/') + names[i] + QStringLiteral(".enc");
        m_stageSeals = false;
        m_stageFrom = from + static_cast<int>((to - from) * (total - done) / qMax<qint64>(1, total));
        m_stageTo = from + static_cast<int>((to - from) * (total - done + categories[i].size + 1) / qMax<qint64>(1, total));
        done -= categories[i].size + 1;
        QDir().mkpath(folder + QLatin1Char('/') + names[i]);
        // The pipeline runs only after extract copied the category into its .enc file.
        const bool opened = data.extract(reader, i, enc)
            && pipeline.bukaFile(QString(), enc, folder, QString(), key);
        // The .enc copy is removed whether or not opening worked.
        QFile::remove(enc);
        // A failure is logged and the loop goes on, so every other category is still restored.
        if (!opened) {
            qCWarning(lcPack) << "DuvezAPI: category" << (i + 1) << "could not be opened";
            allOpened = false;
        }
    }
    return allOpened;
}
