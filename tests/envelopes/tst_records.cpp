// Envelope records in the session store: save (with the receipt copy), check and load.
#include "EnvelopeFixture.h"

#include <QDateTime>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void saveWritesEachBundleTwiceAndDropsOldPackages();
    void saveCheckReportsStoredAndMissingEnvelopes();
    void contentComesBackAsJsonOrText_data();
    void contentComesBackAsJsonOrText();
    void loadGivesContentUnlessOpenedPriceOffersRemain_data();
    void loadGivesContentUnlessOpenedPriceOffersRemain();
    void refusals_data();
    void refusals();
};

void TestRecords::saveWritesEachBundleTwiceAndDropsOldPackages()
{
    EnvelopeFixture f;
    // Files left over in data/packages and data/receipts before the save; the save must remove
    // both folders, not only write records.
    f.ws.writeFile("data/packages/{u1}-{t1}-{harga}.rhs", "old");
    f.ws.writeFile("data/receipts/receipt.pdf", "old");
    // Each of the four bundles picks its record key and value differently: the first names owner
    // and objId, the second has an explicit key and a byte-array value, the third has neither and
    // falls back to "default", and the fourth holds a map, which is stored as compact JSON text.
    const QVariantList bundles { QVariantMap { { "name", "administrasi-dan-teknis" }, { "owner", "u1" },
                                     { "objId", "t1" }, { "val", "{\"a\":1}" } },
        QVariantMap { { "name", "harga" }, { "key", "own:key" }, { "val", QByteArray("[1,2]") } },
        QVariantMap { { "name", "lain" }, { "val", QString::fromUtf8("dokumen \xc3\xa9") } },
        QVariantMap { { "name", "obyek" }, { "val", QVariantMap { { "a", 1 } } } } };
    // The answer repeats owner, objId, the envelope list and every field named in additionalKeys,
    // here page = 7.
    const QVariantMap answer = f.ask("save", "saved",
        f.tender({ { "bundles", bundles }, { "envelopes", QStringList { "administrasi-dan-teknis", "harga" } },
            { "additionalKeys", QStringList { "page" } }, { "page", 7 } }));
    QCOMPARE(answer.value("success").toBool(), true);
    QCOMPARE(answer.value("owner").toString(), QString("u1"));
    QCOMPARE(answer.value("objId").toString(), QString("t1"));
    QCOMPARE(answer.value("envelopes").toStringList(), (QStringList { "administrasi-dan-teknis", "harga" }));
    QCOMPARE(answer.value("page").toInt(), 7);

    // Record key: explicit key, else owner:objId:name with "default" for what is missing.
    for (const QByteArray& key :
        { QByteArray("u1:t1:administrasi-dan-teknis"), QByteArray("own:key"), QByteArray("default:default:lain") }) {
        // Each record must be non-empty and have a ":struk" twin with the same value part; the key
        // is printed when the record is missing.
        const QByteArray value = StorageInterface::valuePart(f.session->get(key));
        QVERIFY2(!value.isEmpty(), key.constData());
        QCOMPARE(StorageInterface::valuePart(f.session->get(key + ":struk")), value);
    }
    QCOMPARE(StorageInterface::valuePart(f.session->get("own:key")), QByteArray("[1,2]"));
    QCOMPARE(StorageInterface::valuePart(f.session->get("default:default:lain")), QByteArray("dokumen \xc3\xa9"));
    // A map value comes back as its compact JSON text, {"a":1}, not as the map.
    QCOMPARE(StorageInterface::valuePart(f.session->get("default:default:obyek")), QByteArray("{\"a\":1}"));
    // Both leftover folders are gone after a successful save, not just emptied.
    QVERIFY(!QFileInfo::exists(f.ws.filePath("data/packages")));
    QVERIFY(!QFileInfo::exists(f.ws.filePath("data/receipts")));

    // Nothing to write still answers, and still withdraws packages made earlier.
    f.ws.writeFile("data/packages/again.rhs", "old");
    // A save with no bundles at all still answers success.
    QCOMPARE(f.ask("save", "saved", f.tender()).value("success").toBool(), true);
    QVERIFY(!QFileInfo::exists(f.ws.filePath("data/packages")));
}

void TestRecords::saveCheckReportsStoredAndMissingEnvelopes()
{
    EnvelopeFixture f;
    f.session->set("u1:t1:harga", "{\"x\":2}");
    f.session->set("own:key", "kept");
    // Two seconds of slack so the check on lastModified still passes when the store keeps a
    // coarser timestamp than the clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    QVariantMap answer = f.ask("saveCheck", "saveChecked",
        f.tender({ { "envelopes", QStringList { "harga", "kosong" } }, { "task", "t-9" } }));
    QCOMPARE(answer.value("success").toBool(), true);
    QCOMPARE(answer.value("task").toString(), QString("t-9"));
    const QVariantMap result = answer.value("result").toMap();
    const QVariantMap harga = result.value("harga").toMap();
    QCOMPARE(harga.value("exists").toBool(), true);
    QCOMPARE(harga.value("value").toString(), QString("{\"x\":2}"));
    QVERIFY(harga.value("lastModified").toDateTime() >= before);
    // A record that was never set answers only exists false, with no value and no lastModified.
    QCOMPARE(result.value("kosong").toMap(), (QVariantMap { { "exists", false } }));

    // A single "name" and an explicit key; the session key is not checked here.
    answer = f.ask(
        "saveCheck", "saveChecked", { { "owner", "u9" }, { "objId", "t9" }, { "name", "any" }, { "key", "own:key" } });
    QCOMPARE(answer.value("result").toMap().value("any").toMap().value("value").toString(), QString("kept"));
}

void TestRecords::contentComesBackAsJsonOrText_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QVariant>("expected");
    // Each row stores raw text under the receipt-copy key, and gives what loadForStruk should
    // answer: parsed JSON when it parses as an object or a list, the text itself otherwise.
    QTest::newRow("object") << QByteArray("{\"files\":[],\"data\":{\"n\":1}}")
                            << QVariant(
                                   QVariantMap { { "files", QVariantList() }, { "data", QVariantMap { { "n", 1 } } } });
    QTest::newRow("list") << QByteArray("[\"a\",2]") << QVariant(QVariantList { "a", 2 });
    // Leading spaces before the bracket still give a parsed list.
    QTest::newRow("list after spaces") << QByteArray("  [1]") << QVariant(QVariantList { 1 });
    QTest::newRow("plain text") << QByteArray("bukan json") << QVariant(QString("bukan json"));
    // Text that starts like JSON but does not parse comes back unchanged as a string.
    QTest::newRow("broken json") << QByteArray("{\"a\":") << QVariant(QString("{\"a\":"));
    // The empty row writes no record at all, and the answer for it is an empty string.
    QTest::newRow("never saved") << QByteArray() << QVariant(QString());
    // UTF-8 path text has to come back unchanged inside the parsed map.
    QTest::newRow("non-ASCII path") << QByteArray("{\"p\":\"/home/s\xc3\xa9/\xe6\x96\x87.pdf\"}")
                                    << QVariant(QVariantMap {
                                           { "p", QString::fromUtf8("/home/s\xc3\xa9/\xe6\x96\x87.pdf") } });
}

void TestRecords::contentComesBackAsJsonOrText()
{
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, expected);
    EnvelopeFixture f;
    // Skipped for the empty row so that "never saved" really has no record, rather than an empty
    // one.
    if (!stored.isEmpty())
        f.session->set("u1:t1:harga:struk", stored);
    // Another record whose key also ends in ":harga" must not be picked up instead of
    // u1:t1:harga:struk.
    f.session->set("ignored:harga", "other tender");
    // loadForStruk reads the ":struk" copy of each listed envelope and echoes the additionalKeys
    // field step.
    const QVariantMap answer = f.ask("loadForStruk", "loadedForStruk",
        f.tender({ { "envelopes", QVariantList { "harga" } }, { "additionalKeys", QStringList { "step" } },
            { "step", "s" } }));
    QCOMPARE(answer.value("success").toBool(), true);
    QCOMPARE(answer.value("step").toString(), QString("s"));
    QCOMPARE(answer.value("envelopes").toMap().value("harga"), expected);
}

namespace {

// Makes a file that even the owner (root included) cannot remove, so a clean-up of its
// folder fails; false when this system cannot pin files.
bool pinFile(const QString& path, bool pinned)
{
    // Root ignores permission bits, so the immutable flag set through chattr is used instead; any
    // nonzero exit, or chattr being absent, gives false.
    if (::geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"), { pinned ? "+i" : "-i", path }) == 0;
    const QString folder = QFileInfo(path).absolutePath();
    // For other users, taking write permission off the folder stops its files from being removed;
    // unpinning gives the owner read, write and execute back.
    return QFile::setPermissions(
        folder, pinned ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

void TestRecords::loadGivesContentUnlessOpenedPriceOffersRemain_data()
{
    // The opened offer lies under the bidder's unpacked/harga folder, which the load is expected
    // to clean up.
    QTest::addColumn<QString>("offer"); // the opened price offer on disk, "" none
    QTest::addColumn<bool>("removalFails");
    QTest::addColumn<QVariant>("expected");
    const QVariant stored = QVariantMap { { "a", 1 } };
    const QString offer = QStringLiteral("data/biddings/u1/t1/b1/unpacked/harga/offer.pdf");
    // With no opened offer on disk, load gives the stored content parsed.
    QTest::newRow("no bidder folder") << QString() << false << stored;
    QTest::newRow("offers withdrawn") << offer << false << stored;
    // When the offer cannot be removed, harga answers an empty string instead of the stored
    // content.
    QTest::newRow("offers remain") << offer << true << QVariant(QString());
}

void TestRecords::loadGivesContentUnlessOpenedPriceOffersRemain()
{
    QFETCH(QString, offer);
    QFETCH(bool, removalFails);
    QFETCH(QVariant, expected);
    EnvelopeFixture f;
    f.session->set("u1:t1:harga", "{\"a\":1}");
    f.session->set("u1:t1:harga:struk", "{\"a\":1}");
    const QVariantMap ctx = f.tender({ { "envelopes", QVariantList { "harga", "lain" } } });
    if (!offer.isEmpty())
        f.ws.writeFile(offer, "price");
    // Used only when offer is set; remains below checks offer first.
    const QString pinned = f.ws.filePath(offer);
    // Rows that need a file which resists removal are skipped where the system cannot make one.
    if (removalFails && !pinFile(pinned, true))
        QSKIP("this system cannot make a file that resists removal");

    const QVariantMap answer = f.ask("load", "loaded", ctx);
    // Read straight after the load and before unpinning, so it shows exactly what the load left on
    // disk.
    const bool remains = !offer.isEmpty() && QFileInfo::exists(pinned);
    if (removalFails)
        QVERIFY(pinFile(pinned, false));
    QCOMPARE(answer.value("success").toBool(), true);
    const QVariantMap envelopes = answer.value("envelopes").toMap();
    QCOMPARE(envelopes.value("harga"), expected);
    // The envelope lain was never saved and answers an empty string.
    QCOMPARE(envelopes.value("lain").toString(), QString());
    // The opened price offers are withdrawn on every load that can withdraw them.
    QCOMPARE(remains, removalFails);
    // The receipt copy is never touched by the clean-up.
    QCOMPARE(f.ask("loadForStruk", "loadedForStruk", ctx).value("envelopes").toMap().value("harga"),
        QVariant(QVariantMap { { "a", 1 } }));
}

void TestRecords::refusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("session"); // "" no store, "closed" a store that fails, else the open session
    QTest::addColumn<QVariantMap>("ctx");
    QTest::addColumn<QString>("message");

    // Most rows share the fixture's plain tender context; the rest change owner, objId or key to
    // break the match with the open session.
    const QVariantMap tender = EnvelopeFixture::tender();
    const QVariantMap bundle { { "bundles", QVariantList { QVariantMap { { "name", "harga" }, { "val", "x" } } } } };
    // Compared exactly, so the capital S in save's message matters; load, check and the receipt
    // copy answer in lower case.
    QTest::newRow("save without session")
        << QByteArray("save") << QByteArray("saved") << "" << tender << "Session is not loaded";
    QTest::newRow("save for another tender")
        << QByteArray("save") << QByteArray("saved") << "u1:t1" << QVariantMap { { "owner", "u1" }, { "objId", "t2" } }
        << "Wrong session key";
    QTest::newRow("save with another explicit key")
        << QByteArray("save") << QByteArray("saved") << "u1:t1" << EnvelopeFixture::tender({ { "key", "k" } })
        << "Wrong session key";
    // "-" opens a session with an empty key, so no tender's key can match it.
    QTest::newRow("save while no session is open")
        << QByteArray("save") << QByteArray("saved") << "-" << tender << "Wrong session key";
    // A bundle is needed so a write is actually tried against the closed store.
    QTest::newRow("save that the store refuses") << QByteArray("save") << QByteArray("saved") << "closed"
                                                 << EnvelopeFixture::tender(bundle) << "Failed to save envelope to db";
    QTest::newRow("load without session")
        << QByteArray("load") << QByteArray("loaded") << "" << tender << "session is not loaded";
    QTest::newRow("load for another tender")
        << QByteArray("load") << QByteArray("loaded") << "u1:t1" << QVariantMap { { "owner", "u2" }, { "objId", "t1" } }
        << "Wrong session key";
    // The session key k equals the explicit key, yet load still refuses a request without owner.
    QTest::newRow("load without owner") << QByteArray("load") << QByteArray("loaded") << "k"
                                        << QVariantMap { { "key", "k" }, { "objId", "t1" } }
                                        << "owner and objId are required";
    QTest::newRow("check without objId") << QByteArray("saveCheck") << QByteArray("saveChecked") << "u1:t1"
                                         << QVariantMap { { "owner", "u1" }, { "name", "harga" } }
                                         << "owner and objId are required";
    QTest::newRow("check without a name")
        << QByteArray("saveCheck") << QByteArray("saveChecked") << "u1:t1" << tender << "envelope name is empty";
    QTest::newRow("check with an empty name in the list")
        << QByteArray("saveCheck") << QByteArray("saveChecked") << "u1:t1"
        << EnvelopeFixture::tender({ { "envelopes", QStringList { "harga", "" } } }) << "envelope name is empty";
    QTest::newRow("check without session")
        << QByteArray("saveCheck") << QByteArray("saveChecked") << ""
        << EnvelopeFixture::tender({ { "name", "harga" } }) << "session is not loaded";
    QTest::newRow("receipt copy without session")
        << QByteArray("loadForStruk") << QByteArray("loadedForStruk") << "" << tender << "session is not loaded";
}

void TestRecords::refusals()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QString, session);
    QFETCH(QVariantMap, ctx);
    QFETCH(QString, message);
    // The row's session column decides whether a store is opened at all; with "" none is, which
    // gives the "not loaded" answers.
    EnvelopeFixture f(false);
    if (!session.isEmpty()) {
        // "closed" opens u1:t1 and then closes it, "-" opens an empty key, and any other value
        // opens that key.
        f.openSession(session == "closed" ? "u1:t1" : session == "-" ? QString() : session);
        if (session == "closed")
            f.session->close();
    }
    const QVariantMap got = f.ask(request.constData(), answer.constData(), ctx);
    // The whole answer is compared, so a refusal carries only success and errorMessage, without
    // echoed request fields.
    QCOMPARE(got, (QVariantMap { { "success", false }, { "errorMessage", message } }));
}

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
