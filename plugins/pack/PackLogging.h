#pragma once

#include <QLoggingCategory>

// Log lines of the sealing engine and the pack plugin.
Q_DECLARE_LOGGING_CATEGORY(lcPack)
