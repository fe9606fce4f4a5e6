/*
 * Runs on the worker pool and reports, through one packChecked signal, which envelope packages of
 * a tender exist in <workspace>/data/packages. check() first validates owner, objId and every
 * envelope name. For each package file that exists, it then records the path, a package-magic
 * check, the MD5 and the modification time. A refusal for any one name replaces the whole answer.
 */
#include "EnvelopeEncryptionCheckTask.h"

#include "FileHelpers.h"
#include "PackageFiles.h"
#include "SessionContext.h"
#include "Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "CoreAnswers.h"

using namespace CoreAnswers;

EnvelopeEncryptionCheckTask::EnvelopeEncryptionCheckTask(const QVariantMap& ctx, const QString& workspace)
    : m_ctx(ctx)
    , m_workspace(workspace)
{
    // The pool deletes the task once run() returns, so nothing may keep a pointer to it after
    // that.
    setAutoDelete(true);
}

void EnvelopeEncryptionCheckTask::run()
{
    emit packChecked(check());
}

QVariantMap EnvelopeEncryptionCheckTask::check() const
{
    const QString dir = m_workspace + QStringLiteral("/data/packages");
    // The folder is made before any check, so it exists even when the request is refused.
    QDir().mkpath(dir);
    const QString owner = m_ctx.value(kOwner).toString();
    const QString objId = m_ctx.value(kObjId).toString();
    if (owner.isEmpty() || objId.isEmpty())
        return refusal(QStringLiteral("owner and objId are required"));
    if (!SessionContext::hasSafeNames(m_ctx, { kOwner, kObjId }))
        return refusal(PackageFiles::invalidNameText());
    // Without an "envelopes" list, the single "name" is checked instead; a name given twice just
    // rewrites its entry.
    QStringList names = m_ctx.value(QStringLiteral("envelopes")).toStringList();
    if (names.isEmpty())
        names << m_ctx.value(QStringLiteral("name")).toString();
    QVariantMap result;
    for (const QString& name : qAsConst(names)) {
        if (name.isEmpty())
            return refusal(QStringLiteral("envelope name is empty"));
        if (!Utils::isSafePathComponent(name))
            return refusal(PackageFiles::invalidNameText());
        const QString file = dir + QLatin1Char('/')
            + FileHelpers::packageFileName(
                { { kOwner, owner }, { kObjId, objId }, { QStringLiteral("name"), name } }, QStringLiteral(".rhs"));
        const QFileInfo info(file);
        // A missing package gets only "exists" false, with no path or checksum.
        QVariantMap entry { { QStringLiteral("exists"), info.exists() } };
        if (info.exists()) {
            entry[QStringLiteral("filePath")] = file;
            entry[QStringLiteral("fileDirPath")] = dir;
            entry[QStringLiteral("isRHS")] = Utils::checkFileMagic(file, QLatin1String(PackageFiles::kLegacyMagicHex));
            entry[QStringLiteral("md5")] = Utils::checksum(file);
            entry[QStringLiteral("lastModified")] = info.lastModified();
        }
        result[name] = entry;
    }
    QVariantMap answer { { QStringLiteral("task"), m_ctx.value(QStringLiteral("task")) }, { kOwner, owner },
        { kObjId, objId }, { QStringLiteral("result"), result }, { kSuccess, true } };
    // The page's pass-along keys are added after the answer's own fields.
    Utils::copyAdditionalKeys(m_ctx, answer);
    return answer;
}
