// The facade's forwarding: every property, slot and store accessor hands the call to the
// area that owns it.
#include "Core.h"

#include "AccountService.h"
#include "CoreLogging.h"
#include "FileHelpers.h"
#include "LogRedaction.h"
#include "OpenQueue.h"
#include "PackageUploads.h"
#include "ProxySettings.h"
#include "Screen.h"
#include "SealQueue.h"
#include "ServiceLinks.h"
#include "SessionContext.h"
#include "Settings.h"
#include "StorageInterface.h"
#include "TaskTable.h"
#include "Translations.h"
#include "WorkspaceCleanup.h"

#include <QDir>

#include "CoreAnswers.h"

using namespace CoreAnswers;

// ---- properties and stores ----------------------------------------------------------

QString Core::userActive() const
{
    return m_context->userActive();
}
void Core::setUserActive(const QString& name)
{
    m_context->setUserActive(name);
}
QString Core::userWorkspace()
{
    return m_context->userWorkspace();
}
void Core::setUserWorkspace(const QString& folder)
{
    m_context->setUserWorkspace(folder);
}
QString Core::proxyJson() const
{
    return m_context->proxyJson();
}
void Core::setProxyJson(const QString& json)
{
    m_context->setProxyJson(json);
}
QString Core::userSessionName() const
{
    return m_context->userSessionName();
}
void Core::setUserSessionName(const QString& name)
{
    m_context->setUserSessionName(name);
}
QString Core::accessToken() const
{
    return m_context->accessToken();
}
void Core::setAccessToken(const QString& token)
{
    m_context->setAccessToken(token);
}

QString Core::language() const
{
    return Translations::language();
}

// The raw-pointer form never replaces a store that is already set. A store it does take is wrapped
// in a QSharedPointer, so from then on the context's shared pointer owns it.
void Core::setStorage(StorageInterface* store)
{
    // A store that was not taken stays the caller's.
    if (!store || storage())
        return;
    m_context->setStorage(QSharedPointer<StorageInterface>(store));
}

// The shared-pointer form hands the store over with no null check and no check for an existing
// store, so it can replace one that is already set.
void Core::setStorage(const QSharedPointer<StorageInterface>& store)
{
    m_context->setStorage(store);
}

// This follows the same rule as setStorage. A null session, or a session that is already set,
// makes the call do nothing, and a session that is taken becomes owned by the QSharedPointer.
void Core::setSession(StorageInterface* store)
{
    if (!store || session())
        return;
    m_context->setSession(QSharedPointer<StorageInterface>(store));
}

void Core::setSession(const QSharedPointer<StorageInterface>& store)
{
    m_context->setSession(store);
}
QSharedPointer<StorageInterface> Core::storage() const
{
    return m_context->storage();
}
QSharedPointer<StorageInterface> Core::session() const
{
    return m_context->session();
}
QByteArray Core::activeUserPassword() const
{
    return m_context->activeUserPassword();
}

// ---- accounts -----------------------------------------------------------------------

void Core::userLogin(QVariantMap ctx)
{
    m_accounts->logIn(ctx);
}
void Core::userRegister(QVariantMap ctx)
{
    m_accounts->registerUser(ctx);
}

// The logout result is read first. The task table, both queues, the uploads and the temporary and
// session files are then cleared, whether or not logOut succeeded. The page's success flag is
// logOut's result.
void Core::userLogout(QVariantMap ctx)
{
    Q_UNUSED(ctx)
    const bool loggedOut = m_accounts->logOut();
    m_tasks->clear();
    m_sealQueue->clear();
    m_openQueue->clear();
    m_uploads->clear();
    m_cleanup->removeTemporaryAndSessions();
    emit userLoggedOut(QVariantMap { { kSuccess, loggedOut } });
}

void Core::userPrepareWorkspace(QVariantMap ctx)
{
    // Creates the folder named by ctx's "dir" along with any missing parents. The result of mkpath
    // is ignored, so a failure goes unreported.
    QDir().mkpath(text(ctx, "dir"));
}

QString Core::checkingSessions()
{
    // Takes the fourth colon-separated field of the session key line. value(3) gives an empty
    // string when there are fewer than four fields: "a:b:c" yields empty, and "a:b:c:d" yields
    // "d".
    const QString result = m_files->sessionKeyLine().split(QLatin1Char(':')).value(3);
    // The identifier belongs to the service's session; the log only says whether there is one.
    qCDebug(lcCore) << "Core::checkingSessions()" << (result.isEmpty() ? "none" : "found");
    return result;
}

// ---- page and window ----------------------------------------------------------------

void Core::parentAcceptDrops(QVariantMap ctx)
{
    // Without a screen the request is ignored.
    if (m_screen)
        m_screen->setAcceptDrops(ctx.value(QStringLiteral("acceptDrops")).toBool());
}

void Core::parentSetUrl(QVariantMap ctx)
{
    // The parent is the page host's web view; its "url" property loads the address.
    if (QObject* view = parent())
        view->setProperty("url", ctx.value(QStringLiteral("url")).toUrl());
}

void Core::log(QString str)
{
    // Text from the page passes through LogRedaction before it reaches the log.
    qCDebug(lcCore).noquote() << "Core::log::fromPage()" << LogRedaction::text(str);
}
void Core::logEvent(QString log, bool isError)
{
    m_context->logEvent(log, isError);
}
void Core::logEvent(QString log)
{
    m_context->logEvent(log, false);
}

void Core::onFilesSelected(QVariantMap ctx)
{
    // Listeners get the selection first, and then the event log gets the names joined with ", ".
    // For example, files a.pdf and b.pdf log "Core::onFilesSelected;a.pdf, b.pdf".
    emit filesSelected(ctx);
    logEvent(QStringLiteral("Core::onFilesSelected;")
        + ctx.value(QStringLiteral("files")).toStringList().join(QStringLiteral(", ")));
}

void Core::sessionApplyExec(QVariantMap ctx)
{
    Q_UNUSED(ctx)
}

void Core::reload()
{
    // Temporary and session files are removed before reloadRequested is emitted, so the reloaded
    // page starts without them.
    removeFileQlt();
    emit reloadRequested();
}

void Core::mainWindowIsResized(QSize size)
{
    emit mainWindowResizeIsRequested(size);
}

QVariantMap Core::serviceDefaults()
{
    // The address and token come from Settings, not from the session context.
    return { { QStringLiteral("url"), Settings::serviceUrl() }, { QStringLiteral("token"), Settings::serviceToken() } };
}

// ---- task table and proxy -----------------------------------------------------------

bool Core::isTaskDone(QString uuid)
{
    return m_tasks->countDone(uuid);
}
void Core::setTaskStatus(QString uuid, QString key, bool status)
{
    m_tasks->setStatus(uuid, key, status);
}
void Core::setPageProxy(QNetworkProxy proxy)
{
    emit pageNeedProxy(proxy);
}
void Core::notifyCheckingProxy()
{
    emit checkingProxy();
}
void Core::notifyCheckingProxyDone(int type)
{
    emit checkingProxyDone(type);
}
void Core::setAutoProxy()
{
    m_proxy->setAutoProxy();
}
bool Core::setManualProxy(QVariantMap ctx)
{
    return m_proxy->setManualProxy(ctx);
}
bool Core::setNoProxy()
{
    return m_proxy->setNoProxy();
}
void Core::onCheckAndSetProxy()
{
    m_proxy->checkSystemProxy();
}

// ---- links, document checks and file helpers ----------------------------------------

void Core::linkDrop(QVariantMap ctx)
{
    m_links->drop(ctx);
}
void Core::linkEnter(QVariantMap ctx)
{
    emit linkEntered(ctx);
}
void Core::linkLeave(QVariantMap ctx)
{
    emit linkLeaved(ctx);
}
void Core::fileOpenExternally(QVariantMap ctx)
{
    m_files->openExternally(ctx);
}
QString Core::fileHashSync(QVariantMap ctx)
{
    return m_files->packageChecksum(ctx);
}

QString Core::onFileSaveAs(QVariantMap ctx)
{
    // ctx is ignored, and the name comes only from the file helpers.
    Q_UNUSED(ctx)
    return m_files->saveFileName();
}

QString Core::fileNameFromCtx(QVariantMap ctx, QString ext)
{
    return FileHelpers::packageFileName(ctx, ext);
}
QString Core::fileNameFromCtx(QVariantMap ctx)
{
    // Without an extension, the package name gets ".rhs".
    return FileHelpers::packageFileName(ctx, QStringLiteral(".rhs"));
}
QVariantList Core::checkRelatedDocs(QVariantMap ctx)
{
    return m_files->relatedDocuments(ctx);
}
QVariantList Core::checkSizeDocs(QString path)
{
    return FileHelpers::categorySizes(path);
}
QVariantList Core::checkSizeDocsHarga(QString path)
{
    return FileHelpers::priceDocumentSizes(path);
}
bool Core::checkDirHarga(QVariantMap ctx)
{
    return m_files->checkPriceFolder(ctx);
}
QString Core::readFilesExtention()
{
    return FileHelpers::fileExtensionsText();
}
QString Core::readFileKey()
{
    // Returns the same line that checkingSessions splits on colons.
    return m_files->sessionKeyLine();
}
QString Core::getMacAddress()
{
    return FileHelpers::macAddress();
}
void Core::removeFileBukaPenawaran(QVariantMap ctx)
{
    m_cleanup->removeOpenedPriceOffers(ctx);
}
void Core::removeFileRHS()
{
    m_cleanup->removePackagesAndReceipts();
}
void Core::removeFileQlt()
{
    // The same cleanup also runs on logout and before a reload.
    m_cleanup->removeTemporaryAndSessions();
}
void Core::clearData(QString key)
{
    m_cleanup->clearEnvelopes(key);
}
void Core::removeGbgFiles()
{
    // These two removals are static helpers and need no per-instance cleanup object.
    WorkspaceCleanup::removeMergeFiles();
}
void Core::removeVqzLog()
{
    WorkspaceCleanup::removeMetadataLogs();
}

// ---- sealing and opening ------------------------------------------------------------

void Core::packStart()
{
    m_sealQueue->start();
}

QVariantMap Core::checkUnpacked(QString userId, QString lelangId, QString pesertaId)
{
    return m_openQueue->checkOpened(userId, lelangId, pesertaId);
}
