#include "EnvelopeEncryptionCheckTask.h"

#include "Core.h"
#include "PackageFiles.h"
#include "Utils.h"

#include <QDir>
#include <QFileInfo>

#include "CoreAnswers.h"

using namespace CoreAnswers;

EnvelopeEncryptionCheckTask::EnvelopeEncryptionCheckTask(const QVariantMap& ctx, Core* core)
    : m_ctx(ctx)
    , m_core(core)
    , m_workspace(core->userWorkspace())
{
    setAutoDelete(true);
}

void EnvelopeEncryptionCheckTask::run()
{
    emit packChecked(check());
}

QVariantMap EnvelopeEncryptionCheckTask::check() const
{
    const QString dir = m_workspace + QStringLiteral("/data/packages");
    QDir().mkpath(dir);
    const QString owner = m_ctx.value(QStringLiteral("owner")).toString();
    const QString objId = m_ctx.value(QStringLiteral("objId")).toString();
    if (owner.isEmpty() || objId.isEmpty())
        return refusal(QStringLiteral("owner and objId are required"));
    if (!Core::hasSafeNames(m_ctx, { QStringLiteral("owner"), QStringLiteral("objId") }))
        return refusal(PackageFiles::invalidNameText());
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
            + m_core->fileNameFromCtx({ { QStringLiteral("owner"), owner }, { QStringLiteral("objId"), objId },
                                          { QStringLiteral("name"), name } },
                QStringLiteral(".rhs"));
        const QFileInfo info(file);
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
    QVariantMap answer { { QStringLiteral("task"), m_ctx.value(QStringLiteral("task")) },
        { QStringLiteral("owner"), owner }, { QStringLiteral("objId"), objId }, { QStringLiteral("result"), result },
        { QStringLiteral("success"), true } };
    Utils::copyAdditionalKeys(m_ctx, answer);
    return answer;
}
