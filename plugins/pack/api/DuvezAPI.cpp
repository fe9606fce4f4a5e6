/*
 * Drives one sealing or opening request: the setters record the key, package paths and categories,
 * then execute runs the mode's work and turns its PackResult into the finished signal. While
 * execute runs, a DuvezProgress on its stack is reachable through m_progress, so report and the
 * pipeline's updateBar handler forward progress only during a request. Before each pipeline call,
 * m_stageFrom, m_stageTo and m_stageSeals say where its positions land in the whole request. The
 * metadata log goes to a caller's device or to a file that openLog makes in the work folder, and
 * closeLog has to run before that folder is removed.
 */
#include "DuvezAPI.h"

#include "DuvezCode.h"
#include "DuvezProgress.h"
#include "PackLogging.h"
#include "pipeline/EnkripsiDuvez.h"

#include <QDir>
#include <QFile>

// Any value other than Opening (1) becomes Sealing, so a mode of 5 seals.
DuvezAPI::DuvezAPI(int mode)
    : QObject(nullptr)
    , m_mode(mode == Opening ? Opening : Sealing)
{
}

DuvezAPI::~DuvezAPI() = default;

int DuvezAPI::setKey(const QString& keyText)
{
    // A failed parse clears both the components and the text, so a key accepted earlier does not
    // outlive a bad one; the code is also kept as lastErrorCode.
    const KeyText::Result h = m_mode == Sealing ? KeyText::readPublic(keyText) : KeyText::readPrivate(keyText);
    if (!h.ok) {
        addLog(h.logTitle, h.logText);
        m_keyComponents = KeyText::Components();
        m_keyText.clear();
        return m_lastErrorCode = DuvezCode::KeyInvalid;
    }
    m_keyComponents = h.components;
    m_keyText = keyText;
    return m_lastErrorCode = DuvezCode::DuvezAPI_SUKSES;
}

int DuvezAPI::setSourceFile(const QString& path)
{
    m_source = path;
    // Only the end of the name is tested, so "a.rhs" and "arhs" both pass; the path is stored even
    // when refused with CategoryFailed.
    if (!path.endsWith(QLatin1String("rhs"))) {
        qCDebug(lcPack) << "bukan rhs";
        return DuvezCode::CategoryFailed;
    }
    return DuvezCode::DuvezAPI_SUKSES;
}

int DuvezAPI::setOutputFile(const QString& file)
{
    // Opening restores into a folder, so an output file is refused here, and doDecryption refuses
    // the request too if one was set.
    if (m_mode == Opening)
        return DuvezCode::NotAFolder;
    m_outputFile = file;
    return DuvezCode::DuvezAPI_SUKSES;
}

int DuvezAPI::setOutputDir(const QString& path)
{
    m_outputDir = path;
    return DuvezCode::DuvezAPI_SUKSES;
}

int DuvezAPI::addCategory(const QString& id, const QString& name, const QStringList& paths)
{
    // "docs/" or "a/../docs" name the folder docs: its entry in the package is named after
    // the last component of the clean path.
    QStringList clean;
    // Categories accumulate over calls in the order given; nothing here replaces or drops an
    // earlier one with the same id.
    for (const QString& path : paths)
        clean << QDir::cleanPath(path);
    m_categories.append({ id, name, clean });
    return DuvezCode::DuvezAPI_SUKSES;
}

void DuvezAPI::execute(const QVariantMap& ctx)
{
    // Kept so the progress callback can build each update from the request's own ctx.
    m_ctx = ctx;
    emit started(ctx);
    // The progress object lives only for this call: m_progress points at it during the work and is
    // reset to null right after, so later report calls or pipeline signals do nothing.
    DuvezProgress progress([this](int value, const QString& phase) {
        QVariantMap update = m_ctx;
        update.insert(QStringLiteral("progress"), value);
        update.insert(QStringLiteral("phase"), phase);
        emit updated(update);
    });
    m_progress = &progress;
    const PackResult result = m_mode == Sealing ? doEncryption(ctx) : doDecryption();
    m_progress = nullptr;
    m_lastErrorCode = result.code();
    m_lastReason = result.reason();
    QVariantMap out = ctx;
    // Only a failure adds lastErrorCode and errorMessage; on success finished carries ctx
    // unchanged. With filename "a.rhs", code 6 and no cause name, the warning reads "opening a.rhs
    // failed, code 6:" followed by the reason.
    if (!result) {
        const QString cause = result.causeName();
        QString what = m_mode == Sealing ? QStringLiteral("sealing") : QStringLiteral("opening");
        const QString name = ctx.value(QStringLiteral("filename")).toString();
        if (!name.isEmpty())
            what += QLatin1Char(' ') + name;
        what += QStringLiteral(" failed, code %1").arg(result.code());
        if (!cause.isEmpty())
            what += QStringLiteral(" (%1)").arg(cause);
        qCWarning(lcPack).noquote() << what + QLatin1Char(':') << result.reason();
        out.insert(QStringLiteral("lastErrorCode"), result.code());
        out.insert(QStringLiteral("errorMessage"), errorMessage(result));
    }
    emit finished(out, result.isOk());
}

// The fixed text of the code, then what the bidder can do about it when we know.
QString DuvezAPI::errorMessage(const PackResult& result)
{
    // With empty advice only the code's text is returned, and success gives an empty string.
    const QString advice = result.advice();
    const QString text = DuvezCode::message(result.code());
    return advice.isEmpty() ? text : text + QLatin1Char(' ') + advice;
}

QString DuvezAPI::metadataLogName()
{
    return QStringLiteral("metaDataTersandi.vqzlog");
}

void DuvezAPI::openLog(const QString& workFolder)
{
    // A device set through setLogDevice, or a log already open, is kept and no file is made.
    if (m_log)
        return;
    m_ownLog.reset(new QFile(workFolder + QLatin1Char('/') + metadataLogName()));
    // Truncate starts each request's log empty; if opening fails m_log stays null and addLog drops
    // every line while the request goes on.
    if (m_ownLog->open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_log = m_ownLog.data();
    else
        qCWarning(lcPack) << "DuvezAPI: no metadata log:" << m_ownLog->fileName() << m_ownLog->errorString();
}

void DuvezAPI::closeLog()
{
    // Only the engine's own file is closed; a caller's device is left open and still set.
    if (!m_ownLog)
        return;
    // m_log is cleared before the file is freed, so addLog cannot write to a deleted device.
    m_log = nullptr;
    m_ownLog->close();
    m_ownLog.reset();
}

// An opened package leaves its log in the output folder; it tells the bidder's tools that the
// folder holds an opened package. The copy never changes the request's result.
void DuvezAPI::keepLog(const QString& folder)
{
    if (!m_ownLog)
        return;
    // Flushed first so the copy holds every line written so far.
    m_ownLog->flush();
    const QString target = QDir(folder).filePath(metadataLogName());
    // QFile::copy does not overwrite, so a log left by an earlier opening in the same folder is
    // removed first.
    QFile::remove(target);
    if (!QFile::copy(m_ownLog->fileName(), target))
        qCWarning(lcPack) << "DuvezAPI: metadata log not kept in" << folder;
}

void DuvezAPI::report(int progress, const QString& phase)
{
    if (m_progress)
        m_progress->set(progress, phase);
}

// The pipeline reports 0..50 while sealing (merge, compress, encrypt) and 0..100 while
// opening (decrypt, expand, extract); both map into the current stage of the request.
void DuvezAPI::connectPipeline(EnkripsiDuvez& pipeline)
{
    connect(
        &pipeline, &EnkripsiDuvez::updateBar, this,
        [this](int posisi, int) {
            // The connection is direct, so this runs in the emitting thread at the moment of the
            // signal and sees m_progress as execute set it.
            if (!m_progress)
                return;
            QString phase;
            int scale = 100;
            // Sealing position 10 in stage 0..30 is "compress" and maps to 0 + 30*10/50 = 6;
            // opening position 80 in stage 20..60 is "expand" and maps to 20 + 40*80/100 = 52.
            if (m_stageSeals) {
                scale = 50;
                phase = posisi < 5 ? QStringLiteral("merge")
                    : posisi < 15  ? QStringLiteral("compress")
                                   : QStringLiteral("encrypt");
            } else {
                phase = posisi < 70 ? QStringLiteral("decrypt")
                    : posisi < 90   ? QStringLiteral("expand")
                                    : QStringLiteral("extract");
            }
            // qMin keeps a position above the scale from running past the stage's end.
            m_progress->part(m_stageFrom, m_stageTo, qMin(posisi, scale), scale, phase);
        },
        Qt::DirectConnection);
    connectLog(&pipeline);
}

void DuvezAPI::addLog(QString judul_in, QStringList data_in)
{
    // Each line gets a "*  " prefix before joining, so {"a","b"} becomes "*  a\n*  b".
    for (QString& line : data_in)
        line.prepend(QStringLiteral("*  "));
    addLog(judul_in, data_in.join(QLatin1Char('\n')));
}

void DuvezAPI::addLog(QString judul_in, QString data_in)
{
    // Lines are dropped when no log is open, the device is not writable, or the QPointer went null
    // because the device was destroyed.
    if (!m_log || !m_log->isWritable())
        return;
    // Each entry is the title and a colon, the text, then a "====" line; characters outside
    // Latin-1 turn into '?'.
    m_log->write(QStringLiteral("%1:\n%2\n====\n").arg(judul_in, data_in).toLatin1());
}
