// The controller in a program folder without plugins: every queued package is answered
// as failed, the tasks complete and the summaries come.
#include "EnvelopeFixture.h"

#include <QJsonDocument>
#include <QtTest>

// Runs each slot against an EnvelopeFixture whose program folder has no pack plugin, so the
// controller cannot seal or open anything and has to answer every queued item as failed.
class TestNoPlugin : public QObject {
    Q_OBJECT

private slots:
    void sealingAnswersEveryPackageAsFailed();
    void openingAnswersEveryBidderAsFailed();
};

void TestNoPlugin::sealingAnswersEveryPackageAsFailed()
{
    EnvelopeFixture f;
    const QString doc = f.ws.writeFile("docs/a.pdf", "a");
    const QByteArray content = QJsonDocument::fromVariant(
        QVariantMap { { "files",
                          QVariantList { QVariantMap {
                              { "name", "A" }, { "category", "harga" }, { "paths", QStringList { doc } } } } },
            { "data", QVariantMap { { "n", 1 } } } })
                                   .toJson(QJsonDocument::Compact);
    // Two records under owner:objId:name keys for tender u1/t1 hold the same form content, so both
    // envelopes named in the request are found and queued.
    f.session->set("u1:t1:harga", content);
    f.session->set("u1:t1:lain", content);
    QSignalSpy finished(f.core, &Core::packFinished);
    QSignalSpy packed(f.core, &Core::packed);
    emit f.core->pack(EnvelopeFixture::tender({ { "key", "k" }, { "envelopes", QStringList { "harga", "lain" } } }));
    // Emitting pack only queues the envelopes; no summary can appear until packStart runs the
    // queue.
    QCOMPARE(packed.size(), 0);
    f.core->packStart();
    QVERIFY(waitForSignals(packed));
    // Waiting past the first summary gives a second one time to arrive, so the count of exactly
    // one below is meaningful.
    QTest::qWait(300);
    QCOMPARE(packed.size(), 1);
    // One packFinished per queued envelope, two here, each carrying the plugin-load failure.
    QCOMPARE(finished.size(), 2);
    for (const QList<QVariant>& answer : qAsConst(finished)) {
        QCOMPARE(answer.first().toMap().value("success").toBool(), false);
        QCOMPARE(answer.first().toMap().value("errorMessage").toString(), QString("The pack plugin cannot be loaded"));
    }
    const QVariantMap summary = packed.first().first().toMap();
    QCOMPARE(summary.value("success").toBool(), false);
    // The summary's status maps each envelope name to its own outcome, and its success is false
    // because at least one envelope failed.
    QCOMPARE(summary.value("status").toMap(), (QVariantMap { { "harga", false }, { "lain", false } }));
    // The form data files went with their packages.
    QCOMPARE(QDir(f.ws.filePath("data/temp")).entryList(QDir::Files).size(), 0);
}

void TestNoPlugin::openingAnswersEveryBidderAsFailed()
{
    EnvelopeFixture f;
    // Each bidder gets a file where the opener looks:
    // data/biddings/<owner>/<objId>/<bidder>/downloads/{bidder}-{objId}-{envelope}.rhs.
    for (const QString b : { "b1", "b2" })
        f.ws.writeFile("data/biddings/u1/t1/" + b + "/downloads/{" + b + "}-{t1}-{harga}.rhs",
            QByteArray("\x02\x03QLT", 5) + "body");
    QSignalSpy finished(f.core, &Core::unpackFinished);
    QSignalSpy unpacked(f.core, &Core::unpacked);
    emit f.core->unpack(EnvelopeFixture::tender(
        { { "envelope", "harga" }, { "key", "k" }, { "packageOwners", QStringList { "b1", "b2" } } }));
    QVERIFY(waitForSignals(unpacked));
    QCOMPARE(finished.size(), 2);
    QCOMPARE(
        finished.first().first().toMap().value("errorMessage").toString(), QString("The pack plugin cannot be loaded"));
    const QVariantMap summary = unpacked.first().first().toMap();
    // The opening summary says success true even though every bidder failed; the per-bidder
    // outcomes are only in successMap.
    QCOMPARE(summary.value("success").toBool(), true);
    QCOMPARE(summary.value("successMap").toMap(), (QVariantMap { { "b1", false }, { "b2", false } }));
}

QTEST_MAIN(TestNoPlugin)
#include "tst_noplugin.moc"
