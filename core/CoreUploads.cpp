// The facade's upload side: the page's names, handed to PackageUploads.
#include "Core.h"

#include "PackageUploads.h"
#include "SessionContext.h"
#include "TaskTable.h"

void Core::connectUploads()
{
    // Creates the upload area on the shared session context and task table, then routes its
    // signals out through Core's signals or relay slots. Every other upload slot dereferences
    // m_uploads, so this must run first.
    m_uploads = new PackageUploads(m_context, m_tasks, this);
    // Because this is a direct connection, onEnvelopeUpload runs in the emitting thread before
    // emit upload returns.
    connect(this, &Core::upload, this, &Core::onEnvelopeUpload, Qt::DirectConnection);
    connect(m_uploads, &PackageUploads::uploaded, this, &Core::uploaded);
    connect(m_uploads, &PackageUploads::uploadFinished, this, &Core::uploadFinished);
    connect(m_uploads, &PackageUploads::uploadProgress, this, &Core::onUploadProgress);
    connect(m_uploads, &PackageUploads::uploadStarted, this, &Core::uploadStarted);
    connect(m_uploads, &PackageUploads::uploadStopped, this, &Core::uploadStopped);
    connect(m_uploads, &PackageUploads::uploadError, this, &Core::uploadError);
    connect(m_uploads, &PackageUploads::uploadGotServer, this, &Core::onUploadGotServer);
}

bool Core::setupUploadPlugin()
{
    return m_uploads->setupPlugin();
}

void Core::onEnvelopeUpload(QVariantMap ctx)
{
    m_uploads->uploadPackages(ctx);
}

void Core::onUploadGotServer(QVariantMap servers)
{
    emit uploadGotServer(servers);
}

void Core::onUploadProgress(QVariantMap ctx)
{
    emit uploadProgress(ctx);
}

void Core::onUploadFinished(QVariantMap ctx)
{
    // Unlike the other relays, this one passes the plugin's finish notice into the upload area
    // instead of out to the page.
    m_uploads->onPluginFinished(ctx);
}

void Core::uploadStart(QVariantMap task)
{
    m_uploads->start(task);
}

void Core::uploadPause(QVariantMap task)
{
    m_uploads->pause(task);
}

void Core::uploadCancel(QVariantMap task)
{
    m_uploads->cancel(task);
}

void Core::uploadResume(QVariantMap ctx)
{
    m_uploads->resume(ctx);
}

void Core::uploadSelectServer(QVariantMap ctx)
{
    m_uploads->selectServer(ctx);
}

QVariantMap Core::uploadReceiptCheck(QString lelangId, QString owner, QString suffix)
{
    // suffix is accepted but not used, so the result equals the two-argument overload's.
    Q_UNUSED(suffix)
    return m_uploads->receiptCheck(lelangId, owner);
}

QVariantMap Core::uploadReceiptCheck(QString lelangId, QString owner)
{
    return m_uploads->receiptCheck(lelangId, owner);
}
