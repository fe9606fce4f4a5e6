#pragma once

#include <QLoggingCategory>

// Log lines of the controller and its worker tasks.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
