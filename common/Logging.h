#pragma once

#include <QLoggingCategory>

// Logging categories of the application shell; QT_LOGGING_RULES quiets or raises one area.
Q_DECLARE_LOGGING_CATEGORY(lcUtils)
Q_DECLARE_LOGGING_CATEGORY(lcConfig)
