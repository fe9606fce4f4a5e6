#include "ServiceExchanges.h"

#include "StandInService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

using Reply = StandInService::Reply;
using Request = StandInService::Request;

// Returns the body of the first part with this name. found tells an absent part apart from one
// whose body is empty.
QByteArray part(const Request& request, const QByteArray& name, bool* found)
{
    for (const StandInService::Part& p : request.parts) {
        if (p.name == name) {
            *found = true;
            return p.body;
        }
    }
    *found = false;
    return QByteArray();
}

Reply json(const QJsonObject& object, int status = 200)
{
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    reply.contentType = "application/json";
    return reply;
}

Reply missing(const char* what)
{
    return json({ { QStringLiteral("status"), QStringLiteral("error") },
                    { QStringLiteral("message"), QStringLiteral("missing part %1").arg(QLatin1String(what)) } },
        400);
}

Reply rank(const Request& request)
{
    bool found = false;
    // Decoding happens before found is checked. An absent part decodes to an empty payload and
    // fails to parse, so a missing part and malformed JSON both get the same 400.
    const QByteArray payload = QByteArray::fromBase64(part(request, "payload", &found));
    const QJsonDocument document = QJsonDocument::fromJson(payload);
    if (!found || !document.isObject())
        return missing("payload");
    QJsonArray data = document.object().value(QStringLiteral("data")).toArray();
    QList<QJsonObject> bidders;
    for (const QJsonValue& value : data)
        bidders.append(value.toObject());
    const auto total = [](const QJsonObject& bidder) {
        const QJsonValue value = bidder.value(QStringLiteral("summary")).toObject().value(QStringLiteral("total"));
        // A total sent as the string "1500.5" ranks as 1500.5. A missing total, or a non-numeric
        // string, counts as 0, so that bidder sorts first.
        return value.isString() ? value.toString().toDouble() : value.toDouble();
    };
    // The sort is ascending and stable, so equal totals keep the order sent. Example: A=300,
    // B=100, C=300 ranks as B, A, C.
    std::stable_sort(bidders.begin(), bidders.end(),
        [&](const QJsonObject& a, const QJsonObject& b) { return total(a) < total(b); });
    QJsonArray ranking;
    for (const QJsonObject& bidder : bidders)
        ranking.append(bidder.value(QStringLiteral("owner")));
    return json({ { QStringLiteral("status"), QStringLiteral("ok") }, { QStringLiteral("ranking"), ranking } });
}

Reply requireParts(const Request& request, const QList<QByteArray>& names)
{
    for (const QByteArray& name : names) {
        bool found = false;
        part(request, name, &found);
        if (!found)
            return missing(name.constData());
    }
    return json({ { QStringLiteral("status"), QStringLiteral("ok") } });
}

Reply history(const Request& request)
{
    bool found = false;
    const QByteArray id = part(request, "id", &found);
    if (!found)
        return missing("id");
    // An id that is not a number comes back as 0.
    return json(
        { { QStringLiteral("id"), QString::fromLatin1(id).toInt() }, { QStringLiteral("history"), QJsonArray() } });
}

} // namespace

void ServiceExchanges::install(StandInService& service, const QString& folder)
{
    service.setHandler(folder + QStringLiteral("/sort"), rank);
    service.setHandler(folder + QStringLiteral("/send_emailCBC"), [](const Request& r) {
        return requireParts(r, { "encContent", "encKey" });
    });
    service.setHandler(folder + QStringLiteral("/submit_info_teknis"), [](const Request& r) {
        return requireParts(r, { "id", "info" });
    });
    service.setHandler(folder + QStringLiteral("/history"), history);
}
