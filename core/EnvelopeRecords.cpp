/*
 * Saves, checks and reads a bidder's envelope contents in the session store that SessionContext
 * holds. save writes each bundle twice: under its record key, and under that key followed by
 * ":struk". loadForReceipt reads the second copy, while load reads the first. Each public method
 * answers through one signal, either a refusal or the answerFor frame. Reads keep only the value
 * part of what is stored and turn JSON text back into lists or maps.
 */
#include "EnvelopeRecords.h"

#include "CoreLogging.h"
#include "FileHelpers.h"
#include "SessionContext.h"
#include "StorageInterface.h"
#include "Utils.h"
#include "WorkspaceCleanup.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

const QString kEnvelopes = QStringLiteral("envelopes");
const QString kKey = QStringLiteral("key");
const QString kName = QStringLiteral("name");
const QByteArray kReceiptSuffix = QByteArrayLiteral(":struk");

QByteArray recordKey(const QVariantMap& ctx, const QString& name, const QString& explicitKey)
{
    // The key goes to the store as Latin-1 bytes, so characters outside Latin-1 are not kept as
    // they are.
    return Utils::envelopeKey(ctx, name, explicitKey).toLatin1();
}

// The content as given by the page: text is kept as its UTF-8 bytes, bytes as they are;
// an object or a list handed over as such is kept as its JSON text, not lost.
QByteArray contentBytes(const QVariant& value)
{
    // Example: the map {"a":1} is stored as the bytes {"a":1}, and the text "abc" as its three
    // UTF-8 bytes.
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
    // A parse error, which empty bytes also give, returns the bytes as text, so a plain string
    // saved by save reads back as that string.
    if (error.error != QJsonParseError::NoError || document.isNull())
        return QString::fromUtf8(bytes);
    if (document.isArray())
        return document.array().toVariantList();
    return document.object().toVariantMap();
}

// The answer's frame: the keys the page passes along, the tender and "success" true.
QVariantMap answerFor(const QVariantMap& ctx)
{
    QVariantMap answer;
    Utils::copyAdditionalKeys(ctx, answer);
    answer[kOwner] = ctx.value(kOwner);
    answer[kObjId] = ctx.value(kObjId);
    answer[kSuccess] = true;
    return answer;
}

} // namespace

EnvelopeRecords::EnvelopeRecords(
    SessionContext* context, FileHelpers* files, WorkspaceCleanup* cleanup, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_files(files)
    , m_cleanup(cleanup)
{
}

void EnvelopeRecords::save(const QVariantMap& ctx)
{
    qCDebug(lcCore) << "Core::onEnvelopeSave()"
                    << "start";
    // Packages and receipts made from earlier contents no longer match the envelopes.
    m_cleanup->removePackagesAndReceipts();
    // Refusal order: no session loaded, then the session's own refusal for the key, then a store
    // failure. The first non-empty text is what gets sent.
    QString refusalText = m_context->session() ? QString() : CoreText::tr("Session is not loaded");
    if (refusalText.isEmpty())
        refusalText = m_context->sessionRefusal(ctx, text(ctx, kKey), CoreText::tr("Session is not loaded"));
    if (refusalText.isEmpty())
        refusalText = storeBundles(ctx.value(QStringLiteral("bundles")).toList());
    if (!refusalText.isEmpty()) {
        emit saved(refusal(refusalText));
        return;
    }
    // The answer echoes the page's "envelopes" value, not what was stored.
    QVariantMap answer = answerFor(ctx);
    answer[kEnvelopes] = ctx.value(kEnvelopes);
    emit saved(answer);
    qCDebug(lcCore) << "Core::onEnvelopeSave()"
                    << "end";
}

QString EnvelopeRecords::storeBundles(const QVariantList& bundles)
{
    const auto store = m_context->session();
    for (const QVariant& item : bundles) {
        const QVariantMap bundle = item.toMap();
        // Each bundle brings its own name and optional key, so the record key comes from the
        // bundle, not from the request.
        const QByteArray key = recordKey(bundle, text(bundle, kName), text(bundle, kKey));
        const QVariant val = bundle.value(QStringLiteral("val"));
        const QByteArray content = contentBytes(val);
        const int stored = store->set(key, content);
        // Only the main copy's result decides failure; the result of the receipt copy is not
        // looked at.
        store->set(key + kReceiptSuffix, content);
        m_context->logEvent(QStringLiteral("Core::onEnvelopeSave;") + val.toString(), false);
        // A failing bundle stops the loop, but bundles stored before it stay stored.
        if (stored == 0) {
            qCDebug(lcCore) << "Core::onEnvelopeSave()"
                            << "failed to store an envelope";
            return CoreText::tr("Failed to save envelope to db");
        }
    }
    return QString();
}

void EnvelopeRecords::checkSaved(const QVariantMap& ctx)
{
    // owner and objId are checked before the session, so a request without them is refused even
    // when no session is loaded.
    if (text(ctx, kOwner).isEmpty() || text(ctx, kObjId).isEmpty()) {
        emit saveChecked(refusal(QStringLiteral("owner and objId are required")));
        return;
    }
    QStringList names = ctx.value(kEnvelopes).toStringList();
    // Without an "envelopes" list, the single "name" is checked; any empty name refuses the whole
    // request.
    if (names.isEmpty())
        names << text(ctx, kName);
    if (!m_context->session()) {
        emit saveChecked(refusal(QStringLiteral("session is not loaded")));
        return;
    }
    QVariantMap result;
    for (const QString& name : qAsConst(names)) {
        if (name.isEmpty()) {
            emit saveChecked(refusal(QStringLiteral("envelope name is empty")));
            return;
        }
        result[name] = savedEntry(ctx, name);
    }
    QVariantMap answer = answerFor(ctx);
    answer[kOwner] = text(ctx, kOwner);
    answer[kObjId] = text(ctx, kObjId);
    answer[QStringLiteral("task")] = ctx.value(QStringLiteral("task"));
    answer[QStringLiteral("result")] = result;
    emit saveChecked(answer);
}

QVariantMap EnvelopeRecords::savedEntry(const QVariantMap& ctx, const QString& name) const
{
    const auto store = m_context->session();
    const QByteArray stored = store ? store->get(recordKey(ctx, name, text(ctx, kKey))) : QByteArray();
    QVariantMap entry { { QStringLiteral("exists"), !stored.isEmpty() } };
    if (!stored.isEmpty()) {
        // The stored bytes are the value, the separator, then the save time as text. The time is
        // read after the first separator in Qt::TextDate form; with no separator, lastModified is
        // an invalid date.
        const QByteArray& separator = StorageInterface::valueSeparator();
        const int at = stored.indexOf(separator);
        const QString date = at < 0 ? QString() : QString::fromLatin1(stored.mid(at + separator.size()));
        entry[QStringLiteral("value")] = QString::fromUtf8(StorageInterface::valuePart(stored));
        entry[QStringLiteral("lastModified")] = QDateTime::fromString(date, Qt::TextDate);
    }
    return entry;
}

void EnvelopeRecords::load(const QVariantMap& ctx)
{
    // Same refusal order as save, with the owner and objId check last.
    QString refusalText = m_context->session() ? QString() : QStringLiteral("session is not loaded");
    if (refusalText.isEmpty())
        refusalText = m_context->sessionRefusal(ctx, text(ctx, kKey), QStringLiteral("session is not loaded"));
    if (refusalText.isEmpty() && (text(ctx, kOwner).isEmpty() || text(ctx, kObjId).isEmpty()))
        refusalText = QStringLiteral("owner and objId are required");
    emit loaded(refusalText.isEmpty() ? readEnvelopes(ctx, false) : refusal(refusalText));
}

void EnvelopeRecords::loadForReceipt(const QVariantMap& ctx)
{
    // The receipt read only checks that a session is loaded; it has no key refusal and no owner
    // check.
    if (!m_context->session()) {
        emit loadedForStruk(refusal(QStringLiteral("session is not loaded")));
        return;
    }
    emit loadedForStruk(readEnvelopes(ctx, true));
}

QVariantMap EnvelopeRecords::readEnvelopes(const QVariantMap& ctx, bool forReceipt)
{
    const auto store = m_context->session();
    QVariantMap envelopes;
    const QVariantList names = ctx.value(kEnvelopes).toList();
    // Loading withdraws the tender's opened price offers. Only while an opened price folder
    // of the tender stays on disk (its removal failed) are the values kept from the page.
    const bool offersRemain = !forReceipt && m_files->checkPriceFolder(ctx);
    for (const QVariant& item : names) {
        const QString name = item.toString();
        QByteArray key = recordKey(ctx, name, text(ctx, kKey));
        if (forReceipt)
            key += kReceiptSuffix;
        // Without a store, every envelope reads as empty bytes, which contentValue returns as "".
        QByteArray content = store ? StorageInterface::valuePart(store->get(key)) : QByteArray();
        // Cleared content reaches the page as empty text for each envelope.
        if (offersRemain)
            content.clear();
        envelopes[name] = contentValue(content);
    }
    QVariantMap answer = answerFor(ctx);
    answer[kEnvelopes] = envelopes;
    return answer;
}
