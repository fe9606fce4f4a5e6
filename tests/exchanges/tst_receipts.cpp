#include "Nam.h"
#include "PackInterface.h"
#include "Receipt.h"
#include "Receipts.h"
#include "ServerNotices.h"
#include "ServiceExchanges.h"
#include "SignalWait.h"
#include "StandInService.h"
#include "TestWorkspace.h"
#include "Utils.h"

#include <botan/cipher_mode.h>
#include <botan/hex.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Expected hashes, computed outside the program with the salt "QUELTOSALT1":
//   python3 -c 'import hashlib; m=lambda s: hashlib.md5((s+"QUELTOSALT1").encode("latin-1")).hexdigest();
//     h1=m(P); h2=m(A); h3=m(T+F); print(h1, h2, h3, m(h1+h2+h3+D+"peserta7"+"4242"))'
// (one line) with P, A, T, F, D the period, the administrative file names, the total, the
// price file names and the date part of each row below.
const char kSalt[] = "QUELTOSALT1";

// Fixed facts for one offer by peserta7 in auction 4242; only the total varies, so two offers with
// different totals differ in h3 and the final hash alone.
Receipt::Facts offer(const QString& total)
{
    Receipt::Facts facts;
    facts.lelangId = QStringLiteral("4242");
    facts.owner = QStringLiteral("peserta7");
    facts.sentDate = QStringLiteral("Kamis, 12-03-2026 10:15");
    facts.period = QStringLiteral("90 hari");
    facts.priceTotal = total;
    facts.filesNameAdministrasiTeknis = QStringLiteral("surat.pdf;akta.pdf");
    facts.filesNamePenawaranHarga = QStringLiteral("harga.xlsx");
    return facts;
}

// Opens the sealed e-mail the way the service does: the key is the hex text inside
// "encKey"; "content" holds the IV's hex followed by the ciphertext's hex.
QString openSealed(const QByteArray& encContent, const QByteArray& encKey)
{
    // The key travels as base64 of hex text; 32 hex characters decode to the 16 bytes that AES-128
    // needs.
    const std::vector<uint8_t> key = Botan::hex_decode(QByteArray::fromBase64(encKey).toStdString());
    const QByteArray joined = QByteArray::fromBase64(encContent);
    // The first 32 decoded characters are the IV's hex, 16 bytes or one AES block; everything
    // after them is the ciphertext's hex.
    const std::vector<uint8_t> iv = Botan::hex_decode(joined.left(32).toStdString());
    const std::vector<uint8_t> sealed = Botan::hex_decode(joined.mid(32).toStdString());
    auto aes = Botan::Cipher_Mode::create_or_throw("AES-128/CBC", Botan::DECRYPTION);
    aes->set_key(key);
    aes->start(iv);
    Botan::secure_vector<uint8_t> data(sealed.begin(), sealed.end());
    // finish decrypts in place, so data holds the plain bytes afterwards.
    aes->finish(data);
    return QString::fromUtf8(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
}

// Returns the body of the first part with that name, or an empty array when none matches, which
// then fails any comparison that uses it.
QByteArray partOf(const StandInService::Request& request, const QByteArray& name)
{
    for (const auto& part : request.parts) {
        if (part.name == name)
            return part.body;
    }
    return QByteArray();
}

} // namespace

class TestReceipts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hashes_data();
    void hashes();
    void emailEndpoint_data();
    void emailEndpoint();
    void bodyUsesCrLf();

    void createsTheReceiptAndSendsItSealed();
    void differentTotalsGiveDifferentReceipts();
    void unwritableFolderIsReported();
    void unsafeNamesAreRefused();

private:
    struct Run;
    // Set once in initTestCase and shared by every Run.
    PackInterface* m_pack = nullptr;
};

void TestReceipts::initTestCase()
{
    // The salt must be in the environment before any hash is computed, since every expected hash
    // here was made with it; the passphrase is removed so the run does not depend on what the
    // caller's environment holds.
    qputenv("QUELTO_RECEIPT_SALT", kSalt);
    qunsetenv("QUELTO_CONTENT_PASSPHRASE");
    // Without the plugin the remaining tests stop here, since each Run passes it to ServerNotices.
    m_pack = qobject_cast<PackInterface*>(Utils::loadPlugin(PluginKind::Pack));
    QVERIFY2(m_pack, "the pack plugin is built into plugins/bin");
}

void TestReceipts::hashes_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<QStringList>("expected");
    // With empty period, file names and total, each of h1, h2 and h3 is the hash of the salt
    // alone, so the three are equal; the final hash still mixes in the default date part named in
    // the row, the owner and the id.
    QTest::newRow("defaults: 01-01-1970, empty facts")
        << QString() << true
        << QStringList { "e7bb36ea1568db2aad3632c34156fc4d", "e7bb36ea1568db2aad3632c34156fc4d",
               "e7bb36ea1568db2aad3632c34156fc4d", "8b1c651b42aaa862284450ec7c0aebc0" };
    QTest::newRow("offer of 1500000") << "1500000" << false
                                      << QStringList { "2c6e917d8e52241c75b86d85088d33e3",
                                             "2c6f6d668a223082f8b279fcc70f8a4e", "e050cbdeb13c9b7d5fa2c2bd925713e9",
                                             "96aee7281e6204c1ec8fd94eaa6104a2" };
}

void TestReceipts::hashes()
{
    QFETCH(QString, total);
    QFETCH(bool, defaults);
    QFETCH(QStringList, expected);
    Receipt::Facts facts = offer(total);
    // Keeps only the owner and the id, leaving every other fact at its default.
    if (defaults) {
        facts = Receipt::Facts();
        facts.lelangId = QStringLiteral("4242");
        facts.owner = QStringLiteral("peserta7");
    }
    const Receipt::Hashes h = Receipt::hashes(facts);
    // The order compared is h1, h2, h3, then the final hash h.
    QCOMPARE((QStringList { h.h1, h.h2, h.h3, h.h }), expected);
}

void TestReceipts::emailEndpoint_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("endpoint");
    // Each row expects the last path segment to be replaced by send_emailCBC and the query to be
    // kept; a port below 80 is dropped, while 80, 443 and 8443 stay as written.
    QTest::newRow("port 8443") << "https://zepa.example:8443/a/b/c?access_token=T"
                               << "https://zepa.example:8443/a/b/send_emailCBC?access_token=T";
    QTest::newRow("no port") << "https://zepa.example/a/b/c?x=1"
                             << "https://zepa.example/a/b/send_emailCBC?x=1";
    QTest::newRow("port below 80") << "http://zepa.example:79/a/c?x=1"
                                   << "http://zepa.example/a/send_emailCBC?x=1";
    QTest::newRow("port 80") << "http://zepa.example:80/a/c?x=1"
                             << "http://zepa.example:80/a/send_emailCBC?x=1";
    QTest::newRow("port 443") << "https://zepa.example:443/a/c?x=1"
                              << "https://zepa.example:443/a/send_emailCBC?x=1";
}

void TestReceipts::emailEndpoint()
{
    QFETCH(QString, url);
    QFETCH(QString, endpoint);
    QCOMPARE(Receipt::emailEndpoint(QUrl(url)).toString(), endpoint);
}

void TestReceipts::bodyUsesCrLf()
{
    Receipt::Hashes h { QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("hh") };
    // Bare line feeds become CR LF and existing CR LF pairs stay single; after the text come a CR
    // LF, the "HASH " line, the final hash, then h1, h2 and h3, a blank line and the fixed notice.
    QCOMPARE(Receipt::body(QStringLiteral("Struk\nBaris 2\r\n"), h),
        QStringLiteral("Struk\r\nBaris 2\r\n\r\nHASH \r\nhh\r\nh1\r\nh2\r\nh3\r\n\r\nPERHATIAN! \r\n"
                       "Perhatikan status pengiriman Dokumen Penawaran Anda di ZEPA(Sudah dikirim atau Belum "
                       "dikirim). Struk pengiriman saat ini hanya menginformasikan isi dari Dokumen Penawaran "
                       "Anda."));
}

// Members are built in declaration order, so nam exists before notices takes its address and
// notices exists before receipts. The spies come last, so they watch fully built objects. The
// receipts lambda reads ws only when a receipt is written.
struct TestReceipts::Run {
    explicit Run(PackInterface* pack)
        : notices(
            &nam, [pack] { return pack; }, [] { return QStringLiteral("token-r"); })
        , receipts(&notices, [this] { return ws.path(); })
        , created(&receipts, &Receipts::receiptCreated)
        , sent(&notices, &ServerNotices::notifyEmailSent)
    {
        // The service is started and set up after every member exists and before create sends
        // anything.
        service.start();
        ServiceExchanges::install(service);
    }
    void create(const Receipt::Facts& f)
    {
        // The receipt is aimed at /api/struk; by the endpoint rule the e-mail goes to
        // /api/send_emailCBC on the same server with the same token.
        receipts.createReceipt(service.url(QStringLiteral("/api/struk?access_token=token-r")).toString(),
            QStringLiteral("Struk pengiriman\nPeserta 7"), f.lelangId, f.owner, f.sentDate, f.period, f.priceTotal,
            f.filesNameAdministrasiTeknis, f.filesNamePenawaranHarga);
    }

    StandInService service;
    TestWorkspace ws;
    Nam nam;
    ServerNotices notices;
    Receipts receipts;
    QSignalSpy created;
    QSignalSpy sent;
};

void TestReceipts::createsTheReceiptAndSendsItSealed()
{
    Run run(m_pack);
    const Receipt::Facts facts = offer(QStringLiteral("1500000"));
    // The final hash for offer("1500000"), the same value as in the hashes rows.
    const QString h = QStringLiteral("96aee7281e6204c1ec8fd94eaa6104a2");
    run.create(facts);

    QCOMPARE(run.created.count(), 1);
    const QString path = run.created.at(0).at(0).toString();
    // The file is named {owner}-{id}-{final hash} under data/receipts, and the signal's second
    // argument reports success.
    QCOMPARE(path, run.ws.filePath(QStringLiteral("data/receipts/{peserta7}-{4242}-{%1}").arg(h)));
    QCOMPARE(run.created.at(0).at(1).toBool(), true);
    QCOMPARE(run.ws.readFile(QStringLiteral("data/receipts/hash.txt")), h.toLatin1());
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QCOMPARE(pdf.read(4), QByteArray("%PDF"));
    pdf.close();
    // Text extraction is checked only where the tool is installed; otherwise the magic bytes are
    // the only PDF check.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (!pdftotext.isEmpty()) {
        QProcess process;
        process.start(pdftotext, { path, QStringLiteral("-") });
        QVERIFY(process.waitForFinished(10000));
        QVERIFY(process.readAllStandardOutput().contains(h.toLatin1()));
    }

    // The e-mail goes out asynchronously, so its notice is awaited only after the file checks.
    QVERIFY(waitForSignals(run.sent));
    QCOMPARE(run.sent.at(0).at(0).toMap().value(QStringLiteral("code")).toInt(), 200);
    const QList<StandInService::Request> received = run.service.received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).url.path(), QStringLiteral("/api/send_emailCBC"));
    QCOMPARE(received.at(0).url.query(), QStringLiteral("access_token=token-r"));
    const QByteArray key = partOf(received.at(0), "encKey");
    // The key part must equal base64 of the upper-case hex digest of that fixed text; openSealed
    // uses it as the AES key.
    QCOMPARE(key, QCryptographicHash::hash("KELORIBANTUSEP", QCryptographicHash::Md5).toHex().toUpper().toBase64());
    const QString body = openSealed(partOf(received.at(0), "encContent"), key);
    // The text "Struk pengiriman\nPeserta 7" gains CR LF line ends and is followed directly by CR
    // LF, "HASH ", CR LF and the final hash.
    QVERIFY(body.startsWith(QStringLiteral("Struk pengiriman\r\nPeserta 7\r\nHASH \r\n") + h + QStringLiteral("\r\n")));
    // Any line feed not preceded by a carriage return fails this check.
    QVERIFY(!body.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

void TestReceipts::differentTotalsGiveDifferentReceipts()
{
    Run run(m_pack);
    run.create(offer(QStringLiteral("1500000")));
    run.create(offer(QStringLiteral("1750000")));
    // Each create emits receiptCreated once, and the two totals yield two distinct files that both
    // remain on disk.
    QCOMPARE(run.created.count(), 2);
    const QString first = run.created.at(0).at(0).toString();
    const QString second = run.created.at(1).at(0).toString();
    QVERIFY(first != second);
    QVERIFY(QFile::exists(first) && QFile::exists(second));
    // hash.txt holds a single hash and it is not the first offer's, so the later receipt's write
    // took its place.
    QCOMPARE(run.ws.readFile(QStringLiteral("data/receipts/hash.txt")), QByteArray("41b5af1941a3f0998797f4b98d5f8200"));
}

void TestReceipts::unwritableFolderIsReported()
{
    Run run(m_pack);
    // A file where the receipts folder belongs: nothing can be written below it.
    run.ws.writeFile(QStringLiteral("data/receipts"), "bukan folder");
    // Even on failure receiptCreated is emitted exactly once, with false as the success flag.
    run.create(offer(QStringLiteral("1500000")));
    QCOMPARE(run.created.count(), 1);
    QCOMPARE(run.created.at(0).at(1).toBool(), false);
}

void TestReceipts::unsafeNamesAreRefused()
{
    Run run(m_pack);
    Receipt::Facts facts = offer(QStringLiteral("1"));
    // An owner that climbs out of the receipts folder must be refused.
    facts.owner = QStringLiteral("../../luar");
    run.create(facts);
    QCOMPARE(run.created.count(), 1);
    QCOMPARE(run.created.at(0).at(1).toBool(), false);
    // Nothing may land two levels up, at the workspace root.
    QVERIFY(!QFile::exists(run.ws.filePath(QStringLiteral("luar"))));
    // The pause gives a stray e-mail request time to arrive; none may, so the refusal comes before
    // any sending.
    QTest::qWait(100);
    QVERIFY(run.service.received().isEmpty());
}

QTEST_MAIN(TestReceipts)
#include "tst_receipts.moc"
