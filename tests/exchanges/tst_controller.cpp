/*
 * Drives the Core controller the way the pages reach it: through emitted signals and calls to its
 * slots, against a StandInService started afresh before each test with the exchanges installed.
 * Each test builds a CoreFixture, spies on Core's outcome signals, starts one exchange, and then
 * checks both the signal arguments and what the service received. Where a test waits a moment
 * after the first signal, it is making sure no second answer follows.
 */
#include "CoreFixture.h"
#include "ServiceExchanges.h"
#include "SignalWait.h"
#include "SortingTask.h"
#include "StandInService.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kToken = QStringLiteral("token-core-31");

} // namespace

// The exchanges as the pages reach them: through the controller's signals and slots.
class TestController : public QObject {
    Q_OBJECT

private slots:
    void init();
    void sortAnswersOncePerRequest_data();
    void sortAnswersOncePerRequest();
    void receiptWithTheShortestOverload();
    void failedHistoryIsOneSortedAnswer();
    void technicalInformationCarriesTheSessionToken();

private:
    std::unique_ptr<StandInService> m_service;
};

void TestController::init()
{
    // Set before the service and any CoreFixture exist, so every test runs with the same value.
    qputenv("QUELTO_RECEIPT_SALT", "QUELTOSALT1");
    m_service = std::make_unique<StandInService>();
    // A failed start aborts the current test, and no exchange is attempted.
    QVERIFY(m_service->start());
    ServiceExchanges::install(*m_service);
}

void TestController::sortAnswersOncePerRequest_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("ranked") << 200;
    QTest::newRow("service fails") << 500;
}

void TestController::sortAnswersOncePerRequest()
{
    QFETCH(int, status);
    // Only the failing row overrides /api/sort. The ranked row keeps the handler installed by
    // ServiceExchanges.
    if (status != 200)
        m_service->setStatus(QStringLiteral("/api/sort"), status);
    CoreFixture f;
    f.ws.writeFile(
        QStringLiteral("data/biddings/panitia/7/b1/unpacked/harga/Harga - Detil/h.json"), R"({"summary": 10})");
    // Core hands the object to be sorted out through this signal, and the test plays the other
    // side by calling sortApplyExec itself.
    QSignalSpy handOver(f.core, &Core::serializeObjectForSorting);
    QSignalSpy sorted(f.core, &Core::sorted);
    emit f.core->sort({ { QStringLiteral("owner"), QStringLiteral("panitia") },
        { QStringLiteral("objId"), QStringLiteral("7") }, { QStringLiteral("envelope"), QStringLiteral("harga") },
        { QStringLiteral("url"), m_service->url(QStringLiteral("/api/sort")) },
        { QStringLiteral("accessToken"), kToken } });
    QVERIFY(waitForSignals(handOver));
    // One task is pending between the hand-over and the apply. By the end of the test it must be
    // gone whether the service succeeded or failed.
    QCOMPARE(f.core->sortingTasks().size(), 1);
    QVariantMap send = handOver.at(0).at(0).toMap();
    // The reply to the hand-over must carry a payload, so the test reuses the oldFormatPayload
    // that Core sent.
    send[QStringLiteral("payload")] = send.value(QStringLiteral("oldFormatPayload"));
    f.core->sortApplyExec(send);
    QVERIFY(waitForSignals(sorted));
    QTest::qWait(150);
    QCOMPARE(sorted.count(), 1);
    const QVariantMap answer = sorted.at(0).at(0).toMap();
    // For the 200 row success is true. For the 500 row it is false, and statusCode still echoes
    // 500.
    QCOMPARE(answer.value(QStringLiteral("success")).toBool(), status == 200);
    QCOMPARE(answer.value(QStringLiteral("statusCode")).toInt(), status);
    QVERIFY(f.core->sortingTasks().isEmpty());
}

void TestController::receiptWithTheShortestOverload()
{
    CoreFixture f;
    QSignalSpy created(f.core, &Core::receiptCreated);
    QSignalSpy sent(f.core, &Core::notifyEmailSent);
    f.core->createReceipt(m_service->url(QStringLiteral("/api/struk?access_token=") + kToken).toString(),
        QStringLiteral("Struk"), QStringLiteral("4242"), QStringLiteral("peserta7"));
    // receiptCreated is checked straight after the call, without waiting, so it must be emitted
    // synchronously.
    QCOMPARE(created.count(), 1);
    // H of the default date "01-01-1970" with empty facts (see tst_receipts.cpp).
    const QString h = QStringLiteral("8b1c651b42aaa862284450ec7c0aebc0");
    QCOMPARE(
        created.at(0).at(0).toString(), f.ws.filePath(QStringLiteral("data/receipts/{peserta7}-{4242}-{%1}").arg(h)));
    QCOMPARE(created.at(0).at(1).toBool(), true);
    QVERIFY(waitForSignals(sent));
    const QList<StandInService::Request> received = m_service->received();
    // Only the email reaches the service. Its path is /api/send_emailCBC with two parts, even
    // though the given URL pointed at /api/struk.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).url.path(), QStringLiteral("/api/send_emailCBC"));
    QCOMPARE(received.at(0).parts.size(), 2);
}

void TestController::failedHistoryIsOneSortedAnswer()
{
    // Set before the fixture is built, so the very first history request already fails with 404.
    m_service->setStatus(QStringLiteral("/api/history"), 404);
    CoreFixture f;
    QSignalSpy sorted(f.core, &Core::sorted);
    QSignalSpy history(f.core, &Core::history);
    f.core->apiHistory(m_service->url(QStringLiteral("/api/history")).toString(), 42);
    QVERIFY(waitForSignals(sorted));
    QTest::qWait(150);
    QCOMPARE(sorted.count(), 1);
    // A failed history comes out once, as a sorted signal carrying the status, and never as
    // history.
    QCOMPARE(history.count(), 0);
    QCOMPARE(sorted.at(0).at(0).toMap().value(QStringLiteral("statusCode")).toInt(), 404);
}

void TestController::technicalInformationCarriesTheSessionToken()
{
    CoreFixture f;
    // The token is given to Core rather than put in the URL, and sendInfo must add it as the
    // query.
    f.core->setAccessToken(kToken);
    f.ws.makeDir(QStringLiteral("offer/harga"));
    f.core->sendInfo(
        m_service->url(QStringLiteral("/api/tender/page")).toString(), 5, f.ws.filePath(QStringLiteral("offer")));
    // The request is sent asynchronously, so the count is polled until it reaches one.
    QTRY_COMPARE(m_service->received().size(), 1);
    // The page's last path segment is replaced: /api/tender/page becomes
    // /api/tender/submit_info_teknis.
    QCOMPARE(m_service->received().at(0).url.path(), QStringLiteral("/api/tender/submit_info_teknis"));
    QCOMPARE(m_service->received().at(0).url.query(), QStringLiteral("access_token=") + kToken);
}

QTEST_MAIN(TestController)
#include "tst_controller.moc"
