#pragma once

#include <QLoggingCategory>

// Log lines of the encrypted stores, session loading and user accounts.
Q_DECLARE_LOGGING_CATEGORY(lcStore)
