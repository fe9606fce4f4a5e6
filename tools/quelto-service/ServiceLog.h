#pragma once

#include <QLoggingCategory>

// The service's log: one line per request (method, path and status; never the query, which
// carries the access token) and one per refusal or failure.
Q_DECLARE_LOGGING_CATEGORY(lcService)
