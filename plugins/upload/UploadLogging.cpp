/*
 * Defines the upload plugin's log category, named "quelto.upload".
 */
#include "UploadLogging.h"

Q_LOGGING_CATEGORY(lcUpload, "quelto.upload")
