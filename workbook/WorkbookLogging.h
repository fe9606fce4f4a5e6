#pragma once

#include <QLoggingCategory>

// Log lines of reading and writing workbooks.
Q_DECLARE_LOGGING_CATEGORY(lcWorkbook)
