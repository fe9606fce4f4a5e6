#pragma once

#include <QString>

namespace httplib {
class Server;
} // namespace httplib
class ServiceContext;

// The workflow pages under /app/ from the pages folder, and "/" leading to the landing page.
namespace PageRoutes {
void install(httplib::Server& server, ServiceContext& context);
// The file below `folder` that a request path inside it names, or "" when the path leaves the
// folder in any way (".." or "." segments, empty segments, backslashes, NUL, links that point
// outside) or names no file.
QString fileInside(const QString& folder, const QString& relativePath);
} // namespace PageRoutes
