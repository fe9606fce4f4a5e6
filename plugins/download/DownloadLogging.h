#pragma once

#include <QLoggingCategory>

// Log lines of the download queue and its transfers.
Q_DECLARE_LOGGING_CATEGORY(lcDownload)
