/*
 * Serves the program's small form exchanges. install wraps each handler in withForm, which checks
 * the token and reads the whole multipart body, up to 32 MiB, before the handler sees it. sort
 * ranks the bidders' totals through rank and logs the run. keepReceipt opens a bidder's encrypted
 * receipt and files it on disk and in the store, and keepInfo stores technical information.
 * history lists the user's events for a tender. The sort, receipt and info handlers record an
 * event on success, and refusals are answered as JSON errors.
 */
#include "NoticeRoutes.h"

#include "Access.h"
#include "FormBody.h"
#include "ReceiptOpening.h"
#include "ServiceLog.h"
#include "Settings.h"

#include <httplib.h>

#include <QDir>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

namespace {

// Notices are small; a body beyond this is refused rather than kept in memory.
constexpr qint64 kNoticeLimit = 32 * 1024 * 1024;

using Handler = void (*)(ServiceContext&, const httplib::Request&, httplib::Response&, const ServiceStore::User&);

// Reads the form whole, checks the token and hands it on.
void withForm(ServiceContext& context, const httplib::Request& req, httplib::Response& res,
    const httplib::ContentReader& reader, Handler handler)
{
    // The token is checked before the body is read, so a request without one is refused without
    // reading its upload.
    const std::optional<ServiceStore::User> user = Access::user(context, req, res);
    if (!user)
        return;
    bool complete = false;
    const httplib::Request form = FormBody::readWhole(req, reader, kNoticeLimit, &complete);
    // A body that is too large and one that was cut off both answer 413.
    if (!complete) {
        JsonAnswer::error(res, 413, QStringLiteral("The request is too large or was broken off."));
        return;
    }
    handler(context, form, res, *user);
}

bool requireParts(const httplib::Request& form, httplib::Response& res, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        bool found = false;
        // Only whether the part exists matters here; the handler reads its value again later.
        FormBody::part(form, name, &found);
        if (!found) {
            JsonAnswer::error(res, 400, QStringLiteral("The request lacks the part \"%1\".").arg(QLatin1String(name)));
            return false;
        }
    }
    return true;
}

double totalOf(const QJsonObject& bidder, bool* readable)
{
    const QJsonValue value = bidder.value(QStringLiteral("summary")).toObject().value(QStringLiteral("total"));
    double total = -1;
    *readable = false;
    if (value.isDouble()) {
        total = value.toDouble();
        *readable = true;
    } else if (value.isString()) {
        // A string total such as " 250 " is trimmed and parsed; text that is not a number leaves
        // readable false.
        total = value.toString().trimmed().toDouble(readable);
    }
    // The program writes -1 where it could not read a bidder's total.
    *readable = *readable && total >= 0;
    return total;
}

void sort(ServiceContext& context, const httplib::Request& form, httplib::Response& res, const ServiceStore::User& user)
{
    const std::optional<ServiceStore::Tender> tender
        = Access::committeeTender(context, form, res, QString::fromStdString(form.matches[1]));
    if (!tender || !requireParts(form, res, { "payload" }))
        return;
    // The payload part is the Base64 text of a JSON object whose "data" must be an array of
    // bidders.
    const QJsonDocument payload = QJsonDocument::fromJson(QByteArray::fromBase64(FormBody::part(form, "payload")));
    if (!payload.isObject() || !payload.object().value(QStringLiteral("data")).isArray()) {
        JsonAnswer::error(res, 400, QStringLiteral("The payload is not the Base64 of a sort request."));
        return;
    }
    QJsonArray unranked;
    const QJsonArray ranking = NoticeRoutes::rank(payload, &unranked);
    QStringList order;
    for (const QJsonValue& entry : ranking)
        order.append(entry.toObject().value(QStringLiteral("bidder")).toString());
    // The event detail lists the ranked bidders in rank order, for example "2 ranked: b1, b3";
    // unranked bidders are not named.
    context.store.addEvent(user.id,
        { QDateTime::currentDateTimeUtc(), tender->id, QStringLiteral("sort-run"),
            QStringLiteral("%1 ranked: %2").arg(ranking.size()).arg(order.join(QStringLiteral(", "))) });
    JsonAnswer::ok(res, { { QStringLiteral("ranking"), ranking }, { QStringLiteral("unranked"), unranked } });
}

// The tender a receipt is about: the one of the bidder's tenders whose id its text names.
QString tenderNamedIn(ServiceContext& context, const ServiceStore::User& user, const QString& text)
{
    QString named;
    const QDateTime longAgo = QDateTime::fromSecsSinceEpoch(0);
    for (const ServiceStore::Tender& tender : context.store.tendersFor(user, longAgo)) {
        if (text.contains(tender.id)) {
            // A text that names two or more tenders gives "", just like one that names none, so a
            // receipt is tied to a tender only when exactly one tender id matches.
            if (!named.isEmpty())
                return QString();
            named = tender.id;
        }
    }
    return named;
}

void keepReceipt(
    ServiceContext& context, const httplib::Request& form, httplib::Response& res, const ServiceStore::User& user)
{
    if (user.role != QLatin1String("peserta")) {
        JsonAnswer::error(res, 403, QStringLiteral("Only bidders send receipts."));
        return;
    }
    if (!requireParts(form, res, { "encContent", "encKey" }))
        return;
    QString problem;
    // The receipt arrives encrypted as encContent and encKey and is opened with the configured
    // passphrase. Any problem text answers 400 before anything is written.
    const QString text = ReceiptOpening::open(
        FormBody::part(form, "encContent"), FormBody::part(form, "encKey"), Settings::contentPassphrase(), &problem);
    if (!problem.isEmpty()) {
        JsonAnswer::error(res, 400, problem);
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString folder = context.folder.receiptFolder(user.id);
    // The name is the UTC time to the millisecond plus eight characters of a random UUID, so two
    // receipts in the same millisecond still get different names.
    const QString name = now.toString(QStringLiteral("yyyyMMdd-HHmmsszzz-"))
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8) + QStringLiteral(".txt");
    QSaveFile file(folder + QLatin1Char('/') + name);
    const QByteArray bytes = text.toUtf8();
    const QString tenderId = tenderNamedIn(context, user, text);
    // mkpath creates the user's receipt folder on the first receipt, and the file is committed
    // before the store row is added.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
        || !file.commit() || !context.store.addReceipt(user.id, tenderId, name, now)) {
        JsonAnswer::error(res, 500, QStringLiteral("The service could not keep the receipt."));
        return;
    }
    // The event carries the matched tender id, which may be empty, with the file name as its
    // detail.
    context.store.addEvent(user.id, { now, tenderId, QStringLiteral("receipt-kept"), name });
    JsonAnswer::ok(res);
}

void keepInfo(
    ServiceContext& context, const httplib::Request& form, httplib::Response& res, const ServiceStore::User& user)
{
    if (!requireParts(form, res, { "id", "info" }))
        return;
    const QString id = QString::fromUtf8(FormBody::part(form, "id"));
    const QByteArray info = FormBody::part(form, "info");
    // Only the JSON shape is checked: info must parse as an array, and the array's length later
    // becomes the event's category count.
    if (!QJsonDocument::fromJson(info).isArray()) {
        JsonAnswer::error(res, 400, QStringLiteral("The technical information is not a JSON list."));
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An id that names no known tender is not refused here. The information is kept under the id
    // as sent, and the event gets an empty tender id.
    const QString tenderId = Access::tenderRef(context, id).value_or(QString());
    if (!context.store.addInfo(user.id, id, info, now)) {
        JsonAnswer::error(res, 500, QStringLiteral("The service could not keep the technical information."));
        return;
    }
    context.store.addEvent(user.id,
        { now, tenderId, QStringLiteral("info-received"),
            QStringLiteral("%1 categories").arg(QJsonDocument::fromJson(info).array().size()) });
    JsonAnswer::ok(res);
}

void history(
    ServiceContext& context, const httplib::Request& form, httplib::Response& res, const ServiceStore::User& user)
{
    if (!requireParts(form, res, { "id" }))
        return;
    // The controller sends the id as a whole number; a page may name the tender in the query.
    QString id = QString::fromUtf8(FormBody::part(form, "id"));
    // A non-empty "tender" query value replaces the form's id, so a page can ask by tender id
    // while the controller sends a number.
    if (form.has_param("tender") && !form.get_param_value("tender").empty())
        id = QString::fromStdString(form.get_param_value("tender"));
    // "" or "0" resolve to an empty tender id rather than 404. The reply echoes the id as sent,
    // not the resolved one.
    const std::optional<QString> tenderId = Access::tenderRef(context, id);
    if (!tenderId) {
        JsonAnswer::error(res, 404, QStringLiteral("There is no tender %1.").arg(id));
        return;
    }
    QJsonArray events;
    for (const ServiceStore::Event& event : context.store.events(user.id, *tenderId)) {
        events.append(QJsonObject { { QStringLiteral("time"), event.time.toUTC().toString(Qt::ISODate) },
            { QStringLiteral("tender"), event.tenderId }, { QStringLiteral("event"), event.event },
            { QStringLiteral("detail"), event.detail } });
    }
    JsonAnswer::ok(res, { { QStringLiteral("id"), id }, { QStringLiteral("history"), events } });
}

} // namespace

namespace NoticeRoutes {

QJsonArray rank(const QJsonDocument& payload, QJsonArray* unranked)
{
    // Totals are doubles, so two bidders share a rank only when their totals compare exactly
    // equal.
    struct Entry {
        QString bidder;
        double total;
    };
    QList<Entry> entries;
    for (const QJsonValue& value : payload.object().value(QStringLiteral("data")).toArray()) {
        const QJsonObject bidder = value.toObject();
        const QString owner = bidder.value(QStringLiteral("owner")).toString();
        bool readable = false;
        const double total = totalOf(bidder, &readable);
        if (readable)
            entries.append({ owner, total });
        else
            unranked->append(QJsonObject { { QStringLiteral("bidder"), owner },
                { QStringLiteral("reason"), QStringLiteral("no readable total") } });
    }
    // stable_sort keeps bidders with equal totals in the order the payload gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.total < b.total; });
    QJsonArray ranking;
    int rank = 0;
    for (int i = 0; i < entries.size(); ++i) {
        // Ties share a rank and the next total skips ahead: totals 100, 100, 200 and 300 get ranks
        // 1, 1, 3 and 4, because a new total takes its position i + 1.
        if (i == 0 || entries.at(i).total != entries.at(i - 1).total)
            rank = i + 1;
        ranking.append(QJsonObject { { QStringLiteral("rank"), rank },
            { QStringLiteral("bidder"), entries.at(i).bidder }, { QStringLiteral("total"), entries.at(i).total } });
    }
    return ranking;
}

void install(httplib::Server& server, ServiceContext& context)
{
    // Each route installed here is a POST with a content reader, so withForm controls how much of
    // the body is read.
    const auto route = [&server, &context](const char* pattern, Handler handler) {
        server.Post(pattern,
            [&context, handler](const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) { withForm(context, req, res, reader, handler); });
    };
    route("/api/tenders/([^/]+)/sort", sort);
    // The pattern accepts the name at the root or under any folder, such as /send_emailCBC and
    // /a/b/send_emailCBC.
    route("(?:/.*)?/send_emailCBC", keepReceipt);
    route("(?:/.*)?/submit_info_teknis", keepInfo);
    route("/api/history", history);
}

} // namespace NoticeRoutes
