// Envelope records: the JSON text of each of a bidder's envelopes, kept in the session
// store under "owner:objId:envelope" (or an explicit key), with a second copy for the
// receipt pages under the same key followed by ":struk".
#include "Core.h"

#include "CoreLogging.h"
#include "StorageInterface.h"
#include "Utils.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

const QString kEnvelopes = QStringLiteral("envelopes");
const QByteArray kStrukSuffix = QByteArrayLiteral(":struk");

QByteArray recordKey(const QVariantMap& ctx, const QString& name, const QString& explicitKey)
{
    return Utils::envelopeKey(ctx, name, explicitKey).toLatin1();
}

// The content as given by the page: text is kept as its UTF-8 bytes, bytes as they are;
// an object or a list handed over as such is kept as its JSON text, not lost.
QByteArray contentBytes(const QVariant& value)
{
    if (value.type() == QVariant::ByteArray)
        return value.toByteArray();
    if (value.type() == QVariant::Map || value.type() == QVariant::Hash)
        return QJsonDocument::fromVariant(value.toMap()).toJson(QJsonDocument::Compact);
    if (value.type() == QVariant::List || value.type() == QVariant::StringList)
        return QJsonDocument::fromVariant(value.toList()).toJson(QJsonDocument::Compact);
    return value.toString().toUtf8();
}

// Content that parses as JSON comes back as a list or an object; anything else (also an
// empty value) comes back as the text it is.
QVariant contentValue(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        return QString::fromUtf8(bytes);
    if (document.isArray())
        return document.array().toVariantList();
    return document.object().toVariantMap();
}

} // namespace

void Core::onEnvelopeSave(QVariantMap ctx)
{
    qCDebug(lcCore) << "Core::onEnvelopeSave()"
                    << "start";
    // Packages and receipts made from earlier contents no longer match the envelopes.
    removeFileRHS();
    const auto store = session();
    if (!store) {
        emit saved(refusal(tr("Session is not loaded")));
        return;
    }
    const QString wrongKey = sessionRefusal(ctx, text(ctx, QStringLiteral("key")), tr("Session is not loaded"));
    if (!wrongKey.isEmpty()) {
        emit saved(refusal(wrongKey));
        return;
    }
    const QVariantList bundles = ctx.value(QStringLiteral("bundles")).toList();
    for (const QVariant& item : bundles) {
        const QVariantMap bundle = item.toMap();
        const QByteArray key
            = recordKey(bundle, text(bundle, QStringLiteral("name")), text(bundle, QStringLiteral("key")));
        const QVariant val = bundle.value(QStringLiteral("val"));
        const QByteArray content = contentBytes(val);
        const int stored = store->set(key, content);
        store->set(key + kStrukSuffix, content);
        logEvent(QStringLiteral("Core::onEnvelopeSave;") + val.toString());
        if (stored == 0) {
            qCDebug(lcCore) << "Core::onEnvelopeSave()"
                            << "failed to store an envelope";
            emit saved(refusal(tr("Failed to save envelope to db")));
            return;
        }
    }
    QVariantMap answer;
    Utils::copyAdditionalKeys(ctx, answer);
    answer[kOwner] = ctx.value(kOwner);
    answer[kObjId] = ctx.value(kObjId);
    answer[kEnvelopes] = ctx.value(kEnvelopes);
    answer[kSuccess] = true;
    emit saved(answer);
    qCDebug(lcCore) << "Core::onEnvelopeSave()"
                    << "end";
}

void Core::onEnvelopeSaveCheck(QVariantMap ctx)
{
    const QString owner = text(ctx, kOwner);
    const QString objId = text(ctx, kObjId);
    if (owner.isEmpty() || objId.isEmpty()) {
        emit saveChecked(refusal(QStringLiteral("owner and objId are required")));
        return;
    }
    QStringList names = ctx.value(kEnvelopes).toStringList();
    if (names.isEmpty())
        names << text(ctx, QStringLiteral("name"));
    const auto store = session();
    if (!store) {
        emit saveChecked(refusal(QStringLiteral("session is not loaded")));
        return;
    }
    QVariantMap result;
    for (const QString& name : qAsConst(names)) {
        if (name.isEmpty()) {
            emit saveChecked(refusal(QStringLiteral("envelope name is empty")));
            return;
        }
        const QByteArray stored = store->get(recordKey(ctx, name, text(ctx, QStringLiteral("key"))));
        QVariantMap entry { { QStringLiteral("exists"), !stored.isEmpty() } };
        if (!stored.isEmpty()) {
            const QByteArray& separator = StorageInterface::valueSeparator();
            const int at = stored.indexOf(separator);
            const QString date = at < 0 ? QString() : QString::fromLatin1(stored.mid(at + separator.size()));
            entry[QStringLiteral("value")] = QString::fromUtf8(StorageInterface::valuePart(stored));
            entry[QStringLiteral("lastModified")] = QDateTime::fromString(date, Qt::TextDate);
        }
        result[name] = entry;
    }
    QVariantMap answer;
    Utils::copyAdditionalKeys(ctx, answer);
    answer[QStringLiteral("task")] = ctx.value(QStringLiteral("task"));
    answer[kOwner] = owner;
    answer[kObjId] = objId;
    answer[QStringLiteral("result")] = result;
    answer[kSuccess] = true;
    emit saveChecked(answer);
}

void Core::onEnvelopeLoad(QVariantMap ctx)
{
    if (!session()) {
        emit loaded(refusal(QStringLiteral("session is not loaded")));
        return;
    }
    const QString wrongKey
        = sessionRefusal(ctx, text(ctx, QStringLiteral("key")), QStringLiteral("session is not loaded"));
    if (!wrongKey.isEmpty()) {
        emit loaded(refusal(wrongKey));
        return;
    }
    if (text(ctx, kOwner).isEmpty() || text(ctx, kObjId).isEmpty()) {
        emit loaded(refusal(QStringLiteral("owner and objId are required")));
        return;
    }
    emit loaded(readEnvelopes(ctx, false));
}

void Core::onEnvelopeLoadForStruk(QVariantMap ctx)
{
    if (!session()) {
        emit loadedForStruk(refusal(QStringLiteral("session is not loaded")));
        return;
    }
    emit loadedForStruk(readEnvelopes(ctx, true));
}

QVariantMap Core::readEnvelopes(const QVariantMap& ctx, bool forStruk)
{
    const auto store = session();
    QVariantMap envelopes;
    const QVariantList names = ctx.value(kEnvelopes).toList();
    for (const QVariant& item : names) {
        const QString name = item.toString();
        QByteArray key = recordKey(ctx, name, text(ctx, QStringLiteral("key")));
        if (forStruk)
            key += kStrukSuffix;
        QByteArray content = store ? StorageInterface::valuePart(store->get(key)) : QByteArray();
        // Loading withdraws the tender's opened price offers; the content is only given
        // back while an opened price folder of the tender remains.
        if (!forStruk && !checkDirHarga(ctx))
            content.clear();
        envelopes[name] = contentValue(content);
    }
    QVariantMap answer;
    Utils::copyAdditionalKeys(ctx, answer);
    answer[kEnvelopes] = envelopes;
    answer[kOwner] = ctx.value(kOwner);
    answer[kObjId] = ctx.value(kObjId);
    answer[kSuccess] = true;
    return answer;
}
