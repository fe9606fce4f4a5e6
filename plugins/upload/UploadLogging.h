#pragma once

#include <QLoggingCategory>

// Log lines of the upload plugin.
Q_DECLARE_LOGGING_CATEGORY(lcUpload)
