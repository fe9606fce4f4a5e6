/*
 * Helpers the document pages call. They cover size texts for file lists, package file names and
 * checksums, and listings of unpacked and category folders. They also cover withdrawing opened
 * price folders, opening links on the desktop, and small reads of workspace files and network
 * adapters. Paths are built from the SessionContext workspace plus page values, and page values
 * that become path parts are checked first with hasSafeNames or isSafePathComponent. Screen may be
 * null: the methods that need it then do nothing or answer "".
 */
#include "FileHelpers.h"

#include "CoreLogging.h"
#include "Screen.h"
#include "SessionContext.h"
#include "Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

const QString kBiddings = QStringLiteral("/data/biddings/");

} // namespace

FileHelpers::FileHelpers(SessionContext* context, Screen* screen)
    : m_context(context)
    , m_screen(screen)
{
}

QString FileHelpers::sizeText(qint64 bytes)
{
    static const char* const units[] = { "bytes", "KB", "MB", "GB", "TB" };
    const int last = static_cast<int>(sizeof(units) / sizeof(units[0])) - 1;
    float size = static_cast<float>(bytes);
    int unit = 0;
    // Divides by 1024 until the size is under 1024 or the unit is TB. Example: 1536 becomes 1.5,
    // giving "1.50 KB", and 5 gives "5.00 bytes"; past TB the number just grows.
    while (size >= 1024.0f && unit < last) {
        size /= 1024.0f;
        ++unit;
    }
    return QString::number(static_cast<double>(size), 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString FileHelpers::documentEntry(const QString& fileName, qint64 bytes)
{
    // The size is right-aligned in a field of ten characters, e.g. "a.pdf - " followed by "   1.50
    // KB".
    return fileName + QStringLiteral(" - ") + QStringLiteral("%1").arg(sizeText(bytes), 10);
}

QString FileHelpers::packageFileName(const QVariantMap& ctx, const QString& ext)
{
    // Example: owner "u1", objId "7" and name "harga" with ext ".rhs" give "{u1}-{7}-{harga}.rhs";
    // the braces are part of the name.
    return QStringLiteral("{%1}-{%2}-{%3}").arg(text(ctx, kOwner), text(ctx, kObjId), text(ctx, "name")) + ext;
}

QVariantList FileHelpers::relatedDocuments(const QVariantMap& ctx)
{
    // Any unsafe name gives an empty list rather than a listing built from a partial path.
    if (!SessionContext::hasSafeNames(
            ctx, { kOwner, kObjId, QStringLiteral("packageOwner"), QStringLiteral("envelope") }))
        return QVariantList();
    const QString envelope = text(ctx, "envelope");
    const QString folder = m_context->userWorkspace() + kBiddings + text(ctx, kOwner) + QLatin1Char('/')
        + text(ctx, kObjId) + QLatin1Char('/') + text(ctx, "packageOwner") + QStringLiteral("/unpacked/") + envelope;
    QVariantList result;
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        // The folder named after the envelope's package holds the sealed form data.
        if (name == envelope + QStringLiteral(".rhs"))
            continue;
        // "size" is a fixed label, not a measured size.
        result.append(QVariantMap { { QStringLiteral("name"), name },
            { QStringLiteral("href"), QString(folder + QLatin1Char('/') + name) },
            { QStringLiteral("size"), QStringLiteral("Ukuran file") } });
    }
    return result;
}

QVariantList FileHelpers::categorySizes(const QString& path)
{
    QVariantList result;
    const QFileInfoList categories = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& category : categories) {
        // baseName stops at the first dot. Example: "01 ~ Administrasi" gives category "01" and
        // title "Administrasi". Without " ~ ", the whole name is the category, and the title drops
        // its first two characters.
        const QString base = category.baseName();
        const QString separator = QStringLiteral(" ~ ");
        const int at = base.indexOf(separator);
        const QString name = at < 0 ? base : base.left(at);
        const QString title = at < 0 ? base.mid(2) : base.mid(at + separator.size());
        QVariantList files;
        const QFileInfoList entries = QDir(category.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Unsorted);
        for (const QFileInfo& file : entries)
            files.append(QVariantMap { { QStringLiteral("fileName"), documentEntry(file.fileName(), file.size()) } });
        result.append(QVariantMap { { QStringLiteral("category"), name }, { QStringLiteral("title"), title },
            { QStringLiteral("files"), files } });
    }
    return result;
}

QVariantList FileHelpers::priceDocumentSizes(const QString& path)
{
    QVariantList result;
    const QFileInfoList files
        = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Size | QDir::Reversed);
    for (const QFileInfo& file : files)
        result.append(QVariantMap { { QStringLiteral("fileName"), documentEntry(file.fileName(), file.size()) } });
    return result;
}

bool FileHelpers::checkPriceFolder(const QVariantMap& ctx)
{
    if (!SessionContext::hasSafeNames(ctx, { kOwner, kObjId }))
        return false;
    const QString folder = m_context->userWorkspace() + kBiddings + text(ctx, kOwner) + QLatin1Char('/')
        + text(ctx, kObjId) + QLatin1Char('/');
    // A linked folder could lead outside the workspace; only real bidder folders count.
    const QStringList bidders
        = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    // With no real bidder folder, there is nothing to withdraw and the answer is false.
    if (bidders.isEmpty())
        return false;
    // Only the first bidder folder listed, in unsorted order, is handled. Its removal is tried,
    // and the answer is whether the folder still exists afterwards.
    const QString price = folder + bidders.first() + QStringLiteral("/unpacked/harga");
    Utils::removeRecursively(price);
    return QDir(price).exists();
}

QString FileHelpers::packageChecksum(const QVariantMap& ctx)
{
    // These four fields must be present, while the file name itself is built from owner, objId and
    // name.
    if (text(ctx, "type") != QLatin1String("rhs") || text(ctx, "userId").isEmpty() || text(ctx, "lelangId").isEmpty()
        || text(ctx, "envelope").isEmpty())
        return QString();
    const QString name = packageFileName(ctx, QStringLiteral(".rhs"));
    if (!Utils::isSafePathComponent(name))
        return QString();
    // Sealing writes into data/packages; packages an older client left in packages still count.
    for (const QString& folder : { QStringLiteral("/data/packages/"), QStringLiteral("/packages/") }) {
        const QFileInfo file(m_context->userWorkspace() + folder + name);
        if (file.isFile())
            return Utils::checksum(file.absoluteFilePath());
    }
    return QString();
}

QUrl FileHelpers::externalUrl(const QString& href)
{
    const QUrl asGiven(href, QUrl::TolerantMode);
    if (isWebUrl(asGiven) || href.contains(QLatin1String("http://")))
        return asGiven;
    const QString target
        = (href.startsWith(QLatin1Char('/')) ? QStringLiteral("file://") : QStringLiteral("file:///")) + href;
    return QUrl(target, QUrl::TolerantMode);
}

bool FileHelpers::isWebUrl(const QUrl& url)
{
    // A web scheme without a host, such as "http:foo", is not counted as a web URL.
    return (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) && !url.host().isEmpty();
}

bool FileHelpers::mayOpenExternally(const QUrl& url) const
{
    if (isWebUrl(url))
        return true;
    // A file URL with a host names a remote share and is refused.
    if (!url.isLocalFile() || !url.host().isEmpty())
        return false;
    // Links and ".." resolved first: only what really lies in the workspace is opened.
    const QString workspace = QDir(m_context->userWorkspace()).canonicalPath();
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing file is refused. The
    // added separator keeps out a sibling folder that shares the workspace's prefix.
    return !workspace.isEmpty() && !path.isEmpty() && path.startsWith(workspace + QLatin1Char('/'));
}

void FileHelpers::openExternally(const QVariantMap& ctx)
{
    const QString href = text(ctx, "href");
    // Nothing is reported to the page when there is nothing to open.
    if (href.isEmpty() || !m_screen)
        return;
    const QUrl url = externalUrl(href);
    // A page must not make the desktop run a program or open whatever file it names.
    if (!mayOpenExternally(url)) {
        qCWarning(lcCore) << "FileHelpers::openExternally() refused" << url.scheme()
                          << (url.isLocalFile() ? url.toLocalFile() : QString());
        return;
    }
    m_screen->openUrl(url);
}

QString FileHelpers::saveFileName()
{
    if (!m_screen)
        return QString();
    return m_screen->saveFileName(
        QStringLiteral("Simpan templat"), QString(), QStringLiteral("Berkas templat penawaran (*.xlsx)"));
}

QString FileHelpers::fileExtensionsText()
{
    QFile file(Utils::resourcePath(QStringLiteral("html/js/rz40/validationfile.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore) << "Read file extention not found: " << file.error();
        return QString();
    }
    QByteArray last;
    // Only the last line is kept, with its line break if it has one.
    while (!file.atEnd())
        last = file.readLine();
    return QString::fromUtf8(last);
}

QString FileHelpers::sessionKeyLine()
{
    QFile file(m_context->userWorkspace() + QStringLiteral("/data/sessions/key.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore) << "Key file false " << file.error();
        return QString();
    }
    QByteArray line = file.readLine();
    // Strips a trailing "\n" or "\r\n", so only the first line's text is returned.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QString FileHelpers::macAddress()
{
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        // The first adapter in QNetworkInterface's order that is not loopback gives the address,
        // whether it is up or not; "" when there are only loopback adapters.
        if (!(adapter.flags() & QNetworkInterface::IsLoopBack))
            return adapter.hardwareAddress();
    }
    return QString();
}
