/*
 * Defines the workbook logging category that the header declares for other files.
 */
#include "WorkbookLogging.h"

Q_LOGGING_CATEGORY(lcWorkbook, "quelto.workbook")
