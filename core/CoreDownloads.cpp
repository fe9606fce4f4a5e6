// The facade of the download area: the page's names for the committee's package downloads,
// forwarded to DownloadService, and its notices re-emitted as the controller's own.
#include "Core.h"

#include "CoreLogging.h"
#include "DownloadService.h"

void Core::connectDownloads()
{
    connect(this, &Core::download, this, &Core::onEnvelopeDownload, Qt::DirectConnection);
    connect(m_downloads, &DownloadService::downloaded, this, &Core::onDownloaded);
    connect(m_downloads, &DownloadService::downloadFinished, this, &Core::downloadFinished);
    connect(m_downloads, &DownloadService::downloadProgress, this, &Core::downloadProgress);
    connect(m_downloads, &DownloadService::downloadStarted, this, &Core::downloadStarted);
    connect(m_downloads, &DownloadService::downloadStopped, this, &Core::downloadStopped);
    connect(m_downloads, &DownloadService::downloadError, this, &Core::downloadError);
}

bool Core::setupDownloadPlugin()
{
    return m_downloads->setupDownloadPlugin();
}

void Core::onEnvelopeDownload(QVariantMap ctx)
{
    m_downloads->onEnvelopeDownload(ctx);
}

QVariantMap Core::prepareDownloadCtx(QVariantMap ctx)
{
    return m_downloads->prepareDownloadCtx(ctx);
}

void Core::downloadStart(QVariantMap ctx)
{
    m_downloads->downloadStart(ctx);
}

void Core::onDownloaded(QVariantMap ctx)
{
    qCDebug(lcCore) << "Core::onDownloaded";
    emit downloaded(ctx);
}
