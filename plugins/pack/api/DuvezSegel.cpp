// Sealing: categories -> encrypted files -> package, then the fresh package is opened
// again before it replaces anything at the target.
#include "DuvezAPI.h"

#include "pipeline/EnkripsiDuvez.h"
#include "KodeDuvez.h"
#include "NamaKategori.h"
#include "PackLogging.h"
#include "format/PaketRHSData.h"
#include "format/PaketRHSReader.h"
#include "format/PaketRHSWriter.h"
#include "keys/PembungkusKunci.h"
#include "ProgresDuvez.h"

#include <botan/auto_rng.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

namespace {

// Shares of the whole request: sealing the categories, writing, checking.
constexpr int SealEnd = 60;
// Writing the package takes the share from SealEnd to here. Checking takes the rest up to 100,
// which checkPackage passes to openCategories.
constexpr int WriteEnd = 65;

// Adds up the bytes a category will seal. A plain file counts its size and a folder the sizes of
// all files beneath it at any depth. A path that is neither, such as one that does not exist,
// counts zero.
qint64 sizeOf(const QStringList& paths)
{
    qint64 total = 0;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isFile())
            total += info.size();
        else if (info.isDir()) {
            QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                total += it.fileInfo().size();
            }
        }
    }
    return total;
}

} // namespace

// Runs one sealing request in order: a fresh key, its wrapped form into the writer, each category
// sealed and added, the package written inside the work folder, reopened by checkPackage, and only
// then renamed onto the target. Every failure returns through fail() with its code, and the work
// folder goes when `work` leaves scope.
int DuvezAPI::doEncryption(const QVariantMap& ctx)
{
    // Cleared first because this same value is returned at the end, so a code left by an earlier
    // request cannot become this one's result.
    m_lastErrorCode = KodeDuvez::DuvezAPI_SUKSES;
    addLog(QStringLiteral("Waktu mulai menyandi"), QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm")));
    addLog(QStringLiteral("Jenis sistem operasi perangkat"),
           QSysInfo::productType() + QStringLiteral(", versi ") + QSysInfo::productVersion());
    if (m_outputFile.isEmpty())
        return fail(KodeDuvez::GagalPaketRHS);

    // Everything temporary lives in a folder of this engine beside the package, so that
    // concurrent requests never meet and the final rename stays on one file system.
    const QFileInfo target(m_outputFile);
    // QTemporaryDir replaces the XXXXXX with a unique name and by default deletes the folder, with
    // everything staged in it, on every return path below.
    QTemporaryDir work(target.absolutePath() + QStringLiteral("/.quelto-seal-XXXXXX"));
    if (!work.isValid()) {
        qCWarning(lcPack) << "DuvezAPI::doEncryption() no work folder beside" << target.absolutePath();
        return fail(KodeDuvez::GagalSandiKategori);
    }

    PaketRHSWriter writer(work.path());
    // Direct connections run addLog inside the writer's emit, so its lines join this request's log
    // as they happen, between the lines written here.
    connect(&writer, qOverload<QString, QString>(&PaketRHSWriter::addLog), this,
            qOverload<QString, QString>(&DuvezAPI::addLog), Qt::DirectConnection);
    connect(&writer, qOverload<QString, QStringList>(&PaketRHSWriter::addLog), this,
            qOverload<QString, QStringList>(&DuvezAPI::addLog), Qt::DirectConnection);

    const QString company = ctx.value(QStringLiteral("companyName"), QStringLiteral("Orvenkal")).toString();
    const QString unit = ctx.value(QStringLiteral("druvoName"), QStringLiteral("DRUVO Orvenkal")).toString();
    const QByteArray certificate(512, '\0');
    writer.setSender(company, unit, certificate);
    addLog(QStringLiteral("Nama Perusahaan"), company);
    addLog(QStringLiteral("Asal DRUVO"), unit);
    addLog(QStringLiteral("Sertifikat Digital"), QString::fromLatin1(certificate));

    QByteArray key;
    try {
        Botan::AutoSeeded_RNG rng;
        // Sixteen random bytes make the one symmetric key for every category of this package. Any
        // exception from the generator ends the request with GagalBangkitKunci.
        const Botan::secure_vector<uint8_t> bytes = rng.random_vec(16);
        key = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    } catch (const std::exception& e) {
        addLog(QStringLiteral("sandiFile - Exception caught"), QString::fromLocal8Bit(e.what()));
        return fail(KodeDuvez::GagalBangkitKunci);
    }

    // Only the wrapped form of the key goes into the package. The plain key stays in memory for
    // sealing and for the check.
    const PembungkusKunci::Hasil wrapped = PembungkusKunci::bungkus(m_komponen, key);
    if (!wrapped.ok) {
        addLog(QStringLiteral(" - Exception caught"), wrapped.error);
        return fail(KodeDuvez::GagalBungkusKunci);
    }
    addLog(QStringLiteral("Kunci tersandi"), QString::fromLatin1(wrapped.encrypted.toHex()));
    if (writer.addSymmetricKey(wrapped.wrapped) != 0) {
        addLog(QStringLiteral("PaketRHS error"), QString());
        return fail(KodeDuvez::GagalPaketRHS);
    }

    EnkripsiDuvez pipeline;
    pipeline.setJumlahThread(m_threads);
    pipeline.setFolderSementara(work.path());
    connectPipeline(pipeline);
    const int sealed = sealCategories(pipeline, key, work.path(), writer);
    if (sealed != KodeDuvez::DuvezAPI_SUKSES)
        return fail(sealed);

    report(SealEnd, QStringLiteral("write"));
    // The new package is staged under the target's own file name inside the target's folder, so
    // the rename below is a single move.
    const QString fresh = work.filePath(target.fileName());
    // Maps the writer's byte counts into the SealEnd to WriteEnd share. When m_progress is null,
    // the counts are simply dropped.
    connect(&writer, &PaketRHSWriter::written, this, [this](qint64 done, qint64 total) {
        if (m_progress)
            m_progress->part(SealEnd, WriteEnd, done, total, QStringLiteral("write"));
    }, Qt::DirectConnection);
    if (writer.writePackage(fresh, true) != PaketRHSWriter::Written) {
        addLog(QStringLiteral("PaketRHS error"), QStringLiteral("writePackage"));
        return fail(KodeDuvez::GagalPaketRHS);
    }

    // The staged package is reopened with the plain key before anything at the target is touched.
    // A failing check returns its own code.
    const int checked = checkPackage(fresh, key, work.path());
    if (checked != KodeDuvez::DuvezAPI_SUKSES)
        return fail(checked);
    // Only a complete, checked package replaces what was at the target.
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        qCWarning(lcPack) << "DuvezAPI::doEncryption() cannot move the package to" << target.absoluteFilePath();
        return fail(KodeDuvez::GagalPaketRHS);
    }
    report(100, QStringLiteral("check"));
    return m_lastErrorCode;
}

int DuvezAPI::sealCategories(EnkripsiDuvez& pipeline, const QByteArray& key, const QString& work, PaketRHSWriter& writer)
{
    QVector<qint64> sizes;
    qint64 total = 0;
    for (const Kategori& k : m_categories) {
        // Each category weighs its bytes plus one, so an empty category still has a place and
        // total is never zero. Example: sizes 0 and 99 give weights 1 and 100 and a total of 101.
        // The first share runs from 60*0/101 to 60*1/101, both 0, and the second from 0 to 60.
        sizes.append(sizeOf(k.paths) + 1);
        total += sizes.last();
    }
    qint64 done = 0;
    for (int i = 0; i < m_categories.size(); ++i) {
        Kategori& k = m_categories[i];
        // The cleaned id is written back into m_categories, since k is a reference, so later steps
        // see the same name the writer was given.
        k.id = NamaKategori::bersihkan(k.id, i);
        const QString encName = k.id + QStringLiteral(".enc");
        m_stageSeals = true;
        m_stageFrom = static_cast<int>(SealEnd * done / total);
        m_stageTo = static_cast<int>(SealEnd * (done + sizes[i]) / total);
        if (!pipeline.tutupFile(k.paths, work + QLatin1Char('/') + encName, key)) {
            addLog(QStringLiteral("! sandi file baru"), k.id);
            return KodeDuvez::GagalSandiKategori;
        }
        if (!writer.addFileCategory(k.id, encName, work)) {
            addLog(QStringLiteral("! sandi file baru"), k.id);
            return KodeDuvez::GagalSandiKategori;
        }
        done += sizes[i];
    }
    return KodeDuvez::DuvezAPI_SUKSES;
}

// Opens every category of the fresh package into a check folder that is thrown away: a
// package that does not open here is never handed to the bidder.
int DuvezAPI::checkPackage(const QString& package, const QByteArray& key, const QString& work)
{
    PaketRHSReader reader;
    QByteArray wrapped;
    const int verified = verifyPackage(package, reader, wrapped);
    if (verified != KodeDuvez::DuvezAPI_SUKSES)
        return verified;
    // Both folders sit inside the work folder, so they also go with it on the early return below.
    const QString cek = work + QStringLiteral("/CEK");
    const QString enc = work + QStringLiteral("/cek-enc");
    qCDebug(lcPack) << "DuvezAPI::doEncryption CEK dir";
    if (!QDir().mkpath(cek) || !QDir().mkpath(enc))
        return KodeDuvez::GagalPaketRHS;
    const bool ok = openCategories(package, reader, key, cek, WriteEnd, 100, enc);
    // The opened copies are removed whether or not opening succeeded; only the result is kept.
    QDir(cek).removeRecursively();
    QDir(enc).removeRecursively();
    return ok ? KodeDuvez::DuvezAPI_SUKSES : KodeDuvez::GagalPaketRHS;
}
