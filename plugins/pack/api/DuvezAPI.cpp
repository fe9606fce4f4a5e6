#include "DuvezAPI.h"

#include "pipeline/EnkripsiDuvez.h"
#include "KodeDuvez.h"
#include "PackLogging.h"
#include "ProgresDuvez.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

DuvezAPI::DuvezAPI(int mode)
    : QObject(nullptr)
    , m_mode(mode == Membuka ? Membuka : Menyandi)
{
}

DuvezAPI::~DuvezAPI() = default;

int DuvezAPI::setKey(const QString& keyText)
{
    const TeksKunci::Hasil h = m_mode == Menyandi ? TeksKunci::bacaPublik(keyText) : TeksKunci::bacaPrivat(keyText);
    if (!h.ok) {
        addLog(h.logTitle, h.logText);
        m_komponen = TeksKunci::Komponen();
        m_keyText.clear();
        return m_lastErrorCode = KodeDuvez::KunciTidakSesuai;
    }
    m_komponen = h.komponen;
    m_keyText = keyText;
    return m_lastErrorCode = KodeDuvez::DuvezAPI_SUKSES;
}

int DuvezAPI::setSourceFile(const QString& path)
{
    m_source = path;
    if (!path.endsWith(QLatin1String("rhs"))) {
        qCDebug(lcPack) << "bukan rhs";
        return KodeDuvez::GagalSandiKategori;
    }
    return KodeDuvez::DuvezAPI_SUKSES;
}

int DuvezAPI::setOutputFile(const QString& file)
{
    if (m_mode == Membuka)
        return KodeDuvez::BukanDirektori;
    m_outputFile = file;
    return KodeDuvez::DuvezAPI_SUKSES;
}

int DuvezAPI::setOutputDir(const QString& path)
{
    m_outputDir = path;
    return KodeDuvez::DuvezAPI_SUKSES;
}

int DuvezAPI::addCategory(const QString& id, const QString& name, const QStringList& paths)
{
    // "docs/" or "a/../docs" name the folder docs: its entry in the package is named after
    // the last component of the clean path.
    QStringList clean;
    for (const QString& path : paths)
        clean << QDir::cleanPath(path);
    m_categories.append({id, name, clean});
    return KodeDuvez::DuvezAPI_SUKSES;
}

void DuvezAPI::execute(const QVariantMap& ctx)
{
    m_ctx = ctx;
    emit started(ctx);
    ProgresDuvez progress([this](int value, const QString& phase) {
        QVariantMap update = m_ctx;
        update.insert(QStringLiteral("progress"), value);
        update.insert(QStringLiteral("phase"), phase);
        emit updated(update);
    });
    m_progress = &progress;
    const int result = m_mode == Menyandi ? doEncryption(ctx) : doDecryption();
    m_progress = nullptr;
    m_lastErrorCode = result;
    QVariantMap out = ctx;
    if (result != KodeDuvez::DuvezAPI_SUKSES) {
        out.insert(QStringLiteral("lastErrorCode"), result);
        out.insert(QStringLiteral("errorMessage"), KodeDuvez::pesan(result));
    }
    emit finished(out, result == KodeDuvez::DuvezAPI_SUKSES);
}

void DuvezAPI::report(int progress, const QString& phase)
{
    if (m_progress)
        m_progress->set(progress, phase);
}

int DuvezAPI::fail(int code)
{
    return m_lastErrorCode = code;
}

// The pipeline reports 0..50 while sealing (merge, compress, encrypt) and 0..100 while
// opening (decrypt, expand, extract); both map into the current stage of the request.
void DuvezAPI::connectPipeline(EnkripsiDuvez& pipeline)
{
    connect(&pipeline, &EnkripsiDuvez::updateBar, this, [this](int posisi, int) {
        if (!m_progress)
            return;
        QString phase;
        int scale = 100;
        if (m_stageSeals) {
            scale = 50;
            phase = posisi < 5 ? QStringLiteral("merge") : posisi < 15 ? QStringLiteral("compress") : QStringLiteral("encrypt");
        } else {
            phase = posisi < 70 ? QStringLiteral("decrypt") : posisi < 90 ? QStringLiteral("expand") : QStringLiteral("extract");
        }
        m_progress->part(m_stageFrom, m_stageTo, qMin(posisi, scale), scale, phase);
    }, Qt::DirectConnection);
    connect(&pipeline, qOverload<QString, QString>(&EnkripsiDuvez::addLog), this,
            qOverload<QString, QString>(&DuvezAPI::addLog), Qt::DirectConnection);
}

void DuvezAPI::addLog(QString judul_in, QStringList data_in)
{
    for (QString& line : data_in)
        line.prepend(QStringLiteral("*  "));
    addLog(judul_in, data_in.join(QLatin1Char('\n')));
}

void DuvezAPI::addLog(QString judul_in, QString data_in)
{
    if (!m_log || !m_log->isWritable())
        return;
    m_log->write(QStringLiteral("%1:\n%2\n====\n").arg(judul_in, data_in).toLatin1());
}
