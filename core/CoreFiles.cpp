// Document checks and small file helpers the pages use around the document workflow.
#include "Core.h"

#include "CoreLogging.h"
#include "Utils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QNetworkInterface>

#include "CoreAnswers.h"

using namespace CoreAnswers;

QString Core::sizeText(qint64 bytes)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    const int last = static_cast<int>(sizeof(units) / sizeof(units[0])) - 1;
    // Worked example: 1536 bytes is divided once, to 1.5, and gives "1.50 KB"; 1023 stays "1023.00
    // bytes"; a negative count never enters the loop.
    float size = static_cast<float>(bytes);
    int unit = 0;
    // The loop stops at the last unit, so very large sizes are shown as many TB rather than
    // reading past the table.
    while (size >= 1024.0f && unit < last) {
        size /= 1024.0f;
        ++unit;
    }
    return QString::number(static_cast<double>(size), 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString Core::documentEntry(const QString& fileName, qint64 bytes)
{
    // arg with width 10 pads the size on the left with spaces, so "1.50 KB" becomes "   1.50 KB"
    // and the sizes line up in a column.
    return fileName + QStringLiteral(" - ") + QStringLiteral("%1").arg(sizeText(bytes), 10);
}

QVariantList Core::checkRelatedDocs(QVariantMap ctx)
{
    qCDebug(lcCore) << "CHECKRELATED";
    // If any of the four values is not one plain folder name, the result is an empty list, the
    // same as for an empty folder.
    if (!hasSafeNames(ctx, {QStringLiteral("owner"), QStringLiteral("objId"), QStringLiteral("packageOwner"),
                            QStringLiteral("envelope")}))
        return QVariantList();
    const QString envelope = text(ctx, "envelope");
    const QString folder = userWorkspace() + QStringLiteral("/data/biddings/") + text(ctx, "owner") + QLatin1Char('/')
        + text(ctx, "objId") + QLatin1Char('/') + text(ctx, "packageOwner") + QStringLiteral("/unpacked/") + envelope;
    QVariantList result;
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        // The folder named after the envelope's package holds the sealed form data.
        if (name == envelope + QStringLiteral(".rhs"))
            continue;
        // "size" holds a fixed label, not the folder's real size.
        result.append(QVariantMap{{QStringLiteral("name"), name},
                                  {QStringLiteral("href"), QString(folder + QLatin1Char('/') + name)},
                                  {QStringLiteral("size"), QStringLiteral("Ukuran file")}});
    }
    return result;
}

QVariantList Core::checkSizeDocs(QString path)
{
    QVariantList result;
    const QFileInfoList categories = QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& category : categories) {
        // baseName stops at the first dot, so a folder named "01 ~ Legal.v2" is read as "01 ~
        // Legal".
        const QString base = category.baseName();
        const QString separator = QStringLiteral(" ~ ");
        const int at = base.indexOf(separator);
        const QString name = at < 0 ? base : base.left(at);
        // "01 ~ Legal" gives category "01" and title "Legal"; without the separator, the whole
        // name is the category and the title drops its first two characters, so "01Legal" gives
        // title "Legal".
        const QString title = at < 0 ? base.mid(2) : base.mid(at + separator.size());
        QVariantList files;
        const QFileInfoList entries = QDir(category.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Unsorted);
        for (const QFileInfo& file : entries)
            files.append(QVariantMap{{QStringLiteral("fileName"), documentEntry(file.fileName(), file.size())}});
        result.append(QVariantMap{{QStringLiteral("category"), name},
                                  {QStringLiteral("title"), title},
                                  {QStringLiteral("files"), files}});
    }
    return result;
}

QVariantList Core::checkSizeDocsHarga(QString path)
{
    QVariantList result;
    // Hidden files are included and links are skipped; the list is sorted by size and then
    // reversed, so the smallest file comes first.
    const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                         QDir::Size | QDir::Reversed);
    for (const QFileInfo& file : files)
        result.append(QVariantMap{{QStringLiteral("fileName"), documentEntry(file.fileName(), file.size())}});
    return result;
}

bool Core::checkDirHarga(QVariantMap ctx)
{
    if (!hasSafeNames(ctx, {QStringLiteral("owner"), QStringLiteral("objId")}))
        return false;
    const QString folder = userWorkspace() + QStringLiteral("/data/biddings/") + text(ctx, "owner") + QLatin1Char('/')
        + text(ctx, "objId") + QLatin1Char('/');
    // A linked folder could lead outside the workspace; only real bidder folders count.
    const QStringList bidders =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    if (bidders.isEmpty())
        return false;
    // Only the first bidder folder listed is looked at, and with Unsorted its order is whatever
    // the file system gives.
    const QString harga = folder + bidders.first() + QStringLiteral("/unpacked/harga");
    Utils::removeRecursively(harga);
    // The check comes after the removal, so the result is true only when the folder is still there
    // after removeRecursively.
    return QDir(harga).exists();
}

QString Core::fileNameFromCtx(QVariantMap ctx, QString ext)
{
    // The braces are literal: owner "A", objId "7", name "x" and ".rhs" give "{A}-{7}-{x}.rhs".
    return QStringLiteral("{%1}-{%2}-{%3}").arg(text(ctx, "owner"), text(ctx, "objId"), text(ctx, "name")) + ext;
}

QString Core::fileNameFromCtx(QVariantMap ctx)
{
    return fileNameFromCtx(ctx, QStringLiteral(".rhs"));
}

QString Core::fileHashSync(QVariantMap ctx)
{
    // An empty result can mean a missing value here, an unsafe name or no such file, and callers
    // cannot tell these cases apart.
    if (text(ctx, "type") != QLatin1String("rhs") || text(ctx, "userId").isEmpty() || text(ctx, "lelangId").isEmpty()
        || text(ctx, "envelope").isEmpty())
        return QString();
    const QString name = fileNameFromCtx(ctx, QStringLiteral(".rhs"));
    if (!Utils::isSafePathComponent(name))
        return QString();
    const QFileInfo file(userWorkspace() + QStringLiteral("/packages") + QLatin1Char('/') + name);
    return file.exists() ? Utils::checksum(file.absoluteFilePath()) : QString();
}

QUrl Core::externalUrl(const QString& href)
{
    QString target = href;
    if (!href.contains(QLatin1String("http://")))
        target = (href.startsWith(QLatin1Char('/')) ? QStringLiteral("file://") : QStringLiteral("file:///")) + href;
    return QUrl(target, QUrl::TolerantMode);
}

void Core::fileOpenExternally(QVariantMap ctx)
{
    const QString href = text(ctx, "href");
    if (href.isEmpty())
        return;
    QDesktopServices::openUrl(externalUrl(href));
}

QString Core::onFileSaveAs(QVariantMap ctx)
{
    // The dialog's answer is returned as it is, so a cancelled dialog gives an empty string.
    Q_UNUSED(ctx)
    return QFileDialog::getSaveFileName(m_dialogParent, QStringLiteral("Simpan templat"), QString(),
                                        QStringLiteral("Berkas templat penawaran (*.xlsx)"));
}

QString Core::readFilesExtention()
{
    QFile file(Utils::resourcePath(QStringLiteral("html/js/rz40/") + QStringLiteral("validationfile.txt")));
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore) << "Read file extention not found: " << file.error();
        return QString();
    }
    QByteArray last;
    // Only the last line read is kept, with its line ending if it has one; an empty file gives an
    // empty string.
    while (!file.atEnd())
        last = file.readLine();
    return QString::fromUtf8(last);
}

QString Core::readFileKey()
{
    QFile file(userWorkspace() + QStringLiteral("/data/sessions/") + QStringLiteral("key.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCore) << "Key file false " << file.error();
        return QString();
    }
    // Only the first line counts; trailing \r and \n are chopped, so a file saved with either line
    // ending gives the same key.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QString Core::getMacAddress()
{
    // The first interface in the system's order that is not loopback wins, whether or not it is
    // up, and its hardware address may itself be empty.
    for (const QNetworkInterface& adapter : QNetworkInterface::allInterfaces()) {
        if (!(adapter.flags() & QNetworkInterface::IsLoopBack))
            return adapter.hardwareAddress();
    }
    return QString();
}
