#include "Uploader.h"

Uploader::Uploader(QObject* parent)
    : UploadInterface(parent)
{
}

void Uploader::append(QVariantMap task)
{
    task.insert(QStringLiteral("errorMessage"), QStringLiteral("Uploads are not available in this build"));
    emit uploadError(task);
}

void Uploader::stop(QVariantMap task)
{
    emit uploadStopped(task);
}

void Uploader::selectServer(QVariantMap ctx)
{
    Q_UNUSED(ctx)
    emit listServerRetrieved(servers());
}
