#include "Download.h"

Download::Download(QObject* parent)
    : DownloadInterface(parent)
{
}

void Download::append(QVariantMap task)
{
    task.insert(QStringLiteral("errorMessage"), QStringLiteral("Downloads are not available in this build"));
    emit downloadError(task);
}

void Download::stop(QVariantMap task)
{
    emit downloadStopped(task);
}
