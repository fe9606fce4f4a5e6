/*
 * Defines the "quelto.service" category that the service's log lines are written under.
 */
#include "ServiceLog.h"

Q_LOGGING_CATEGORY(lcService, "quelto.service")
