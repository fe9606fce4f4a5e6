/*
 * Registers two GET routes that both need a valid token first, so a request without one gets 401
 * even on the demo route.
 */
#include "AccountRoutes.h"

#include "Access.h"
#include "DemoSetup.h"

#include <httplib.h>

#include <QJsonArray>

namespace AccountRoutes {

void install(httplib::Server& server, ServiceContext& context)
{
    server.Get("/api/me", [&context](const httplib::Request& req, httplib::Response& res) {
        const std::optional<ServiceStore::User> user = Access::user(context, req, res);
        if (!user)
            return;
        JsonAnswer::ok(res,
            { { QStringLiteral("user"),
                QJsonObject { { QStringLiteral("id"), user->id }, { QStringLiteral("name"), user->name },
                    { QStringLiteral("role"), user->role } } } });
    });
    server.Get("/api/demo/users", [&context](const httplib::Request& req, httplib::Response& res) {
        if (!Access::user(context, req, res))
            return;
        // The demo being off and the demo file being unreadable both answer 404, each with its own
        // message.
        if (!context.options.demo) {
            JsonAnswer::error(res, 404, QStringLiteral("This service runs without the demo."));
            return;
        }
        QString error;
        // The users come from the file DemoSetup wrote, plain tokens included, not from the store.
        const std::optional<QJsonArray> users = DemoSetup::users(context.folder, &error);
        if (!users) {
            JsonAnswer::error(res, 404, error);
            return;
        }
        JsonAnswer::ok(res, { { QStringLiteral("users"), *users } });
    });
}

} // namespace AccountRoutes
