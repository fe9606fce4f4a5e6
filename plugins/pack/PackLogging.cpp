/*
 * Defines the logging category of the sealing engine and the pack plugin.
 */
#include "PackLogging.h"

Q_LOGGING_CATEGORY(lcPack, "quelto.pack")
