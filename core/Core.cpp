// The facade: construction of the areas, the wiring of request signals and answers, and the
// forwarding slots. Nothing here keeps state of its own.
#include "Core.h"

#include "AccountService.h"
#include "CoreLogging.h"
#include "DownloadService.h"
#include "EnvelopeRecords.h"
#include "FileHelpers.h"
#include "LogRedaction.h"
#include "Nam.h"
#include "OpenQueue.h"
#include "PriceOfferSheets.h"
#include "ProxySettings.h"
#include "Screen.h"
#include "SealQueue.h"
#include "ServiceLinks.h"
#include "SessionContext.h"
#include "StorageInterface.h"
#include "TaskTable.h"
#include "UserAccounts.h"
#include "Utils.h"
#include "WorkspaceCleanup.h"

#include <QDir>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>

#include "CoreAnswers.h"

Q_LOGGING_CATEGORY(lcCore, "quelto.core")

using namespace CoreAnswers;

namespace {

const char kBiddingsListName[] = "biddings-peserta-lelang.txt";
const char kBiddingsListType[] = "daftar-peserta-lelang";

} // namespace

Core::Core(QObject* parent, Screen* screen)
    : QObject(parent)
    , m_screen(screen)
    , m_context(new SessionContext(this))
    , m_tasks(new TaskTable)
    , m_proxy(new ProxySettings(m_context, this))
    , m_accounts(new AccountService(m_context, m_proxy, this))
    , m_files(new FileHelpers(m_context, screen))
    , m_cleanup(new WorkspaceCleanup(m_context))
    , m_links(new ServiceLinks(screen, this))
    , m_records(new EnvelopeRecords(m_context, m_files, m_cleanup, this))
    , m_sealQueue(new SealQueue(m_context, m_tasks, this))
    , m_openQueue(new OpenQueue(m_context, m_tasks, this))
    , m_nam(new Nam(this))
    , m_downloads(new DownloadService(m_context, m_tasks, this))
{
    setObjectName(QStringLiteral("QueltoCore"));
    m_sheets = new PriceOfferSheets(screen, this);
    connectAreas();
    connectUploads();
    makeExchanges();
    qCDebug(lcCore) << "Core::Core()"
                    << "ideal thread count:" << QThread::idealThreadCount();
    WorkspaceCleanup::removeMetadataLogs();
}

Core::~Core()
{
    // A worker task still running would use the stores and the task table released below.
    QThreadPool::globalInstance()->waitForDone();
    WorkspaceCleanup::removeMetadataLogs();
    if (const auto store = storage())
        store->del(UserAccounts::activeKey());
    m_context->forgetUserSecret();
    m_context->releaseStores();
    WorkspaceCleanup::removeProgramTemporaries();
    QThreadPool::globalInstance()->waitForDone();
    delete m_cleanup;
    delete m_files;
    delete m_tasks;
}

void Core::connectAreas()
{
    // Requests the page emits go straight to the area that answers them. The upload,
    // download and sorting areas connect theirs here too (upload, download, sort,
    // sortApply); `prepare` is answered by the page host's session loading.
    connect(this, &Core::load, m_records, &EnvelopeRecords::load, Qt::DirectConnection);
    connect(this, &Core::loadForStruk, m_records, &EnvelopeRecords::loadForReceipt, Qt::DirectConnection);
    connect(this, &Core::save, m_records, &EnvelopeRecords::save, Qt::DirectConnection);
    connect(this, &Core::saveCheck, m_records, &EnvelopeRecords::checkSaved, Qt::DirectConnection);
    connect(this, &Core::pack, m_sealQueue, &SealQueue::sealEnvelopes, Qt::DirectConnection);
    connect(this, &Core::packCheck, m_sealQueue, &SealQueue::checkPackages, Qt::DirectConnection);
    connect(this, &Core::packCategory, m_sealQueue, &SealQueue::sealCategory, Qt::DirectConnection);
    connect(this, &Core::unpack, m_openQueue, &OpenQueue::openPackages, Qt::DirectConnection);
    connectDownloads();

    // Answers and notices of the areas are the controller's own signals to the page.
    connect(m_context, &SessionContext::userActiveChanged, this, &Core::userActiveChanged);
    connect(m_context, &SessionContext::userWorkspaceChanged, this, &Core::userWorkspaceChanged);
    connect(m_context, &SessionContext::proxyJsonChanged, this, &Core::proxyJsonChanged);
    connect(m_context, &SessionContext::userSessionNameChanged, this, &Core::userSessionNameChanged);
    connect(m_context, &SessionContext::accessTokenChanged, this, &Core::accessTokenChanged);
    connect(m_proxy, &ProxySettings::pageNeedProxy, this, &Core::pageNeedProxy);
    connect(m_proxy, &ProxySettings::systemProxyChecked, this, &Core::systemProxyChecked);
    connect(m_accounts, &AccountService::userRegistered, this, &Core::userRegistered);
    connect(m_accounts, &AccountService::userLoggedIn, this, &Core::userLoggedIn);
    connect(m_accounts, &AccountService::checkingProxy, this, &Core::checkingProxy);
    connect(m_accounts, &AccountService::checkingProxyDone, this, &Core::checkingProxyDone);
    connect(m_links, &ServiceLinks::linkDropped, this, &Core::linkDropped);
    connect(m_links, &ServiceLinks::clipboardHasValidUrl, this, &Core::clipboardHasValidUrl);
    connect(m_records, &EnvelopeRecords::loaded, this, &Core::loaded);
    connect(m_records, &EnvelopeRecords::loadedForStruk, this, &Core::loadedForStruk);
    connect(m_records, &EnvelopeRecords::saved, this, &Core::saved);
    connect(m_records, &EnvelopeRecords::saveChecked, this, &Core::saveChecked);
    connect(m_sealQueue, &SealQueue::packed, this, &Core::packed);
    connect(m_sealQueue, &SealQueue::packStarted, this, &Core::packStarted);
    connect(m_sealQueue, &SealQueue::packProgress, this, &Core::packProgress);
    connect(m_sealQueue, &SealQueue::packFinished, this, &Core::packFinished);
    connect(m_sealQueue, &SealQueue::packChecked, this, &Core::packChecked);
    connect(m_openQueue, &OpenQueue::unpacked, this, &Core::unpacked);
    connect(m_openQueue, &OpenQueue::unpackStarted, this, &Core::unpackStarted);
    connect(m_openQueue, &OpenQueue::unpackProgress, this, &Core::unpackProgress);
    connect(m_openQueue, &OpenQueue::unpackFinished, this, &Core::unpackFinished);
}

void Core::onSslErrors(QList<QSslError> errors)
{
    Q_UNUSED(errors)
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->abort();
    qCDebug(lcCore) << "SSL Error " << LogRedaction::text(reply->errorString());
}

// ---- session preparation ------------------------------------------------------------

void Core::onSessionLoaded(QVariantMap ctx)
{
    removeFileBukaPenawaran(ctx);
    // The person stays logged in: their workspace, proxy and the secret that keys their
    // session stores all hang on the active user. Logging them out here would move the
    // workspace to the program's folder and make every later session of the run fail.
    // Logging out and closing the program still end the login.
    const QString key = Utils::envelopeKey(ctx, QString::fromLatin1(kBiddingsListType));
    m_cleanup->clearEnvelopes(key);
    writeBiddingsList(key);
    emit prepared(ctx);
    QObject* from = sender();
    if (from && from->objectName() != QLatin1String("QueltoPage"))
        from->deleteLater();
}

void Core::writeBiddingsList(const QString& envelopeKey)
{
    if (envelopeKey.split(QLatin1Char(':')).value(2) != QLatin1String(kBiddingsListType))
        return;
    const QString folder = userWorkspace() + QStringLiteral("/data/biddings/");
    QDir().mkpath(folder);
    QSaveFile file(folder + QLatin1String(kBiddingsListName));
    if (!file.open(QIODevice::WriteOnly) || file.write(folder.toLatin1()) != folder.toLatin1().size() || !file.commit())
        qCDebug(lcCore) << "Core::onSessionLoaded()"
                        << "bidding list not written:" << file.errorString();
}
