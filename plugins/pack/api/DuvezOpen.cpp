// Opening: the package is verified whole before anything is decrypted, then each
// category is copied out by streaming and restored into a folder of its own.
#include "DuvezAPI.h"

#include "CategoryName.h"
#include "DuvezCode.h"
#include "DuvezProgress.h"
#include "PackLogging.h"
#include "format/PaketRHSData.h"
#include "format/PaketRHSReader.h"
#include "keys/KeyWrap.h"
#include "pipeline/EnkripsiDuvez.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

namespace {
// Shares of the whole request: verifying the package, then restoring the categories.
constexpr int VerifyEnd = 20;
} // namespace

PackResult DuvezAPI::verifyPackage(const QString& package, PaketRHSReader& reader, QByteArray& wrappedKey)
{
    connectLog(&reader);
    QString tag;
    const int header = reader.readHeader(package, tag, wrappedKey);
    if (header == PaketRHSReader::Missing)
        return PackResult::failure(DuvezCode::PackageFailed,
            QStringLiteral("cannot read the package %1: %2").arg(package, reader.errorText()));
    if (header != PaketRHSReader::Read)
        return PackResult::failure(DuvezCode::PackageFailed,
            QStringLiteral("package header refused (%1): %2").arg(header).arg(reader.errorText()),
            PackResult::Cause::DamagedPackage);
    const int from = m_progress ? m_progress->last() : 0;
    const int to = m_mode == Sealing ? from : VerifyEnd;
    PaketRHSData data(package);
    const auto progress = [this, from, to](qint64 done, qint64 total) {
        if (m_progress)
            m_progress->part(from, to, done, total, QStringLiteral("check"));
    };
    const PackResult checked = data.verifyAll(reader, progress);
    return checked.as(DuvezCode::PackageFailed, QStringLiteral("package refused"));
}

PackResult DuvezAPI::doDecryption()
{
    m_lastErrorCode = DuvezCode::DuvezAPI_SUKSES;
    if (!m_outputFile.isEmpty())
        return PackResult::failure(DuvezCode::NotAFolder, QStringLiteral("an output file was set for opening"));
    if (!QDir().mkpath(m_outputDir))
        return PackResult::fileFailure(
            DuvezCode::FolderMissing, QStringLiteral("cannot make the output folder"), m_outputDir);
    QTemporaryDir work(QDir(m_outputDir).absoluteFilePath(QStringLiteral(".quelto-open-XXXXXX")));
    if (!work.isValid())
        return PackResult::fileFailure(
            DuvezCode::FolderMissing, QStringLiteral("cannot make a work folder in"), m_outputDir);
    openLog(work.path());
    // The log file lives in the work folder: it is closed before the folder goes.
    struct LogSession {
        DuvezAPI* api;
        ~LogSession() { api->closeLog(); }
    } session { this };

    report(0, QStringLiteral("check"));
    PaketRHSReader reader;
    QByteArray wrapped;
    const PackResult verified = verifyPackage(m_source, reader, wrapped);
    if (!verified)
        return verified;
    QByteArray key;
    const PackResult unwrapped = unwrapKey(wrapped, &key);
    if (!unwrapped)
        return unwrapped;
    const PackResult opened
        = openCategories(m_source, reader, key, m_outputDir, VerifyEnd, 100, work.path(), OpenPurpose::Restore);
    report(100, QStringLiteral("extract"));
    // Every category that could be opened is restored; one that could not fails the request.
    if (!opened)
        return opened.as(DuvezCode::CategoryFailed);
    keepLog(m_outputDir);
    return PackResult::success();
}

// The package passed its digests, so a key that does not unwrap is the wrong private key.
PackResult DuvezAPI::unwrapKey(const QByteArray& wrapped, QByteArray* key)
{
    const KeyWrap::Result unwrapped = KeyWrap::unwrap(m_keyComponents, QString::fromLatin1(wrapped));
    addLog(QStringLiteral("Kunci tersandi"), QString::fromLatin1(unwrapped.encrypted.toHex()));
    if (!unwrapped.ok || unwrapped.key.isEmpty()) {
        addLog(QStringLiteral("decPubKey - Exception caught"), unwrapped.error);
        return PackResult::failure(DuvezCode::PackageFailed,
            QStringLiteral("the private key does not unwrap the package key: ") + unwrapped.error,
            PackResult::Cause::WrongKey);
    }
    *key = unwrapped.key;
    return PackResult::success();
}

PackResult DuvezAPI::openCategories(const QString& package, PaketRHSReader& reader, const QByteArray& key,
    const QString& folder, int from, int to, const QString& encFolder, OpenPurpose purpose)
{
    const auto& categories = reader.fileCategories();
    // Names come from the package: each becomes one plain folder name, unique in it.
    QSet<QString> used;
    QStringList names;
    for (int i = 0; i < categories.size(); ++i)
        names << CategoryName::unique(CategoryName::clean(categories[i].id, i), used);
    qint64 total = 0;
    for (const auto& c : categories)
        total += c.size + 1;

    PaketRHSData data(package);
    const PackResult located = data.locate(reader);
    if (!located)
        return located.as(DuvezCode::PackageFailed, QStringLiteral("package refused"));
    EnkripsiDuvez pipeline;
    pipeline.setThreadCount(m_threads);
    qCInfo(lcPack).noquote() << QStringLiteral("opening on %1 thread(s)").arg(pipeline.threadCount());
    pipeline.setTempFolder(encFolder);
    connectPipeline(pipeline);
    PackResult first;
    qint64 done = total;
    for (int i = categories.size() - 1; i >= 0; --i) {
        m_stageSeals = false;
        m_stageFrom = from + static_cast<int>((to - from) * (total - done) / qMax<qint64>(1, total));
        m_stageTo
            = from + static_cast<int>((to - from) * (total - done + categories[i].size + 1) / qMax<qint64>(1, total));
        done -= categories[i].size + 1;
        QDir().mkpath(folder + QLatin1Char('/') + names[i]);
        const PackResult opened = openCategory(pipeline, data, reader, i, folder + QLatin1Char('/') + names[i], key,
            encFolder + QLatin1Char('/') + names[i] + QStringLiteral(".enc"), purpose);
        if (!opened) {
            qCWarning(lcPack).noquote() << "DuvezAPI: category" << (i + 1) << "could not be opened:" << opened.reason();
            // A category stopped for want of room leaves nothing behind: its part would be
            // useless and would keep the space from the next package.
            const auto cause = opened.cause();
            if (cause == PackResult::Cause::DiskFull || cause == PackResult::Cause::TooLarge)
                QDir(folder + QLatin1Char('/') + names[i]).removeRecursively();
            // The first failure is the one told; the other categories are still restored.
            if (first)
                first = opened.as(DuvezCode::CategoryFailed, QStringLiteral("category \"%1\"").arg(names[i]));
        }
    }
    return first;
}

// On one thread the category goes through files: copied out of the package (its digest checked
// again), decrypted, expanded and split. On more, it streams out of the package with nothing
// written in between.
PackResult DuvezAPI::openCategory(EnkripsiDuvez& pipeline, PaketRHSData& data, PaketRHSReader& reader, int i,
    const QString& folder, const QByteArray& key, const QString& enc, OpenPurpose purpose)
{
    if (pipeline.threadCount() > 1) {
        const PaketRHSData::Span span = data.spans().value(i);
        return pipeline.openFromPackage(
            data.path(), span.start, span.size, folder, key, purpose == OpenPurpose::Restore);
    }
    PackResult opened = data.extract(reader, i, enc);
    if (opened)
        opened = pipeline.bukaFile(QString(), enc, QFileInfo(folder).absolutePath(), QString(), key);
    QFile::remove(enc);
    return opened;
}
