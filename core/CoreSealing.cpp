// Sealing requests: each saved envelope of a bidder (or one document category) becomes
// one pack request in the seal queue (CorePackQueue.cpp feeds the queue to the plugin),
// and the check of which packages already exist.
#include "Core.h"

#include "CoreLogging.h"
#include "EnvelopeEncryptionCheckTask.h"
#include "PackageFiles.h"
#include "StorageInterface.h"
#include "Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUuid>

#include "CoreAnswers.h"

using namespace CoreAnswers;

namespace {

using Lock = std::lock_guard<std::mutex>;

// Keys shared by pack requests and by the category entries of an envelope's "files" list.
const QString kName = QStringLiteral("name");
const QString kFiles = QStringLiteral("files");
const QString kPaths = QStringLiteral("paths");
// Holds the path of the temporary form data file, so a refused request can remove that file.
const QString kDataFilePath = QStringLiteral("dataFilePath");

// Keys that decide where files are written or how the task is counted; the keys a page
// asks to pass along never replace them.
const QStringList kProtectedKeys = { QStringLiteral("resultDirPath"), QStringLiteral("filename"),
    QStringLiteral("tempDirPath"), kDataFilePath, kFiles, kUuid, kName, QStringLiteral("statusIndex") };

// The first fault of an envelope's document list, or "" when every category has a name
// and every document exists.
QString documentFault(const QVariantList& files)
{
    // Categories are checked in order and the first fault wins: a category with a missing file
    // comes before a later one with no name. A category with no paths passes.
    for (const QVariant& item : files) {
        const QVariantMap category = item.toMap();
        if (text(category, kName).isEmpty())
            return Core::tr("Key is empty");
        const QStringList paths = category.value(kPaths).toStringList();
        for (const QString& path : paths) {
            if (path.isEmpty())
                return Core::tr("Path is empty");
            if (!QFileInfo::exists(path))
                return Core::tr("File does not exist");
        }
    }
    return QString();
}

// Writes the envelope's form data to a new file of its own in the temporary folder; the
// path, or "" when it could not be written whole.
QString writeFormData(const QByteArray& content)
{
    // A folder that cannot be made is only logged; opening the file below then fails and gives "".
    const QString folder = Utils::resourcePath(QStringLiteral("data/temp"));
    if (!QDir().mkpath(folder))
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "cannot create the temporary folder";
    // The name is random, and NewOnly makes the open fail rather than overwrite a file that
    // already has this name.
    const QString path
        = QFileInfo(Utils::resourcePath(QStringLiteral("data/temp/")) + Utils::randomString() + QStringLiteral(".json"))
              .absoluteFilePath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "cannot create the form data file:" << file.errorString();
        return QString();
    }
    // A short write or a failed flush removes the file, so no partial form data is left behind.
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
    // The form data file comes first; the read-me is added only when it exists.
    QStringList paths { dataFile };
    const QString readme = Utils::resourcePath(QStringLiteral("config/README.txt"));
    if (QFileInfo::exists(readme))
        paths << QFileInfo(readme).absoluteFilePath();
    else
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "config/README.txt not found";
    return paths;
}

void removeFormData(const QList<QVariantMap>& requests)
{
    for (const QVariantMap& request : requests) {
        // Only requests that carry form data wrote a file, so the others are skipped.
        if (!text(request, kDataFilePath).isEmpty())
            QFile::remove(text(request, kDataFilePath));
    }
}

// Copies the page's extra keys, leaving out the protected ones; each other key overwrites the
// request's value of the same name.
void copyPassedKeys(const QVariantMap& ctx, QVariantMap& request)
{
    QVariantMap passed;
    Utils::copyAdditionalKeys(ctx, passed);
    for (const QString& key : kProtectedKeys)
        passed.remove(key);
    for (auto it = passed.constBegin(); it != passed.constEnd(); ++it)
        request[it.key()] = it.value();
}

} // namespace

// ---- requests -----------------------------------------------------------------------

void Core::onEnvelopeEncrypt(QVariantMap ctx)
{
    qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                    << "start";
    QVariantMap answer;
    // With no envelope names, the answer is refused before any uuid exists.
    const QStringList names = ctx.value(QStringLiteral("envelopes")).toStringList();
    if (names.isEmpty()) {
        emit packed(refused(answer, QStringLiteral("no envelopes")));
        return;
    }
    const QString uuid = QUuid::createUuid().toString();
    answer[kUuid] = uuid;
    // The task is registered with one item per envelope before any check, so every refusal answer
    // carries its uuid.
    registerTask(uuid, names.size(), names);
    QString refusal = sessionRefusal(ctx, QString(), QStringLiteral("session is not loaded"));
    // The checks run in a fixed order: session, then owner and objId, then safe names, then the
    // public key. The first refusal found is the one reported.
    if (refusal.isEmpty() && (text(ctx, kOwner).isEmpty() || text(ctx, kObjId).isEmpty()))
        refusal = QStringLiteral("owner and objId are required");
    if (refusal.isEmpty() && !hasSafeNames(ctx, { kOwner, kObjId }))
        refusal = PackageFiles::invalidNameText();
    if (refusal.isEmpty() && text(ctx, QStringLiteral("key")).isEmpty())
        refusal = tr("Public key is empty");
    if (!refusal.isEmpty()) {
        emit packed(refused(answer, refusal));
        return;
    }

    const QString packages = userWorkspace() + QStringLiteral("/data/packages");
    QList<QVariantMap> requests;
    for (const QString& name : names) {
        // Marks the envelope being prepared, so a refusal names the one that failed.
        answer[QStringLiteral("statusIndex")] = name;
        QVariantMap request;
        // The answer is passed along so content that is not JSON can be echoed in answer["data"].
        refusal = prepareSealRequest(ctx, name, packages, &request, &answer);
        // The first envelope that is refused stops the loop, and the requests already built are
        // thrown away below.
        if (!refusal.isEmpty())
            break;
        request[kUuid] = uuid;
        requests.append(request);
    }
    if (!refusal.isEmpty()) {
        // A refused request leaves nothing behind: no queued envelope, no form data file.
        removeFormData(requests);
        qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                        << "refused:" << refusal;
        emit packed(refused(answer, refusal));
        return;
    }
    for (const QVariantMap& request : qAsConst(requests))
        addTaskData(uuid, request);
    {
        Lock lock(m_taskLock);
        // The requests are only queued; this method does not call packStart, so they wait until
        // packing runs.
        m_packQueue.append(requests);
    }
    qCDebug(lcCore) << "Core::onEnvelopeEncrypt()"
                    << "queued" << requests.size();
}

// Builds the pack request of one envelope from its stored content; "" when it can be
// sealed, else the text to refuse the whole request with.
QString Core::prepareSealRequest(
    const QVariantMap& ctx, const QString& name, const QString& packages, QVariantMap* request, QVariantMap* answer)
{
    *request = { { kOwner, ctx.value(kOwner) }, { kObjId, ctx.value(kObjId) },
        { QStringLiteral("publicKey"), ctx.value(QStringLiteral("key")) }, { kName, name },
        { QStringLiteral("statusIndex"), name } };
    // The name is checked before the store is read, because it also becomes part of the file name.
    if (!Utils::isSafePathComponent(name))
        return PackageFiles::invalidNameText();
    // With no session, the content reads empty and the envelope is refused as "Data is empty".
    const auto store = session();
    const QByteArray content
        = store ? StorageInterface::valuePart(store->get(Utils::envelopeKey(ctx, name).toLatin1())) : QByteArray();
    if (content.isEmpty())
        return tr("Data is empty");
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // Content that is not JSON leaves the request without "files" or "data", so no form data file
    // is written for it. A JSON array or scalar matches neither branch and is queued bare.
    if (error.error != QJsonParseError::NoError) {
        // Not JSON: queued without documents; the plugin's refusal answers for it.
        (*answer)[QStringLiteral("data")] = QString::fromUtf8(content);
    } else if (document.isObject()) {
        const QJsonObject object = document.object();
        const QVariantList files = object.value(kFiles).toArray().toVariantList();
        // An empty "files" list adds nothing; any fault in a non-empty list refuses the whole
        // request.
        if (!files.isEmpty()) {
            const QString fault = documentFault(files);
            if (!fault.isEmpty())
                return fault;
            (*request)[kFiles] = files;
        }
        // A "data" key makes the whole stored content, not only that key's value, the request's
        // form data.
        if (object.contains(QStringLiteral("data")))
            (*request)[QStringLiteral("data")] = QString::fromUtf8(content);
    }
    if (request->contains(QStringLiteral("data"))) {
        // Never seal an envelope without its form data.
        const QString dataFile = writeFormData(content);
        if (dataFile.isEmpty())
            return tr("The form data could not be written to a temporary file");
        // The form data is added as one more category named "<name>.rhs" in "harga", holding the
        // data file and the read-me.
        QVariantList files = request->value(kFiles).toList();
        files.append(QVariantMap { { kName, QString(name + QStringLiteral(".rhs")) },
            { QStringLiteral("category"), QStringLiteral("harga") }, { kPaths, formDataPaths(dataFile) } });
        (*request)[kFiles] = files;
        (*request)[QStringLiteral("removeAfterEncryption")] = false;
        (*request)[kDataFilePath] = dataFile;
    }
    (*request)[QStringLiteral("resultDirPath")] = packages;
    (*request)[QStringLiteral("filename")] = fileNameFromCtx(*request, QStringLiteral(".rhs"));
    // The folder is per owner and tender, for example "/w/data/packages/extracted/a/7", so it is
    // cleared again for every envelope of one request.
    const QString tempDir
        = packages + QStringLiteral("/extracted/") + text(ctx, kOwner) + QLatin1Char('/') + text(ctx, kObjId);
    Utils::removeRecursively(tempDir);
    (*request)[QStringLiteral("tempDirPath")] = tempDir;
    copyPassedKeys(ctx, *request);
    return QString();
}

void Core::onCategoryEncrypt(QVariantMap ctx)
{
    const QString uuid = QUuid::createUuid().toString();
    const QVariantMap category = ctx.value(QStringLiteral("categoryData")).toMap();
    // The package name joins the type and the category name, for example "teknis" and "doc" give
    // "teknis}-{doc".
    QVariantMap request { { QStringLiteral("resultDirPath"),
                              QString(userWorkspace() + QStringLiteral("/data/packages")) },
        { QStringLiteral("publicKey"), ctx.value(QStringLiteral("key")) }, { kOwner, ctx.value(kOwner) },
        { kObjId, ctx.value(kObjId) }, { kUuid, uuid },
        { kName, QString(text(ctx, QStringLiteral("type")) + QStringLiteral("}-{") + text(category, kName)) },
        { QStringLiteral("index"), category.value(QStringLiteral("index")).toInt() },
        { kFiles, QVariantList { category } } };
    // The file name is built before the checks, so it is checked as one path part too.
    const QString filename = fileNameFromCtx(request, QStringLiteral(".rhs"));
    request[QStringLiteral("filename")] = filename;
    if (!hasSafeNames(ctx, { kOwner, kObjId, QStringLiteral("type") }) || !hasSafeNames(category, { kName })
        || !Utils::isSafePathComponent(filename)) {
        emit packed(refused({ { kUuid, uuid } }, PackageFiles::invalidNameText()));
        return;
    }
    // A category with no paths removes its package file and answers nothing; no task is registered
    // for it.
    if (category.value(kPaths).toList().isEmpty()) {
        // No documents left in the category: its package is withdrawn.
        QFile::remove(text(request, QStringLiteral("resultDirPath")) + QLatin1Char('/') + filename);
        return;
    }
    registerTask(uuid, 1, { text(request, kName) });
    addTaskData(uuid, request);
    {
        Lock lock(m_taskLock);
        m_packQueue.append(request);
    }
    // This path starts the queue itself, unlike onEnvelopeEncrypt.
    packStart();
}

void Core::onEnvelopeEncryptionCheck(QVariantMap ctx)
{
    // The check runs on the thread pool, and its answer reaches the pages as packChecked through a
    // queued connection.
    auto* task = new EnvelopeEncryptionCheckTask(ctx, this);
    connect(task, &EnvelopeEncryptionCheckTask::packChecked, this, &Core::packChecked, Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(task);
}
