/*
 * Collects each bidder's price document for one tender envelope from the workspace, off the
 * caller's thread. collect() checks the identifiers, walks each bidder folder, picks the
 * envelope's price folder and the first JSON file that parses in it. It then normalises each
 * document's summary total and builds the payload and the token-bearing post URL. run() hands that
 * one outcome map to the delivery callback.
 */
#include "SortingTask.h"

#include "CoreLogging.h"
#include "LogRedaction.h"
#include "Utils.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kSummary = QStringLiteral("summary");
const QString kTotal = QStringLiteral("total");

QVariantMap refusal(const QString& text)
{
    return { { QStringLiteral("success"), false }, { QStringLiteral("errorMessage"), text } };
}

QString text(const QVariantMap& ctx, const char* key)
{
    return ctx.value(QString::fromLatin1(key)).toString();
}

// The folder names that mark a bidder's price category inside an opened envelope.
bool isPriceFolder(const QString& name)
{
    // The price folder is recognised by a substring of its name, so any folder name containing one
    // of these marks matches.
    return name.contains(QLatin1String("Harga - Detil")) || name.contains(QLatin1String("Harga ~ Detail"))
        || name.contains(QLatin1String("harga rhs"));
}

bool isCandidate(const QString& name)
{
    if (name == QLatin1String("README.txt"))
        return false;
    // README.txt is never read; any other .json or .txt file, or a name starting with "qt_temp.",
    // is tried.
    return name.endsWith(QLatin1String(".json")) || name.startsWith(QLatin1String("qt_temp."))
        || name.endsWith(QLatin1String(".txt"));
}

// A total is a JSON number or a text that reads as one; anything else (a word, a map,
// true/false) is not a total.
bool totalText(const QVariant& value, QString* total)
{
    // For example, 12.5 gives "12.5", the text "1200" gives "1200", while "abc", an empty text or
    // true give no total.
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        *total = value.toString();
        return true;
    case QMetaType::QString: {
        bool ok = false;
        value.toString().toDouble(&ok);
        if (ok)
            *total = value.toString();
        return ok;
    }
    default:
        return false;
    }
}

QStringList subfolders(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

bool hasPlainNames(const QVariantMap& ctx)
{
    // Each of the three names must pass, and the check stops at the first that fails.
    for (const char* key : { "owner", "objId", "envelope" }) {
        if (!Utils::isSafePathComponent(text(ctx, key)))
            return false;
    }
    const QString prefix = text(ctx, "prefix");
    // The prefix is optional, so only a non-empty one is checked.
    return prefix.isEmpty() || Utils::isSafePathComponent(prefix);
}

} // namespace

SortingTask::SortingTask(const QVariantMap& ctx, const QString& workspace, Delivery deliver)
    : m_ctx(ctx)
    , m_workspace(workspace)
    , m_deliver(std::move(deliver))
{
    // The task is owned through shared pointers, so the pool must not delete it after run().
    setAutoDelete(false);
}

SortingTask::~SortingTask() = default;

void SortingTask::run()
{
    const QVariantMap outcome = collect(m_ctx, m_workspace);
    // With no delivery callback the outcome is computed and dropped.
    if (m_deliver)
        m_deliver(outcome);
}

QVariantMap SortingTask::normalisedSummary(const QVariant& summary, bool* readable)
{
    QString total;
    *readable = totalText(summary, &total) || totalText(summary.toMap().value(kTotal), &total);
    if (*readable)
        return { { kTotal, total } };
    return { { kTotal, -1 } };
}

QString SortingTask::priceFolderName(const QString& envelopeDir, const QString& envelope)
{
    const QStringList names = subfolders(envelopeDir);
    // Subfolders come in name order, so the first matching name wins when several match.
    for (int i = 0; i < names.size(); ++i) {
        qCDebug(lcCore) << "envelope at " << i << names.at(i);
        if (isPriceFolder(names.at(i)))
            return names.at(i);
    }
    // With no matching folder, or no envelope folder at all, the fallback "<envelope>.rhs" is used
    // and may not exist.
    return envelope + QStringLiteral(".rhs");
}

bool SortingTask::readPriceDocument(const QString& folder, QVariantMap* document, QString* fileName)
{
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    if (files.isEmpty()) {
        qCDebug(lcCore) << "SortingTask::run()"
                        << "file doesn't exist";
        return false;
    }
    // Files are tried in name order; one that cannot be opened or does not parse is skipped, and
    // the first that parses is used.
    for (const QString& name : files) {
        if (!isCandidate(name))
            continue;
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError error {};
        const QJsonDocument parsed = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error == QJsonParseError::NoError) {
            *document = parsed.toVariant().toMap();
            *fileName = name;
            return true;
        }
        qCDebug(lcCore) << "SortingTask::run()"
                        << "invalid content";
        qCDebug(lcCore) << "SortingTask::run()"
                        << "trying next file";
    }
    return false;
}

QVariantMap SortingTask::collect(const QVariantMap& ctx, const QString& workspace)
{
    const QString owner = text(ctx, "owner");
    const QString objId = text(ctx, "objId");
    const QString envelope = text(ctx, "envelope");
    const QUrl url = ctx.value(QStringLiteral("url")).toUrl();
    const QString token = text(ctx, "accessToken");
    const QString prefix = text(ctx, "prefix");

    // Every one of these names becomes a folder below the workspace.
    if (owner.isEmpty() || objId.isEmpty() || envelope.isEmpty() || !hasPlainNames(ctx))
        return refusal(QStringLiteral("identifier is required"));
    if (!url.isValid())
        return refusal(QStringLiteral("url is invalid"));
    if (token.isEmpty())
        return refusal(QStringLiteral("access token is required"));

    // For workspace "/w", owner "o" and objId "7" the base is "/w/data/biddings/o/7/"; with prefix
    // "p" it is "/w/data/biddings/p/".
    const QString base = workspace + QStringLiteral("/data/biddings")
        + (prefix.isEmpty() ? QStringLiteral("/%1/%2/").arg(owner, objId) : QStringLiteral("/%1/").arg(prefix));
    qCDebug(lcCore) << "SortingTask::run() path" << base;
    const QStringList bidders = subfolders(base);
    if (bidders.isEmpty()) {
        qCDebug(lcCore) << "SortingTask::run()"
                        << "no dirs";
        return refusal(QStringLiteral("no dirs"));
    }

    QVariantList data;
    // A bidder without a price folder or a readable document is skipped, so data may end up empty
    // while the outcome is still success.
    for (const QString& bidder : bidders) {
        QString dir = base + bidder + QStringLiteral("/unpacked/") + envelope + QLatin1Char('/');
        qCDebug(lcCore) << "envelope dir: " << dir;
        const QString selected = priceFolderName(dir, envelope);
        qCDebug(lcCore) << "selected envelope: " << selected;
        dir += selected;
        qCDebug(lcCore) << "SortingTask::run()"
                        << "envelopeDir" << dir;
        if (!QFileInfo(dir).isDir())
            continue;
        QVariantMap document;
        QString fileName;
        if (!readPriceDocument(dir, &document, &fileName))
            continue;
        qCDebug(lcCore).noquote() << fileName + QStringLiteral(" **parsed**");
        document[QStringLiteral("objId")] = objId;
        // "owner" in each entry is the bidder's folder name, overwriting any owner the document
        // held.
        document[QStringLiteral("owner")] = bidder;
        bool readable = false;
        document[kSummary] = normalisedSummary(document.value(kSummary), &readable);
        if (!readable)
            qCDebug(lcCore).noquote() << bidder + QStringLiteral("something wrong with the summary total!");
        data.append(document);
    }
    qCDebug(lcCore) << "SortingTask::run()"
                    << "seems ok";

    const QVariantMap payload { { QStringLiteral("data"), data }, { QStringLiteral("objId"), objId },
        { QStringLiteral("owner"), owner } };
    QUrl target = url;
    QUrlQuery query;
    // The token is percent-encoded here, and setQuery replaces any query the given URL had.
    query.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    target.setQuery(query);
    // The same payload goes out twice: as a map, and as compact JSON text under
    // "oldFormatPayload".
    return { { QStringLiteral("url"), target }, { QStringLiteral("success"), true },
        { QStringLiteral("payload"), payload },
        { QStringLiteral("oldFormatPayload"),
            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact)) },
        { QStringLiteral("objId"), objId }, { QStringLiteral("owner"), owner } };
}
