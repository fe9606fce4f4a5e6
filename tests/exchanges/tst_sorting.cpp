#include "Nam.h"
#include "ServiceExchanges.h"
#include "SignalWait.h"
#include "Sorting.h"
#include "SortingTask.h"
#include "StandInService.h"
#include "TestWorkspace.h"

#include "CannedNetwork.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Every request must carry this token, and it replaces any access_token already present in the
// sort url.
const QString kToken = QStringLiteral("token-sort-77");

// Lays out the biddings folder the way downloading and opening leave it:
// <workspace>/data/biddings/<owner>/<objId>/<bidder>/unpacked/<envelope>/<category>/<file>.
class Biddings {
public:
    // Only a reference is kept, so the workspace must outlive the Biddings.
    explicit Biddings(const TestWorkspace& ws)
        : m_ws(ws)
    {
    }
    void write(const QString& bidder, const QString& category, const QString& file, const QByteArray& bytes) const
    {
        // Owner panitia, objId 4242 and envelope harga match the defaults in request().
        m_ws.writeFile(
            QStringLiteral("data/biddings/panitia/4242/%1/unpacked/harga/%2/%3").arg(bidder, category, file), bytes);
    }

private:
    const TestWorkspace& m_ws;
};

QVariantMap request(const QUrl& url = QUrl(QStringLiteral("http://127.0.0.1:1/api/sort")))
{
    return { { QStringLiteral("owner"), QStringLiteral("panitia") },
        { QStringLiteral("objId"), QStringLiteral("4242") }, { QStringLiteral("envelope"), QStringLiteral("harga") },
        { QStringLiteral("url"), url }, { QStringLiteral("accessToken"), kToken } };
}

// Returns an empty map when no entry has that owner, so a missing bidder fails the comparisons.
QVariantMap byOwner(const QVariantList& data, const QString& owner)
{
    for (const QVariant& item : data) {
        if (item.toMap().value(QStringLiteral("owner")) == owner)
            return item.toMap();
    }
    return QVariantMap();
}

} // namespace

class TestSorting : public QObject {
    Q_OBJECT

private slots:
    void collectsOnePriceDocumentPerBidder();
    void normalisesTheSummary_data();
    void normalisesTheSummary();
    void refusesBadRequests_data();
    void refusesBadRequests();
    void redirectedUrl_data();
    void redirectedUrl();

    void postsThePayloadAndRelaysTheRanking();
    void answersOnceWhenTheServiceFails();
    void followsARedirectToTheSameHost();
    void refusesARedirectFromHttpsToHttp();
    void replacedTaskStillDelivers();
};

void TestSorting::collectsOnePriceDocumentPerBidder()
{
    TestWorkspace ws;
    Biddings biddings(ws);
    // b1: the price folder beside an attachment folder; README.txt (valid JSON) and a PDF
    // in the price folder are not price documents.
    biddings.write(QStringLiteral("b1"), QStringLiteral("Lampiran ~ Dokumen"), QStringLiteral("lampiran.json"),
        R"({"summary": 9})");
    biddings.write(QStringLiteral("b1"), QStringLiteral("Harga - Detil Penawaran"), QStringLiteral("README.txt"),
        R"({"summary": 1})");
    biddings.write(
        QStringLiteral("b1"), QStringLiteral("Harga - Detil Penawaran"), QStringLiteral("a-offer.pdf"), "%PDF-1.4");
    // This is the only price document for b1: its summary 1500 becomes the text total "1500", and
    // its items come along.
    biddings.write(QStringLiteral("b1"), QStringLiteral("Harga - Detil Penawaran"), QStringLiteral("harga.json"),
        R"({"summary": 1500, "items": [{"nama": "semen"}]})");
    // b2: no marked folder, so "<envelope>.rhs".
    biddings.write(QStringLiteral("b2"), QStringLiteral("harga.rhs"), QStringLiteral("harga.json"),
        R"({"summary": {"total": "2.5"}})");
    // b3: a broken candidate first, then a valid one.
    biddings.write(QStringLiteral("b3"), QStringLiteral("harga rhs 3"), QStringLiteral("a.json"), "{\"summary\": ");
    // The word "banyak" cannot be read as a total, so b3's total is expected as -1.
    biddings.write(QStringLiteral("b3"), QStringLiteral("harga rhs 3"), QStringLiteral("qt_temp.x1"),
        R"({"summary": {"total": "banyak"}})");
    // b4: opened nothing.
    ws.makeDir(QStringLiteral("data/biddings/panitia/4242/b4"));

    // The old query, page and token alike, is dropped, and only the request's token is kept.
    const QVariantMap handOver
        = SortingTask::collect(request(QUrl(QStringLiteral("http://h/api/sort?page=2&access_token=old"))), ws.path());
    QVERIFY(handOver.value(QStringLiteral("success")).toBool());
    QCOMPARE(handOver.value(QStringLiteral("url")).toUrl().query(), QStringLiteral("access_token=") + kToken);
    const QVariantMap payload = handOver.value(QStringLiteral("payload")).toMap();
    QCOMPARE(payload.value(QStringLiteral("owner")).toString(), QStringLiteral("panitia"));
    const QVariantList data = payload.value(QStringLiteral("data")).toList();
    QCOMPARE(data.size(), 3);

    const QVariantMap b1 = byOwner(data, QStringLiteral("b1"));
    QCOMPARE(
        b1.value(QStringLiteral("summary")).toMap().value(QStringLiteral("total")), QVariant(QStringLiteral("1500")));
    // Each entry carries the request's objId.
    QCOMPARE(b1.value(QStringLiteral("objId")).toString(), QStringLiteral("4242"));
    QCOMPARE(b1.value(QStringLiteral("items")).toList().size(), 1);
    QCOMPARE(
        byOwner(data, QStringLiteral("b2")).value(QStringLiteral("summary")).toMap().value(QStringLiteral("total")),
        QVariant(QStringLiteral("2.5")));
    QCOMPARE(byOwner(data, QStringLiteral("b3"))
                 .value(QStringLiteral("summary"))
                 .toMap()
                 .value(QStringLiteral("total"))
                 .toInt(),
        -1);
    // The text sent is the payload itself.
    QCOMPARE(QJsonDocument::fromJson(handOver.value(QStringLiteral("oldFormatPayload")).toString().toUtf8())
                 .toVariant()
                 .toMap(),
        QJsonDocument::fromVariant(payload).toVariant().toMap());
}

// A number or numeric text, bare or under "total", comes out as text; anything else yields the
// integer -1 with readable set to false.
void TestSorting::normalisesTheSummary_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QVariant>("total");
    QTest::newRow("number") << QByteArray(R"({"summary": 1500})") << QVariant(QStringLiteral("1500"));
    QTest::newRow("text number") << QByteArray(R"({"summary": "2.5"})") << QVariant(QStringLiteral("2.5"));
    QTest::newRow("map with text") << QByteArray(R"({"summary": {"total": "2.5"}})") << QVariant(QStringLiteral("2.5"));
    QTest::newRow("map with number") << QByteArray(R"({"summary": {"total": 7}})") << QVariant(QStringLiteral("7"));
    QTest::newRow("word") << QByteArray(R"({"summary": {"total": "banyak"}})") << QVariant(-1);
    QTest::newRow("true is no total") << QByteArray(R"({"summary": true})") << QVariant(-1);
    QTest::newRow("missing") << QByteArray(R"({"lain": 1})") << QVariant(-1);
}

void TestSorting::normalisesTheSummary()
{
    QFETCH(QByteArray, document);
    QFETCH(QVariant, total);
    bool readable = false;
    const QVariantMap summary = SortingTask::normalisedSummary(
        QJsonDocument::fromJson(document).toVariant().toMap().value(QStringLiteral("summary")), &readable);
    // readable must be true exactly when a total was read.
    QCOMPARE(readable, total != QVariant(-1));
    QCOMPARE(summary.value(QStringLiteral("total")), total);
}

void TestSorting::refusesBadRequests_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    // Empty, climbing and slash-bearing identifiers all share one message.
    const QString identifier = QStringLiteral("identifier is required");
    QTest::newRow("no owner") << "owner" << QVariant(QString()) << identifier;
    QTest::newRow("envelope climbs") << "envelope" << QVariant(QStringLiteral("..")) << identifier;
    QTest::newRow("objId with a slash") << "objId" << QVariant(QStringLiteral("1/../../x")) << identifier;
    QTest::newRow("prefix with a slash") << "prefix" << QVariant(QStringLiteral("a/b")) << identifier;
    QTest::newRow("no url") << "url" << QVariant(QString()) << QStringLiteral("url is invalid");
    QTest::newRow("no token") << "accessToken" << QVariant(QString()) << QStringLiteral("access token is required");
    // The workspace has an empty data/biddings/kosong, so the request is valid and the lookup
    // finds no bidder folders.
    QTest::newRow("nothing opened") << "prefix" << QVariant(QStringLiteral("kosong")) << QStringLiteral("no dirs");
}

void TestSorting::refusesBadRequests()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    TestWorkspace ws;
    ws.makeDir(QStringLiteral("data/biddings/kosong"));
    QVariantMap ctx = request();
    ctx[key] = value;
    // Every row but the last fails on the request itself, even though no panitia folder exists, so
    // these checks run before the folder lookup.
    const QVariantMap answer = SortingTask::collect(ctx, ws.path());
    QCOMPARE(answer.value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(answer.value(QStringLiteral("errorMessage")).toString(), message);
}

void TestSorting::redirectedUrl_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    // Host and port always come from the original url, the path from the target and the query from
    // the original; the target's https is kept, and a non-http scheme falls back to the
    // original's.
    QTest::newRow("other host, secure, new path") << "https://lain.example:9443/v2/urut"
                                                  << "https://127.0.0.1:8080/v2/urut?access_token=T";
    QTest::newRow("relative") << "/v3/urut"
                              << "http://127.0.0.1:8080/v3/urut?access_token=T";
    QTest::newRow("not http") << "ftp://lain.example/v4"
                              << "http://127.0.0.1:8080/v4?access_token=T";
}

void TestSorting::redirectedUrl()
{
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QCOMPARE(
        Sorting::redirectedUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/api/sort?access_token=T")), QUrl(target)),
        QUrl(expected));
}

// ---- against the stand-in service ---------------------------------------------------------

namespace {

// Members are built in declaration order, so ws exists before sorting's lambda can use it, and the
// spies watch a built Sorting.
struct SortRun {
    explicit SortRun(QNetworkAccessManager* nam)
        : sorting(nam, [this] { return ws.path(); })
        , handOvers(&sorting, &Sorting::serializeObjectForSorting)
        , answers(&sorting, &Sorting::sorted)
    {
        // Feeds sortApply back into onEnvelopeSortApply, standing in for the page.
        QObject::connect(&sorting, &Sorting::sortApply, &sorting, &Sorting::onEnvelopeSortApply);
        Biddings(ws).write(
            QStringLiteral("b1"), QStringLiteral("Harga - Detil"), QStringLiteral("h.json"), R"({"summary": 300})");
        Biddings(ws).write(
            QStringLiteral("b2"), QStringLiteral("Harga - Detil"), QStringLiteral("h.json"), R"({"summary": 200})");
    }
    // Runs the page's part: sorts, then sends what was handed over.
    bool sortAndSend(const QUrl& url)
    {
        sorting.onEnvelopeSort(request(url));
        if (!waitForSignals(handOvers))
            return false;
        // takeFirst removes the hand-over, so a later one would be counted afresh.
        const QVariantMap handOver = handOvers.takeFirst().at(0).toMap();
        sent = handOver.value(QStringLiteral("oldFormatPayload")).toString();
        // The payload goes out as the exact text handed over, which is what the service's part
        // must decode to.
        sorting.sortApplyExec({ { QStringLiteral("success"), true },
            { QStringLiteral("url"), handOver.value(QStringLiteral("url")) }, { QStringLiteral("payload"), sent } });
        return waitForSignals(answers);
    }
    // One answer, and no second one after the replies have settled.
    bool answeredOnce()
    {
        // The 150 ms pause gives a late reply time to show up as a second answer.
        QTest::qWait(150);
        return answers.count() == 1;
    }
    QVariantMap answer() const { return answers.first().at(0).toMap(); }

    TestWorkspace ws;
    Sorting sorting;
    QSignalSpy handOvers;
    QSignalSpy answers;
    QString sent;
};

} // namespace

void TestSorting::postsThePayloadAndRelaysTheRanking()
{
    StandInService service;
    QVERIFY(service.start());
    ServiceExchanges::install(service);
    Nam nam;
    SortRun run(&nam);
    // The page=2 in this url must not reach the service.
    QVERIFY(run.sortAndSend(service.url(QStringLiteral("/api/sort?page=2"))));
    QVERIFY(run.answeredOnce());

    QCOMPARE(run.answer().value(QStringLiteral("success")).toBool(), true);
    QCOMPARE(run.answer().value(QStringLiteral("statusCode")).toInt(), 200);
    const QVariantMap ranking
        = QJsonDocument::fromJson(run.answer().value(QStringLiteral("rawData")).toString().toUtf8())
              .toVariant()
              .toMap();
    QCOMPARE(ranking.value(QStringLiteral("ranking")).toStringList(),
        (QStringList { QStringLiteral("b2"), QStringLiteral("b1") }));

    const QList<StandInService::Request> received = service.received();
    QCOMPARE(received.size(), 1);
    QVERIFY(received.at(0).signatureValid);
    QCOMPARE(received.at(0).url.query(), QStringLiteral("access_token=") + kToken);
    // The single part is named payload, has no content type and holds base64 of the sent text.
    QCOMPARE(received.at(0).parts.size(), 1);
    QCOMPARE(received.at(0).parts.at(0).name, QByteArray("payload"));
    QCOMPARE(received.at(0).parts.at(0).contentType, QByteArray());
    QCOMPARE(QByteArray::fromBase64(received.at(0).parts.at(0).body), run.sent.toUtf8());
    // A finished task leaves the table.
    QVERIFY(run.sorting.sortingTasks().isEmpty());
}

void TestSorting::answersOnceWhenTheServiceFails()
{
    StandInService service;
    QVERIFY(service.start());
    // Here /api/sort answers 500 with a short body.
    service.setStatus(QStringLiteral("/api/sort"), 500, "rusak");
    Nam nam;
    SortRun run(&nam);
    QVERIFY(run.sortAndSend(service.url(QStringLiteral("/api/sort"))));
    QVERIFY(run.answeredOnce());
    const QVariantMap answer = run.answer();
    QCOMPARE(answer.value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(answer.value(QStringLiteral("statusCode")).toInt(), 500);
    QCOMPARE(answer.value(QStringLiteral("errorCode")).toInt(), static_cast<int>(QNetworkReply::InternalServerError));
    QVERIFY(!answer.value(QStringLiteral("errorMessage")).toString().isEmpty());
    // The error text must not echo the access token.
    QVERIFY(!answer.value(QStringLiteral("errorMessage")).toString().contains(kToken));
    QVERIFY(run.sorting.sortingTasks().isEmpty());
}

void TestSorting::followsARedirectToTheSameHost()
{
    StandInService service;
    QVERIFY(service.start());
    ServiceExchanges::install(service, QStringLiteral("/v2"));
    service.setRedirect(QStringLiteral("/api/sort"), QStringLiteral("http://lain.invalid:1/v2/sort"), 307);
    Nam nam;
    SortRun run(&nam);
    QVERIFY(run.sortAndSend(service.url(QStringLiteral("/api/sort"))));
    QVERIFY(run.answeredOnce());
    QCOMPARE(run.answer().value(QStringLiteral("success")).toBool(), true);

    const QList<StandInService::Request> received = service.received();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(1).url.path(), QStringLiteral("/v2/sort"));
    QCOMPARE(received.at(1).url.query(), QStringLiteral("access_token=") + kToken);
    // The redirected request resends the same payload and token.
    QCOMPARE(QByteArray::fromBase64(received.at(1).parts.value(0).body), run.sent.toUtf8());
}

void TestSorting::refusesARedirectFromHttpsToHttp()
{
    CannedNetwork net;
    const QUrl secure(QStringLiteral("https://zepa.example/api/sort"));
    // The canned answer for the https url is a 302 to its plain http form.
    net.setAnswer(secure, { 302, QUrl(QStringLiteral("http://zepa.example/api/sort")) });
    SortRun run(&net);
    QVERIFY(run.sortAndSend(secure));
    QVERIFY(run.answeredOnce());
    QCOMPARE(run.answer().value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(run.answer().value(QStringLiteral("errorCode")).toInt(),
        static_cast<int>(QNetworkReply::InsecureRedirectError));
    // The redirect is not followed, so only the first request is made.
    QCOMPARE(net.requested().size(), 1);
}

void TestSorting::replacedTaskStillDelivers()
{
    TestWorkspace ws;
    Biddings(ws).write(QStringLiteral("b1"), QStringLiteral("Harga - Detil"), QStringLiteral("h.json"), "{}");
    Nam nam;
    Sorting sorting(&nam, [&ws] { return ws.path(); });
    QSignalSpy handOvers(&sorting, &Sorting::serializeObjectForSorting);
    // The second request replaces the first in the table while the first may still run.
    sorting.onEnvelopeSort(request());
    sorting.onEnvelopeSort(request());
    // Both hand-overs still arrive, although the second request replaced the first task's table
    // entry.
    QVERIFY(waitForSignals(handOvers, 2));
    QVERIFY(!sorting.isCollecting());
    // After both tasks finish, nothing is collecting and one task remains in the table.
    QCOMPARE(sorting.sortingTasks().size(), 1);
}

QTEST_MAIN(TestSorting)
#include "tst_sorting.moc"
