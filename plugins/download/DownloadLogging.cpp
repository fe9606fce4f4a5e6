/*
 * Defines the logging category that the download queue and its transfers write to.
 */
#include "DownloadLogging.h"

Q_LOGGING_CATEGORY(lcDownload, "quelto.download")
