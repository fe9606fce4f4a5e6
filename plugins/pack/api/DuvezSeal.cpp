// Sealing: categories -> encrypted files -> package, then the fresh package is opened
// again before it replaces anything at the target.
#include "DuvezAPI.h"

#include "CategoryName.h"
#include "DuvezCode.h"
#include "DuvezProgress.h"
#include "PackLogging.h"
#include "format/PaketRHSData.h"
#include "format/PaketRHSReader.h"
#include "format/PaketRHSWriter.h"
#include "keys/KeyWrap.h"
#include "pipeline/EnkripsiDuvez.h"

#include <botan/auto_rng.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

namespace {

// Shares of the whole request: sealing the categories, writing, checking.
constexpr int SealEnd = 60;
constexpr int WriteEnd = 65;

// The fresh package was made here a moment ago: a failure to open it is not damage the
// bidder could mend by fetching it again.
PackResult freshPackageFailure(const PackResult& result)
{
    const PackResult failure = result.as(DuvezCode::PackageFailed, QStringLiteral("checking the fresh package"));
    return failure.cause() == PackResult::Cause::DamagedPackage ? failure.withCause(PackResult::Cause::Unknown)
                                                                : failure;
}

} // namespace

PackResult DuvezAPI::doEncryption(const QVariantMap& ctx)
{
    m_lastErrorCode = DuvezCode::DuvezAPI_SUKSES;
    if (m_outputFile.isEmpty())
        return PackResult::failure(DuvezCode::PackageFailed, QStringLiteral("no package file was set"));

    // Everything temporary lives in a folder of this engine beside the package, so that
    // concurrent requests never meet and the final rename stays on one file system.
    const QFileInfo target(m_outputFile);
    QTemporaryDir work(target.absolutePath() + QStringLiteral("/.quelto-seal-XXXXXX"));
    if (!work.isValid())
        return PackResult::fileFailure(
            DuvezCode::CategoryFailed, QStringLiteral("cannot make a work folder in"), target.absolutePath());
    openLog(work.path());
    // The log file lives in the work folder: it is closed before the folder goes.
    struct LogSession {
        DuvezAPI* api;
        ~LogSession() { api->closeLog(); }
    } session { this };

    PaketRHSWriter writer(work.path());
    connectLog(&writer);
    logSealStart(ctx, writer);

    QByteArray key;
    const PackResult wrapped = wrapNewKey(writer, &key);
    if (!wrapped)
        return wrapped;

    EnkripsiDuvez pipeline;
    pipeline.setThreadCount(m_threads);
    qCInfo(lcPack).noquote() << QStringLiteral("sealing on %1 thread(s)").arg(pipeline.threadCount());
    pipeline.setTempFolder(work.path());
    connectPipeline(pipeline);
    const PackResult sealed = sealCategories(pipeline, key, work.path(), writer);
    if (!sealed)
        return sealed;
    return writeAndCheck(writer, key, work.path());
}

void DuvezAPI::logSealStart(const QVariantMap& ctx, PaketRHSWriter& writer)
{
    addLog(QStringLiteral("Waktu mulai menyandi"),
        QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm")));
    addLog(QStringLiteral("Jenis sistem operasi perangkat"),
        QSysInfo::productType() + QStringLiteral(", versi ") + QSysInfo::productVersion());
    const QString company = ctx.value(QStringLiteral("companyName"), QStringLiteral("Orvenkal")).toString();
    const QString unit = ctx.value(QStringLiteral("druvoName"), QStringLiteral("DRUVO Orvenkal")).toString();
    const QByteArray certificate(512, '\0');
    if (writer.setSender(company, unit, certificate) != 0)
        qCWarning(lcPack) << "DuvezAPI: sender data refused";
    addLog(QStringLiteral("Nama Perusahaan"), company);
    addLog(QStringLiteral("Asal DRUVO"), unit);
    addLog(QStringLiteral("Sertifikat Digital"), QString::fromLatin1(certificate));
}

// A fresh 16-byte package key, wrapped with the tender's public key into the header. The
// key itself never reaches a log: only its wrapped form, which the package carries anyway.
PackResult DuvezAPI::wrapNewKey(PaketRHSWriter& writer, QByteArray* key)
{
    try {
        Botan::AutoSeeded_RNG rng;
        const Botan::secure_vector<uint8_t> bytes = rng.random_vec(16);
        *key = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    } catch (const std::exception& e) {
        addLog(QStringLiteral("sandiFile - Exception caught"), QString::fromLocal8Bit(e.what()));
        return PackResult::failure(DuvezCode::KeyGenerationFailed,
            QStringLiteral("no random package key: ") + QString::fromLocal8Bit(e.what()));
    }
    const KeyWrap::Result wrapped = KeyWrap::wrap(m_keyComponents, *key);
    if (!wrapped.ok) {
        addLog(QStringLiteral(" - Exception caught"), wrapped.error);
        return PackResult::failure(
            DuvezCode::KeyWrapFailed, QStringLiteral("wrapping the package key: ") + wrapped.error);
    }
    addLog(QStringLiteral("Kunci tersandi"), QString::fromLatin1(wrapped.encrypted.toHex()));
    if (writer.addSymmetricKey(wrapped.wrapped) != 0) {
        addLog(QStringLiteral("PaketRHS error"), QString());
        return PackResult::failure(DuvezCode::PackageFailed, QStringLiteral("the writer refused the wrapped key"));
    }
    return PackResult::success();
}

PackResult DuvezAPI::sealCategories(
    EnkripsiDuvez& pipeline, const QByteArray& key, const QString& work, PaketRHSWriter& writer)
{
    QVector<qint64> sizes;
    qint64 total = 0;
    for (const Category& k : m_categories) {
        sizes.append(EnkripsiDuvez::inputSize(k.paths) + 1);
        total += sizes.last();
    }
    qint64 done = 0;
    for (int i = 0; i < m_categories.size(); ++i) {
        Category& k = m_categories[i];
        k.id = CategoryName::clean(k.id, i);
        const QString encName = k.id + QStringLiteral(".enc");
        m_stageSeals = true;
        m_stageFrom = static_cast<int>(SealEnd * done / total);
        m_stageTo = static_cast<int>(SealEnd * (done + sizes[i]) / total);
        const QString what = QStringLiteral("category \"%1\"").arg(k.id);
        const PackResult added = sealCategory(pipeline, k, encName, key, work, writer);
        if (!added) {
            addLog(QStringLiteral("! sandi file baru"), k.id);
            return added.as(DuvezCode::CategoryFailed, what);
        }
        done += sizes[i];
    }
    return PackResult::success();
}

// On several threads the sealed category goes straight into the package's data area; the
// one-thread stages seal into a file of its own that the writer then takes in.
PackResult DuvezAPI::sealCategory(EnkripsiDuvez& pipeline, const Category& k, const QString& encName,
    const QByteArray& key, const QString& work, PaketRHSWriter& writer)
{
    if (pipeline.threadCount() > 1)
        return writer.addStreamedCategory(k.id, encName,
            [&](const PaketRHSWriter::CategorySink& sink) { return pipeline.sealInto(k.paths, sink, encName, key); });
    const PackResult sealed = pipeline.tutupFile(k.paths, work + QLatin1Char('/') + encName, key);
    return sealed ? writer.addFileCategory(k.id, encName, work) : sealed;
}

// The package is written in the work folder and checked there; only a complete, checked
// package replaces what was at the target.
PackResult DuvezAPI::writeAndCheck(PaketRHSWriter& writer, const QByteArray& key, const QString& work)
{
    report(SealEnd, QStringLiteral("write"));
    const QFileInfo target(m_outputFile);
    const QString fresh = work + QLatin1Char('/') + target.fileName();
    connect(
        &writer, &PaketRHSWriter::written, this,
        [this](qint64 done, qint64 total) {
            if (m_progress)
                m_progress->part(SealEnd, WriteEnd, done, total, QStringLiteral("write"));
        },
        Qt::DirectConnection);
    const PackResult written = writer.writePackage(fresh, true);
    if (!written) {
        addLog(QStringLiteral("PaketRHS error"), QStringLiteral("writePackage"));
        return written.as(DuvezCode::PackageFailed, QStringLiteral("writing the package"));
    }
    const PackResult checked = checkPackage(fresh, key, work);
    if (!checked)
        return checked;
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        return PackResult::fileFailure(
            DuvezCode::PackageFailed, QStringLiteral("cannot move the package to"), target.absoluteFilePath());
    report(100, QStringLiteral("check"));
    return PackResult::success();
}

// Opens every category of the fresh package into a check folder that is thrown away: a
// package that does not open here is never handed to the bidder.
PackResult DuvezAPI::checkPackage(const QString& package, const QByteArray& key, const QString& work)
{
    PaketRHSReader reader;
    QByteArray wrapped;
    const PackResult verified = verifyPackage(package, reader, wrapped);
    if (!verified)
        return freshPackageFailure(verified);
    const QString check = work + QStringLiteral("/CEK");
    const QString enc = work + QStringLiteral("/cek-enc");
    qCDebug(lcPack) << "DuvezAPI::doEncryption CEK dir";
    if (!QDir().mkpath(check) || !QDir().mkpath(enc))
        return PackResult::fileFailure(
            DuvezCode::PackageFailed, QStringLiteral("cannot make the check folder in"), work);
    const PackResult opened = openCategories(package, reader, key, check, WriteEnd, 100, enc, OpenPurpose::Check);
    QDir(check).removeRecursively();
    QDir(enc).removeRecursively();
    return freshPackageFailure(opened);
}
