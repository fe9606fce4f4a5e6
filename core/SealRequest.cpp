/*
 * Turns a seal into the maps handed to the pack plugin. build starts a request from the caller's
 * identifying fields and refuses an unsafe name or empty content. takeContent then reads the
 * stored JSON: its document list is checked and copied, and when it has a data member, addFormData
 * writes the whole content to a fresh temporary file and appends it as one more category. Only
 * after that are the result folder, file name and temporary folder set and the page's extra keys
 * merged in. forCategory builds a simpler request for one category, and removeFormData deletes the
 * files that build wrote.
 */
#include "SealRequest.h"

#include "CoreLogging.h"
#include "FileHelpers.h"
#include "PackageFiles.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

const QString kName = QStringLiteral("name");
const QString kFiles = QStringLiteral("files");
const QString kPaths = QStringLiteral("paths");
const QString kData = QStringLiteral("data");
const QString kDataFilePath = QStringLiteral("dataFilePath");
const QString kResultDirPath = QStringLiteral("resultDirPath");
const QString kFilename = QStringLiteral("filename");

// Keys that decide where files are written or how the task is counted; the keys a page
// asks to pass along never replace them.
const QStringList kProtectedKeys = { kResultDirPath, kFilename, QStringLiteral("tempDirPath"), kDataFilePath, kFiles,
    kUuid, kName, QStringLiteral("statusIndex") };

// The first fault of an envelope's document list, or "" when every category has a name
// and every document exists.
QString documentFault(const QVariantList& files)
{
    // The first fault found wins, and a category whose paths list is empty or missing passes,
    // since only listed paths are checked. For example, [{name:"A", paths:[""]}] gives "Path is
    // empty".
    for (const QVariant& item : files) {
        const QVariantMap category = item.toMap();
        if (text(category, kName).isEmpty())
            return CoreText::tr("Key is empty");
        const QStringList paths = category.value(kPaths).toStringList();
        for (const QString& path : paths) {
            if (path.isEmpty())
                return CoreText::tr("Path is empty");
            if (!QFileInfo::exists(path))
                return CoreText::tr("File does not exist");
        }
    }
    return QString();
}

// Writes the envelope's form data to a new file of its own in the temporary folder; the
// path, or "" when it could not be written whole.
QString writeFormData(const QByteArray& content)
{
    const QString folder = Utils::resourcePath(QStringLiteral("data/temp"));
    // A failed mkpath is only logged; the open below then fails and the function returns "".
    if (!QDir().mkpath(folder))
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "cannot create the temporary folder";
    // NewOnly below refuses an existing file, so a clash of random names ends in "" rather than
    // writing over another envelope's form data.
    const QString path
        = QFileInfo(Utils::resourcePath(QStringLiteral("data/temp/")) + Utils::randomString() + QStringLiteral(".json"))
              .absoluteFilePath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "cannot create the form data file:" << file.errorString();
        return QString();
    }
    // A short write or a failed flush counts as failure, and the partly written file is removed,
    // so only the path of a complete file is ever returned.
    const bool written = file.write(content) == content.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "cannot write the form data file:" << file.errorString();
        QFile::remove(path);
        return QString();
    }
    return path;
}

// The form data file and the package's read-me, when the program has one.
QStringList formDataPaths(const QString& dataFile)
{
    QStringList paths { dataFile };
    const QString readme = Utils::resourcePath(QStringLiteral("config/README.txt"));
    // A missing read-me is only logged; the category then lists the form data file alone.
    if (QFileInfo::exists(readme))
        paths << QFileInfo(readme).absoluteFilePath();
    else
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "config/README.txt not found";
    return paths;
}

void copyPassedKeys(const QVariantMap& ctx, QVariantMap& request)
{
    // The keys Utils::copyAdditionalKeys takes from ctx, less the protected ones, overwrite
    // same-named request entries; because this runs after build has set every protected key, the
    // removal is what keeps those values.
    QVariantMap passed;
    Utils::copyAdditionalKeys(ctx, passed);
    for (const QString& key : kProtectedKeys)
        passed.remove(key);
    for (auto it = passed.constBegin(); it != passed.constEnd(); ++it)
        request[it.key()] = it.value();
}

// Takes the document list and the form data of a JSON content; "" or the fault.
QString takeContent(const QByteArray& content, QVariantMap* request, QVariantMap* answer)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // Content that is not JSON is not a fault: it is kept as text in the answer, and the request
    // gets neither files nor data, so no form data file is written.
    if (error.error != QJsonParseError::NoError) {
        (*answer)[kData] = QString::fromUtf8(content);
        return QString();
    }
    // Valid JSON that is not an object, such as an array, adds nothing and is not refused.
    if (!document.isObject())
        return QString();
    const QJsonObject object = document.object();
    // A missing or non-array files member gives an empty list and skips the document check.
    const QVariantList files = object.value(kFiles).toArray().toVariantList();
    if (!files.isEmpty()) {
        const QString fault = documentFault(files);
        if (!fault.isEmpty())
            return fault;
        (*request)[kFiles] = files;
    }
    // The request's data is the whole stored content, not just the data member, and its presence
    // is what makes build add the form data file.
    if (object.contains(kData))
        (*request)[kData] = QString::fromUtf8(content);
    return QString();
}

// Never seal an envelope without its form data: it goes in as a file of the price category.
QString addFormData(const QString& name, const QByteArray& content, QVariantMap* request)
{
    const QString dataFile = writeFormData(content);
    if (dataFile.isEmpty())
        return CoreText::tr("The form data could not be written to a temporary file");
    // The form data category is appended after any documents taken from the content; for name "E1"
    // it is named "E1.rhs", with the data file and, if present, the read-me as its paths.
    QVariantList files = request->value(kFiles).toList();
    files.append(QVariantMap { { kName, QString(name + QStringLiteral(".rhs")) },
        { QStringLiteral("category"), QStringLiteral("harga") }, { kPaths, formDataPaths(dataFile) } });
    (*request)[kFiles] = files;
    (*request)[QStringLiteral("removeAfterEncryption")] = false;
    (*request)[kDataFilePath] = dataFile;
    return QString();
}

} // namespace

QString SealRequest::build(const QVariantMap& ctx, const QString& name, const QByteArray& content,
    const QString& packages, QVariantMap* request, QVariantMap* answer)
{
    *request = { { kOwner, ctx.value(kOwner) }, { kObjId, ctx.value(kObjId) },
        { QStringLiteral("publicKey"), ctx.value(QStringLiteral("key")) }, { kName, name },
        { QStringLiteral("statusIndex"), name } };
    // The identifying fields are set before any check, so even a refused request carries owner,
    // objId and name.
    if (!Utils::isSafePathComponent(name))
        return PackageFiles::invalidNameText();
    if (content.isEmpty())
        return CoreText::tr("Data is empty");
    QString fault = takeContent(content, request, answer);
    if (fault.isEmpty() && request->contains(kData))
        fault = addFormData(name, content, request);
    if (!fault.isEmpty())
        return fault;
    (*request)[kResultDirPath] = packages;
    (*request)[kFilename] = FileHelpers::packageFileName(*request, QStringLiteral(".rhs"));
    // The temporary folder is per owner and object under the packages folder, and it is cleared
    // first, so files left by an earlier seal of the same object are gone before the path is
    // handed on.
    const QString tempDir
        = packages + QStringLiteral("/extracted/") + text(ctx, kOwner) + QLatin1Char('/') + text(ctx, kObjId);
    Utils::removeRecursively(tempDir);
    (*request)[QStringLiteral("tempDirPath")] = tempDir;
    copyPassedKeys(ctx, *request);
    return QString();
}

QVariantMap SealRequest::forCategory(const QVariantMap& ctx, const QString& packages)
{
    const QVariantMap category = ctx.value(QStringLiteral("categoryData")).toMap();
    // The name joins type and category name: type "T" and category "Price" give "T}-{Price". A
    // missing index becomes 0, and the whole category map is the single files entry. No name,
    // content or path checks run here.
    QVariantMap request { { kResultDirPath, packages },
        { QStringLiteral("publicKey"), ctx.value(QStringLiteral("key")) }, { kOwner, ctx.value(kOwner) },
        { kObjId, ctx.value(kObjId) },
        { kName, QString(text(ctx, "type") + QStringLiteral("}-{") + text(category, kName)) },
        { QStringLiteral("index"), category.value(QStringLiteral("index")).toInt() },
        { kFiles, QVariantList { category } } };
    request[kFilename] = FileHelpers::packageFileName(request, QStringLiteral(".rhs"));
    return request;
}

void SealRequest::removeFormData(const QList<QVariantMap>& requests)
{
    for (const QVariantMap& request : requests) {
        // Requests without a form data file, such as category requests, are skipped.
        if (!text(request, kDataFilePath).isEmpty())
            QFile::remove(text(request, kDataFilePath));
    }
}
