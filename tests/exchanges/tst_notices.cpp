#include "LogCapture.h"
#include "Nam.h"
#include "PackInterface.h"
#include "ServerNotices.h"
#include "ServiceExchanges.h"
#include "ServiceForms.h"
#include "SignalWait.h"
#include "Sorting.h"
#include "StandInService.h"
#include "TestWorkspace.h"
#include "Utils.h"

#include "CannedNetwork.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kToken = QStringLiteral("token-rahasia-55");

// Returns the body of the first part with that name, or an empty array when there is none. A
// missing part and an empty one therefore look alike.
QByteArray partOf(const StandInService::Request& request, const QByteArray& name)
{
    for (const auto& part : request.parts) {
        if (part.name == name)
            return part.body;
    }
    return QByteArray();
}

} // namespace

class TestNotices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void technicalInformationList();
    void sendsTechnicalInformationBesideThePage();
    void technicalInformationFollowsARedirect();
    void historySendsTheIdAlone();
    void historyFailureAnsweredOnce();
    void historyRefusesARedirectFromHttpsToHttp();
    void emailRedirectIsSealedAgain();
    void noSecretReachesTheLog();

private:
    struct Run;
    PackInterface* m_pack = nullptr;
};

struct TestNotices::Run {
    // Members are built in declaration order, so service and nam exist before notices takes nam's
    // address, and the spies attach after notices exists. When no network is passed, the Run's own
    // Nam is used.
    Run(PackInterface* pack, QNetworkAccessManager* network = nullptr)
        : notices(
            network ? network : &nam, [pack] { return pack; }, [] { return kToken; })
        , info(&notices, &ServerNotices::infoSent)
        , history(&notices, &ServerNotices::history)
        , email(&notices, &ServerNotices::notifyEmailSent)
        , failed(&notices, &ServerNotices::failed)
    {
        // The service is started and the exchanges installed only after the spies are attached.
        service.start();
        ServiceExchanges::install(service);
    }
    // Exactly one answer on any of the signals, and no second after the replies settle.
    bool answeredOnce(QSignalSpy& spy)
    {
        if (!waitForSignals(spy))
            return false;
        QTest::qWait(150);
        // All four spies are summed, so an info answer followed by a failure counts as two and is
        // rejected.
        return info.count() + history.count() + email.count() + failed.count() == 1;
    }

    StandInService service;
    Nam nam;
    ServerNotices notices;
    QSignalSpy info;
    QSignalSpy history;
    QSignalSpy email;
    QSignalSpy failed;
};

void TestNotices::initTestCase()
{
    // Loaded once for all tests. If loading fails, the QVERIFY2 in initTestCase stops the whole
    // run.
    m_pack = qobject_cast<PackInterface*>(Utils::loadPlugin(PluginKind::Pack));
    QVERIFY2(m_pack, "the pack plugin is built into plugins/bin");
}

void TestNotices::technicalInformationList()
{
    TestWorkspace ws;
    // A folder named "A ~ B.old" yields category A and title B. The plain folder "harga" yields
    // category harga with an empty title. The test expects the A entry before the harga entry.
    const QString a = ws.writeFile(QStringLiteral("offer/A ~ B.old/surat.pdf"), "x");
    const QString harga = ws.writeFile(QStringLiteral("offer/harga/harga.xlsx"), "y");
    const QVariantList list = ServiceForms::technicalInformation(ws.filePath(QStringLiteral("offer")));
    QCOMPARE(list.size(), 2);
    const QVariantMap first = list.at(0).toMap();
    QCOMPARE(first.value(QStringLiteral("category")).toString(), QStringLiteral("A"));
    QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("B"));
    QCOMPARE(first.value(QStringLiteral("files")).toStringList(), QStringList { a });
    const QVariantMap second = list.at(1).toMap();
    QCOMPARE(second.value(QStringLiteral("category")).toString(), QStringLiteral("harga"));
    QCOMPARE(second.value(QStringLiteral("title")).toString(), QString());
    QCOMPARE(second.value(QStringLiteral("files")).toStringList(), QStringList { harga });
}

void TestNotices::sendsTechnicalInformationBesideThePage()
{
    TestWorkspace ws;
    ws.writeFile(QStringLiteral("offer/A ~ B.old/surat.pdf"), "x");
    Run run(m_pack);
    // The page URL carries tab=2, but the submit request must go to /api/submit_info_teknis with
    // only the access_token as its query.
    run.notices.sendInfo(
        run.service.url(QStringLiteral("/api/page?tab=2")).toString(), 7, ws.filePath(QStringLiteral("offer")));
    QVERIFY(run.answeredOnce(run.info));
    QCOMPARE(run.info.at(0).at(0).toMap().value(QStringLiteral("success")).toBool(), true);
    const QList<StandInService::Request> received = run.service.received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).url.path(), QStringLiteral("/api/submit_info_teknis"));
    QCOMPARE(received.at(0).url.query(), QStringLiteral("access_token=") + kToken);
    // The request has exactly two parts: id, and info as JSON. The info part must decode to the
    // same list that technicalInformation builds from the folder.
    QCOMPARE(received.at(0).parts.size(), 2);
    QCOMPARE(partOf(received.at(0), "id"), QByteArray("7"));
    const QVariantList info = QJsonDocument::fromJson(partOf(received.at(0), "info")).toVariant().toList();
    QCOMPARE(info, ServiceForms::technicalInformation(ws.filePath(QStringLiteral("offer"))));
}

void TestNotices::technicalInformationFollowsARedirect()
{
    TestWorkspace ws;
    ws.makeDir(QStringLiteral("offer/harga"));
    Run run(m_pack);
    // A second install under /baru, so that the redirected resend finds a handler.
    ServiceExchanges::install(run.service, QStringLiteral("/baru"));
    // The redirect target is /baru/index, and the resend is expected at /baru/submit_info_teknis.
    // The submit path is derived from the target just as it is from the page, giving two received
    // requests.
    run.service.setRedirect(
        QStringLiteral("/api/submit_info_teknis"), run.service.url(QStringLiteral("/baru/index")).toString());
    run.notices.sendInfo(
        run.service.url(QStringLiteral("/api/page")).toString(), 9, ws.filePath(QStringLiteral("offer")));
    QVERIFY(run.answeredOnce(run.info));
    const QList<StandInService::Request> received = run.service.received();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(1).url.path(), QStringLiteral("/baru/submit_info_teknis"));
    QCOMPARE(partOf(received.at(1), "id"), QByteArray("9"));
    QCOMPARE(run.info.at(0).at(0).toMap().value(QStringLiteral("success")).toBool(), true);
}

void TestNotices::historySendsTheIdAlone()
{
    Run run(m_pack);
    // The id is the only part sent, with body "42". The service echoes it back, so rawData decodes
    // to id 42.
    run.notices.apiHistory(run.service.url(QStringLiteral("/api/history?access_token=") + kToken).toString(), 42);
    QVERIFY(run.answeredOnce(run.history));
    const QVariantMap answer = run.history.at(0).at(0).toMap();
    QCOMPARE(answer.value(QStringLiteral("success")).toBool(), true);
    QCOMPARE(answer.value(QStringLiteral("statusCode")).toInt(), 200);
    QCOMPARE(QJsonDocument::fromJson(answer.value(QStringLiteral("rawData")).toString().toUtf8())
                 .toVariant()
                 .toMap()
                 .value(QStringLiteral("id"))
                 .toInt(),
        42);
    const QList<StandInService::Request> received = run.service.received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).parts.size(), 1);
    QCOMPARE(received.at(0).parts.at(0).name, QByteArray("id"));
    QCOMPARE(received.at(0).parts.at(0).body, QByteArray("42"));
}

void TestNotices::historyFailureAnsweredOnce()
{
    Run run(m_pack);
    // A 503 must produce one failed signal with success false, statusCode 503, an errorCode key
    // and a non-empty message.
    run.service.setStatus(QStringLiteral("/api/history"), 503);
    run.notices.apiHistory(run.service.url(QStringLiteral("/api/history")).toString(), 42);
    QVERIFY(run.answeredOnce(run.failed));
    const QVariantMap answer = run.failed.at(0).at(0).toMap();
    QCOMPARE(answer.value(QStringLiteral("success")).toBool(), false);
    QCOMPARE(answer.value(QStringLiteral("statusCode")).toInt(), 503);
    QVERIFY(answer.contains(QStringLiteral("errorCode")));
    QVERIFY(!answer.value(QStringLiteral("errorMessage")).toString().isEmpty());
}

void TestNotices::historyRefusesARedirectFromHttpsToHttp()
{
    CannedNetwork net;
    const QUrl secure(QStringLiteral("https://zepa.example/api/history"));
    // The HTTPS address answers 301 to the same path over plain HTTP. The answer is found even
    // though the request adds a query, because the table ignores it.
    net.setAnswer(secure, { 301, QUrl(QStringLiteral("http://zepa.example/api/history")) });
    Run run(m_pack, &net);
    run.notices.apiHistory(secure.toString() + QStringLiteral("?access_token=") + kToken, 42);
    // The failure must report InsecureRedirectError, and only one request may be made, so the HTTP
    // address is never contacted.
    QVERIFY(run.answeredOnce(run.failed));
    QCOMPARE(run.failed.at(0).at(0).toMap().value(QStringLiteral("errorCode")).toInt(),
        static_cast<int>(QNetworkReply::InsecureRedirectError));
    QCOMPARE(net.requested().size(), 1);
}

void TestNotices::emailRedirectIsSealedAgain()
{
    Run run(m_pack);
    run.service.setRedirect(QStringLiteral("/lama/send_emailCBC"),
        run.service.url(QStringLiteral("/api/send_emailCBC?access_token=") + kToken).toString());
    run.notices.sendEmail(run.service.url(QStringLiteral("/lama/send_emailCBC?access_token=") + kToken).toString(),
        QStringLiteral("isi struk\r\n"));
    QVERIFY(run.answeredOnce(run.email));
    const QList<StandInService::Request> received = run.service.received();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(1).url.path(), QStringLiteral("/api/send_emailCBC"));
    // A fresh seal: same key, another initialisation vector.
    QCOMPARE(partOf(received.at(1), "encKey"), partOf(received.at(0), "encKey"));
    QVERIFY(partOf(received.at(1), "encContent") != partOf(received.at(0), "encContent"));
}

void TestNotices::noSecretReachesTheLog()
{
    // Created first, so that logging from everything that follows is captured.
    LogCapture log;
    TestWorkspace ws;
    // The path parts match the sort request below: owner p, objId 1, envelope harga.
    ws.writeFile(QStringLiteral("data/biddings/p/1/b1/unpacked/harga/Harga - Detil/h.json"), R"({"summary": 5})");
    Run run(m_pack);
    const QString page = run.service.url(QStringLiteral("/api/page?access_token=") + kToken).toString();
    run.notices.sendEmail(
        run.service.url(QStringLiteral("/api/send_emailCBC?access_token=") + kToken).toString(), QStringLiteral("isi"));
    run.notices.sendInfo(page, 1, ws.filePath(QStringLiteral("data")));
    run.notices.apiHistory(run.service.url(QStringLiteral("/api/history?access_token=") + kToken).toString(), 1);
    QVERIFY(waitForSignals(run.email) && waitForSignals(run.info) && waitForSignals(run.history));
    // The sealed status is JSON whose key and content fields join the list of secrets below.
    const QString sealed = run.notices.encriptStatus(QStringLiteral("status"));

    Sorting sorting(&run.nam, [&ws] { return ws.path(); });
    // Without the controller, Sorting's own sortApply is connected back to itself so that the
    // apply step runs.
    connect(&sorting, &Sorting::sortApply, &sorting, &Sorting::onEnvelopeSortApply);
    QSignalSpy handOver(&sorting, &Sorting::serializeObjectForSorting);
    QSignalSpy sorted(&sorting, &Sorting::sorted);
    sorting.onEnvelopeSort({ { QStringLiteral("owner"), QStringLiteral("p") },
        { QStringLiteral("objId"), QStringLiteral("1") }, { QStringLiteral("envelope"), QStringLiteral("harga") },
        { QStringLiteral("url"), run.service.url(QStringLiteral("/api/sort")) },
        { QStringLiteral("accessToken"), kToken } });
    QVERIFY(waitForSignals(handOver));
    QVariantMap send = handOver.at(0).at(0).toMap();
    send[QStringLiteral("payload")] = send.value(QStringLiteral("oldFormatPayload"));
    sorting.sortApplyExec(send);
    QVERIFY(waitForSignals(sorted));

    // The secrets are the token, a fixed string, the encKey and encContent of every received
    // request, and the key and content of the sealed status.
    QStringList secrets { kToken, QStringLiteral("KELORIBANTUSEP") };
    for (const StandInService::Request& request : run.service.received()) {
        for (const QByteArray& name : { QByteArray("encKey"), QByteArray("encContent") }) {
            if (!partOf(request, name).isEmpty())
                secrets << QString::fromLatin1(partOf(request, name));
        }
    }
    const QVariantMap sealedMap = QJsonDocument::fromJson(sealed.toUtf8()).toVariant().toMap();
    secrets << sealedMap.value(QStringLiteral("key")).toString()
            << sealedMap.value(QStringLiteral("content")).toString();
    QVERIFY(secrets.size() >= 4);
    // An empty log would pass the loop below without checking anything.
    QVERIFY(!log.all().isEmpty());
    for (const QString& line : log.all()) {
        for (const QString& secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
