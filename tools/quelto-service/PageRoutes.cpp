/*
 * Serves the workflow pages. "/" redirects to the landing page. Each "/app/<path>" goes through
 * fileInside against the pages folder: a path that leaves the folder or names no file gets a 404
 * JSON answer, and any other is handed to answerFile with a content type chosen from its suffix.
 */
#include "PageRoutes.h"

#include "FileRangeAnswer.h"
#include "ServiceContext.h"

#include <httplib.h>

#include <QFileInfo>
#include <QMap>

namespace {

// The type comes from the last suffix, lower-cased. "Logo.PNG" gets "image/png". "a.tar.gz" looks
// up "gz", which is not listed, so it falls back to "application/octet-stream".
std::string contentType(const QString& path)
{
    static const QMap<QString, const char*> types {
        { QStringLiteral("html"), "text/html; charset=utf-8" },
        { QStringLiteral("css"), "text/css; charset=utf-8" },
        { QStringLiteral("js"), "application/javascript; charset=utf-8" },
        { QStringLiteral("json"), "application/json" },
        { QStringLiteral("svg"), "image/svg+xml" },
        { QStringLiteral("png"), "image/png" },
        { QStringLiteral("jpg"), "image/jpeg" },
        { QStringLiteral("gif"), "image/gif" },
        { QStringLiteral("ico"), "image/x-icon" },
        { QStringLiteral("ttf"), "font/ttf" },
        { QStringLiteral("woff"), "font/woff" },
        { QStringLiteral("woff2"), "font/woff2" },
        { QStringLiteral("txt"), "text/plain; charset=utf-8" },
        { QStringLiteral("xlsx"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" },
    };
    return types.value(QFileInfo(path).suffix().toLower(), "application/octet-stream");
}

} // namespace

namespace PageRoutes {

QString fileInside(const QString& folder, const QString& relativePath)
{
    // Every segment is checked before the file system is touched, so "a/../b", "a//b" and a
    // trailing "/" are refused even when they would resolve inside the folder.
    const QStringList segments = relativePath.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0)))
            return QString();
    }
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(folder + QLatin1Char('/') + relativePath);
    const QString real = file.canonicalFilePath();
    // canonicalFilePath is empty for a missing path and has its links resolved, so a link that
    // leads out of the folder fails the prefix test. The added "/" keeps "/pages2/x" from passing
    // as inside "/pages".
    if (root.isEmpty() || real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) || !QFileInfo(real).isFile())
        return QString();
    return real;
}

void install(httplib::Server& server, ServiceContext& context)
{
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/app/index.html"); });
    server.Get("/app/(.+)", [&context](const httplib::Request& req, httplib::Response& res) {
        const QString path = fileInside(context.options.pagesDir, QString::fromStdString(req.matches[1]));
        if (path.isEmpty()) {
            JsonAnswer::error(res, 404, QStringLiteral("There is no such page."));
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        answerFile(req, res, path, FileServing(), contentType(path));
    });
}

} // namespace PageRoutes
