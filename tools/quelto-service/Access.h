#pragma once

#include "ServiceContext.h"

#include <optional>

// The rights checks of the routes. Each returns what the request may act on, or answers the
// refusal itself (401, 403 or 404 with a JSON error) and returns nothing.
namespace Access {
// The user of a request that passed the token check.
std::optional<ServiceStore::User> user(
    ServiceContext& context, const httplib::Request& request, httplib::Response& response);
// The tender, for a committee member of it.
std::optional<ServiceStore::Tender> committeeTender(
    ServiceContext& context, const httplib::Request& request, httplib::Response& response, const QString& tenderId);
// The tender, for a bidder while it is open.
std::optional<ServiceStore::Tender> bidderTender(
    ServiceContext& context, const ServiceStore::User& user, httplib::Response& response, const QString& tenderId);
// The tender an exchange names by its id or by its number (the controller sends some ids as
// whole numbers); "" or "0" names none and gives an empty id.
std::optional<QString> tenderRef(ServiceContext& context, const QString& idOrNumber);
} // namespace Access
