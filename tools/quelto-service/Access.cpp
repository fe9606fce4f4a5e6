/*
 * Holds the rights checks the routes share. Each one resolves the request's user or tender through
 * the ServiceContext and its store. On refusal it writes the JSON error into the response itself,
 * so a caller that gets nothing only has to return. committeeTender builds on user, while
 * bidderTender takes a user that was already checked.
 */
#include "Access.h"

#include <httplib.h>

namespace Access {

std::optional<ServiceStore::User> user(
    ServiceContext& context, const httplib::Request& request, httplib::Response& response)
{
    std::optional<ServiceStore::User> found = context.userOf(request);
    if (!found)
        JsonAnswer::error(response, 401, QStringLiteral("A valid access token is needed."));
    return found;
}

std::optional<ServiceStore::Tender> committeeTender(
    ServiceContext& context, const httplib::Request& request, httplib::Response& response, const QString& tenderId)
{
    // The checks run in a fixed order: the token (401), then whether the tender exists (404), then
    // role and membership (403).
    const std::optional<ServiceStore::User> asking = user(context, request, response);
    if (!asking)
        return std::nullopt;
    const std::optional<ServiceStore::Tender> tender = context.store.tender(tenderId);
    if (!tender) {
        JsonAnswer::error(response, 404, QStringLiteral("There is no tender %1.").arg(tenderId));
        return std::nullopt;
    }
    if (asking->role != QLatin1String("panitia") || !context.store.isMember(tender->id, asking->id)) {
        JsonAnswer::error(
            response, 403, QStringLiteral("Only the committee of tender %1 may do this.").arg(tender->id));
        return std::nullopt;
    }
    return tender;
}

std::optional<ServiceStore::Tender> bidderTender(
    ServiceContext& context, const ServiceStore::User& user, httplib::Response& response, const QString& tenderId)
{
    if (user.role != QLatin1String("peserta")) {
        JsonAnswer::error(response, 403, QStringLiteral("Only bidders may send offers."));
        return std::nullopt;
    }
    const std::optional<ServiceStore::Tender> tender = context.store.tender(tenderId);
    if (!tender) {
        JsonAnswer::error(response, 404, QStringLiteral("There is no tender %1.").arg(tenderId));
        return std::nullopt;
    }
    // A tender whose closing time equals the current instant already counts as closed.
    if (tender->closesAt <= QDateTime::currentDateTimeUtc()) {
        JsonAnswer::error(response, 403,
            QStringLiteral("Tender %1 closed at %2.").arg(tender->id, tender->closesAt.toString(Qt::ISODate)));
        return std::nullopt;
    }
    return tender;
}

std::optional<QString> tenderRef(ServiceContext& context, const QString& idOrNumber)
{
    const QString text = idOrNumber.trimmed();
    // An empty id is a found value, unlike std::nullopt: "" or "0" names no tender but is not an
    // error.
    if (text.isEmpty() || text == QLatin1String("0"))
        return QString();
    if (const std::optional<ServiceStore::Tender> tender = context.store.tender(text))
        return tender->id;
    // This runs only when no tender has the text as its id. For example, "7" first looks for id
    // "7", then for tender number 7; "abc" that is no id gives std::nullopt.
    bool numeric = false;
    const int number = text.toInt(&numeric);
    if (numeric) {
        if (const std::optional<ServiceStore::Tender> tender = context.store.tenderByNumber(number))
            return tender->id;
    }
    return std::nullopt;
}

} // namespace Access
