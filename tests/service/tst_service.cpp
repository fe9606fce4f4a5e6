/*
 * Starts one service fixture for the whole test class and probes its HTTP interface: signature
 * checks, role-bound tokens, path containment, package upload and ranged download, ranking, sealed
 * receipts and persistence across a restart. It also checks that the standalone program prints its
 * address and stops on termination. A message handler installed first collects every log line, so
 * cleanupTestCase can check that none holds a token, a key or a configured secret. All slots share
 * one service and its data, and the package counts they assert rely on the slots running in the
 * declared order.
 */
#include "NoticeRoutes.h"
#include "ServiceFixture.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <openssl/evp.h>

#include <mutex>

namespace {

// Everything the service logs while the tests run, to look for secrets in it.
std::mutex g_logLock;
// Written only while g_logLock is held, because messages can arrive from any thread that logs.
QStringList g_log;

// Installed with qInstallMessageHandler, this replaces the default handler, so messages are kept
// but not printed.
void keepLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.append(message);
}

// Deterministic bytes: the same size and seed give the same bytes on every run, so uploads can be
// compared exactly and sealReceipt's IV is fixed.
QByteArray pattern(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Lowercase hex, the form that the service's listing is compared with.
QByteArray md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// Seals a text the way the program seals its receipt e-mail: AES-128-CBC under the MD5 of the
// pass phrase, "content" = Base64(hex IV + hex ciphertext), "key" = Base64(hex key).
QPair<QByteArray, QByteArray> sealReceipt(const QString& text, const QString& passPhrase)
{
    // MD5 yields exactly 16 bytes, the key length AES-128 needs.
    const QByteArray key = QCryptographicHash::hash(passPhrase.toUtf8(), QCryptographicHash::Md5);
    const QByteArray iv = pattern(16, 7);
    const QByteArray plain = text.toUtf8();
    // Room for the plaintext plus CBC padding, which adds 1 to 16 bytes; for example, 50 bytes of
    // text grow to 64.
    QByteArray sealed(plain.size() + 32, '\0');
    int written = 0;
    int last = 0;
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(cipher, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char*>(sealed.data()), &written,
        reinterpret_cast<const unsigned char*>(plain.constData()), plain.size());
    EVP_EncryptFinal_ex(cipher, reinterpret_cast<unsigned char*>(sealed.data()) + written, &last);
    EVP_CIPHER_CTX_free(cipher);
    // Trimmed to what the update and final steps actually wrote.
    sealed.resize(written + last);
    // The IV's 32 hex characters come first, then the ciphertext's hex, all uppercase.
    const QByteArray hex = iv.toHex().toUpper() + sealed.toHex().toUpper();
    return { hex.toBase64(), key.toHex().toUpper().toBase64() };
}

// Collects each entry's "bidder" in order; an entry without one gives an empty string.
QStringList bidderOrder(const QJsonArray& ranking)
{
    QStringList order;
    for (const QJsonValue& entry : ranking)
        order.append(entry.toObject().value(QStringLiteral("bidder")).toString());
    return order;
}

} // namespace

// All slots share the single fixture member, which initTestCase starts.
class TestService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusesBadSignatures_data();
    void refusesBadSignatures();
    void tokensOpenTheirOwnRole_data();
    void tokensOpenTheirOwnRole();
    void committeeRightsStayWithTheCommittee_data();
    void committeeRightsStayWithTheCommittee();
    void pathsStayInsideTheirFolders_data();
    void pathsStayInsideTheirFolders();
    void uploadedPackageComesBackByteForByte();
    void damagedUploadIsRefusedAndNotListed();
    void sortRanksLowestTotalFirst();
    void receiptIsOpenedAndKept();
    void dataSurvivesRestart();
    void programPrintsItsAddressAndStopsOnTerm();

private:
    ServiceFixture m_service;
};

void TestService::initTestCase()
{
    // Installed before start, so start-up logging is kept too.
    qInstallMessageHandler(keepLog);
    QString error;
    QVERIFY2(m_service.start(&error), qPrintable(error));
}

void TestService::cleanupTestCase()
{
    m_service.stop();
    qInstallMessageHandler(nullptr);
    // The key file belongs to the demo tender T-2026-001 and is read only after the service has
    // stopped.
    QFile keyFile(m_service.dataPath() + QStringLiteral("/keys/T-2026-001.private.txt"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    // Only the key's first 40 characters are looked for in each log line.
    const QString privateKey = QString::fromLatin1(keyFile.readAll().trimmed());
    std::lock_guard<std::mutex> guard(g_logLock);
    // With an empty log the loop below would pass without checking anything, so at least one
    // message is required.
    QVERIFY(!g_log.isEmpty());
    for (const QString& line : g_log) {
        // Besides the two tokens and the key prefix, the signing key and content pass phrase from
        // Settings are searched for.
        const QStringList secrets { m_service.bidderToken(), m_service.committeeToken(), privateKey.left(40),
            Settings::signingKey(), Settings::contentPassphrase() };
        for (const QString& secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("a secret in the log: ") + line.left(80)));
    }
}

void TestService::refusesBadSignatures_data()
{
    QTest::addColumn<int>("signing");
    // Signing modes travel as int and are cast back in the test body.
    QTest::newRow("unsigned") << int(SignedClient::Signing::Unsigned);
    QTest::newRow("altered") << int(SignedClient::Signing::Altered);
    QTest::newRow("signed with another key") << int(SignedClient::Signing::OtherKey);
    QTest::newRow("signed for another address") << int(SignedClient::Signing::OtherPath);
}

void TestService::refusesBadSignatures()
{
    QFETCH(int, signing);
    SignedClient client = m_service.client();
    client.setSigning(static_cast<SignedClient::Signing>(signing));
    // The valid bidder token and the token-free landing page must still be refused, so only the
    // signature can cause the 403.
    const QStringList targets { QStringLiteral("/api/tenders?access_token=") + m_service.bidderToken(),
        QStringLiteral("/app/index.html") };
    for (const QString& target : targets) {
        const SignedClient::Answer answer = client.get(target);
        QCOMPARE(answer.status, 403);
        QCOMPARE(QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("status")).toString(),
            QStringLiteral("error"));
    }
    // The form's hash matches its body "x", so this upload too is refused for its signature alone.
    const SignedClient::Answer upload
        = client.postForm(QStringLiteral("/api/tenders/T-2026-001/packages?access_token=") + m_service.bidderToken(),
            { { "hash", md5Hex("x"), {} }, { "file", "x", "x.rhs" } });
    QCOMPARE(upload.status, 403);
}

void TestService::tokensOpenTheirOwnRole_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected"); // a text the answer holds
    const QString bidder = m_service.bidderToken();
    const QString committee = m_service.committeeToken();
    // Each row gives a target, an expected status and a text the body must contain, compared
    // case-insensitively.
    QTest::newRow("me, bidder") << "/api/me?access_token=" + bidder << 200 << "\"role\":\"peserta\"";
    QTest::newRow("me, committee") << "/api/me?access_token=" + committee << 200 << "\"role\":\"panitia\"";
    QTest::newRow("me without token") << "/api/me" << 401 << "access token";
    // Overwriting the first four characters with zeros gives a token of the right shape that no
    // user holds.
    QTest::newRow("me, unknown token") << "/api/me?access_token=" + QString(bidder).replace(0, 4, "0000") << 401
                                       << "access token";
    // The landing page and the style file open without a token; the role page needs one.
    QTest::newRow("landing page without token") << "/app/index.html" << 200 << "landing";
    QTest::newRow("role page without token") << "/app/peserta.html" << 401 << "access token";
    QTest::newRow("role page with token") << "/app/peserta.html?access_token=" + bidder << 200 << "peserta";
    QTest::newRow("style file without token") << "/app/css/site.css" << 200 << "color";
    QTest::newRow("tenders, bidder") << "/api/tenders?access_token=" + bidder << 200 << "QUELTO RSA";
    // The demo users route must list the committee token even to a bidder.
    QTest::newRow("demo users") << "/api/demo/users?access_token=" + bidder << 200 << committee;
    QTest::newRow("upload servers") << "/api/upload-servers?access_token=" + bidder << 200
                                    << "/api/tenders/T-2026-002/packages";
}

void TestService::tokensOpenTheirOwnRole()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QString, expected);
    const SignedClient::Answer answer = m_service.client().get(target);
    QCOMPARE(answer.status, status);
    QString body = QString::fromUtf8(answer.body);
    // Public keys travel as Base64 of their text.
    if (expected == QLatin1String("QUELTO RSA")) {
        const QJsonArray tenders = QJsonDocument::fromJson(answer.body).object().value("tenders").toArray();
        QCOMPARE(tenders.size(), 2);
        body = QString::fromLatin1(
            QByteArray::fromBase64(tenders.at(0).toObject().value("publicKey").toString().toLatin1()));
    }
    QVERIFY2(body.contains(expected, Qt::CaseInsensitive), qPrintable(body.left(200)));
}

void TestService::committeeRightsStayWithTheCommittee_data()
{
    QTest::addColumn<bool>("committee");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("private key, committee") << true << "/api/tenders/T-2026-001/private-key" << 200;
    QTest::newRow("private key, bidder") << false << "/api/tenders/T-2026-001/private-key" << 403;
    // For the committee, an unknown tender gives 404 rather than 403.
    QTest::newRow("private key, unknown tender") << true << "/api/tenders/T-1999-001/private-key" << 404;
    QTest::newRow("package list, bidder") << false << "/api/tenders/T-2026-001/packages" << 403;
    QTest::newRow("package download, bidder") << false << "/files/tenders/T-2026-001/packages/any.rhs" << 403;
}

void TestService::committeeRightsStayWithTheCommittee()
{
    QFETCH(bool, committee);
    QFETCH(QString, target);
    QFETCH(int, status);
    int answered = 0;
    const QJsonObject answer
        = m_service.getJson(target, committee ? m_service.committeeToken() : m_service.bidderToken(), &answered);
    QCOMPARE(answered, status);
    // A private key must appear exactly when the status is 200.
    QCOMPARE(answer.value("privateKey").toString().isEmpty(), status != 200);

    // The committee sends no offers.
    const SignedClient::Answer upload
        = m_service.upload("T-2026-001", m_service.committeeToken(), "x", "x.rhs", md5Hex("x"));
    QCOMPARE(upload.status, 403);
}

void TestService::pathsStayInsideTheirFolders_data()
{
    QTest::addColumn<QString>("target");
    // Each target tries to reach the database or a system file outside the pages or package
    // folders, either raw or percent-encoded.
    QTest::newRow("dot-dot page") << "/app/../service.sqlite";
    QTest::newRow("encoded dot-dot page") << "/app/%2e%2e/service.sqlite";
    QTest::newRow("encoded slash page") << "/app/css%2f..%2f..%2fservice.sqlite";
    QTest::newRow("absolute page") << "/app//etc/passwd";
    // Goes through the symbolic link that the test body makes to the data folder.
    QTest::newRow("link out of the pages") << "/app/outside/service.sqlite";
    QTest::newRow("encoded package name") << "/files/tenders/T-2026-001/packages/..%2f..%2fservice.sqlite";
    QTest::newRow("dot-dot package name") << "/files/tenders/T-2026-001/packages/..";
    QTest::newRow("encoded tender") << "/files/tenders/..%2fkeys/packages/T-2026-001.private.txt";
}

void TestService::pathsStayInsideTheirFolders()
{
    QFETCH(QString, target);
    // The link is made on the first row; on later rows it already exists and the call just returns
    // false.
    QFile::link(m_service.dataPath(), m_service.pagesPath() + QStringLiteral("/outside"));
    const SignedClient::Answer answer
        = m_service.client().get(target + QStringLiteral("?access_token=") + m_service.committeeToken());
    // Either 404 or 400 counts as a refusal; the body checks catch a leaked database header or
    // passwd line.
    QVERIFY2(answer.status == 404 || answer.status == 400, qPrintable(QString::number(answer.status)));
    QVERIFY(!answer.body.contains("SQLite format"));
    QVERIFY(!answer.body.contains("root:"));
}

void TestService::uploadedPackageComesBackByteForByte()
{
    // 700 KiB plus 13 bytes makes 716813, an odd size well past the 300000 offset used below.
    const QByteArray package = pattern(700 * 1024 + 13, 1);
    const SignedClient::Answer sent = m_service.upload(
        "T-2026-001", m_service.bidderToken(), package, "{budi}-{T-2026-001}-{harga}.rhs", md5Hex(package));
    QCOMPARE(sent.status, 200);
    QCOMPARE(QJsonDocument::fromJson(sent.body).object().value("status").toString(), QStringLiteral("ok"));

    const QJsonArray packages
        = m_service.getJson("/api/tenders/T-2026-001/packages", m_service.committeeToken()).value("packages").toArray();
    QCOMPARE(packages.size(), 1);
    const QJsonObject listed = packages.at(0).toObject();
    // The package is listed under the bidder's id, not under the token.
    QCOMPARE(listed.value("bidder").toString(), QStringLiteral("peserta-demo"));
    QCOMPARE(listed.value("name").toString(), QStringLiteral("{budi}-{T-2026-001}-{harga}.rhs"));
    // JSON numbers are doubles, so the size is compared as a double.
    QCOMPARE(listed.value("size").toDouble(), double(package.size()));
    QCOMPARE(listed.value("md5").toString().toLatin1(), md5Hex(package));
    QCOMPARE(listed.value("fields").toObject().value("envelope").toString(), QStringLiteral("harga"));
    const QUrl url(listed.value("url").toString());
    // The listed URL must point at the fixture's own port.
    QCOMPARE(url.port(), m_service.port());

    // FullyEncoded keeps any percent escapes, so the path is sent exactly as the server wrote it.
    const QString download = url.path(QUrl::FullyEncoded) + "?access_token=" + m_service.committeeToken();
    const SignedClient::Answer whole = m_service.client().get(download);
    QCOMPARE(whole.status, 200);
    QVERIFY(whole.body == package);
    // An open-ended range from 300000 must give 206 and "bytes 300000-716812/716813" for this
    // 716813-byte package.
    const SignedClient::Answer tail = m_service.client().get(download, { { "Range", "bytes=300000-" } });
    QCOMPARE(tail.status, 206);
    QCOMPARE(tail.headers.value("content-range"),
        QByteArray("bytes 300000-") + QByteArray::number(package.size() - 1) + '/'
            + QByteArray::number(package.size()));
    QVERIFY(tail.body == package.mid(300000));
    // The inclusive range 10-19 covers ten bytes.
    const SignedClient::Answer middle = m_service.client().get(download, { { "Range", "bytes=10-19" } });
    QCOMPARE(middle.status, 206);
    QVERIFY(middle.body == package.mid(10, 10));
    // A range starting at the size, one past the last byte, cannot be satisfied, so the answer
    // must be 416.
    const SignedClient::Answer beyond
        = m_service.client().get(download, { { "Range", "bytes=" + QByteArray::number(package.size()) + "-" } });
    QCOMPARE(beyond.status, 416);
}

void TestService::damagedUploadIsRefusedAndNotListed()
{
    const QByteArray package = pattern(4096, 2);
    const SignedClient::Answer sent
        = m_service.upload("T-2026-002", m_service.bidderToken(), package, "damaged.rhs", md5Hex("other bytes"));
    // Only the JSON status is checked here, not the HTTP code.
    QCOMPARE(QJsonDocument::fromJson(sent.body).object().value("status").toString(), QStringLiteral("error"));
    QVERIFY(m_service.getJson("/api/tenders/T-2026-002/packages", m_service.committeeToken())
                .value("packages")
                .toArray()
                .isEmpty());
    // Nothing of it stays behind in the tender's folder either.
    QVERIFY(QDir(m_service.dataPath() + "/packages/T-2026-002")
                .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty());
}

void TestService::sortRanksLowestTotalFirst()
{
    // Totals mix strings, numbers and a decimal string. "rusak" with -1 must land in unranked, and
    // "sedang" and "sama" tie at 200000, one as a number and one as a string.
    const QJsonArray data {
        QJsonObject { { "owner", "mahal" }, { "summary", QJsonObject { { "total", "1500000" } } } },
        QJsonObject { { "owner", "rusak" }, { "summary", QJsonObject { { "total", -1 } } } },
        QJsonObject { { "owner", "murah" }, { "summary", QJsonObject { { "total", "999.5" } } } },
        QJsonObject { { "owner", "sedang" }, { "summary", QJsonObject { { "total", 200000 } } } },
        QJsonObject { { "owner", "sama" }, { "summary", QJsonObject { { "total", "200000" } } } },
    };
    // The payload is JSON, sent Base64-encoded in a single form field.
    const QByteArray payload = QJsonDocument(
        QJsonObject { { "objId", "T-2026-001" }, { "owner", "panitia-demo" },
            { "data", data } }).toJson();
    const SignedClient::Answer sorted
        = m_service.client().postForm("/api/tenders/T-2026-001/sort?access_token=" + m_service.committeeToken(),
            { { "payload", payload.toBase64(), {} } });
    QCOMPARE(sorted.status, 200);
    const QJsonObject answer = QJsonDocument::fromJson(sorted.body).object();
    const QJsonArray ranking = answer.value("ranking").toArray();
    // Sorted by ascending total; the tied pair keeps its input order.
    QCOMPARE(bidderOrder(ranking), QStringList({ "murah", "sedang", "sama", "mahal" }));
    QCOMPARE(ranking.at(0).toObject().value("total").toDouble(), 999.5);
    // Ties share a rank and the next rank is skipped: murah 1, sedang 2, sama 2, mahal 4.
    QCOMPARE(ranking.at(2).toObject().value("rank").toInt(), 2); // equal totals share a rank
    QCOMPARE(ranking.at(3).toObject().value("rank").toInt(), 4);
    QCOMPARE(bidderOrder(answer.value("unranked").toArray()), QStringList({ "rusak" }));

    const SignedClient::Answer byBidder
        = m_service.client().postForm("/api/tenders/T-2026-001/sort?access_token=" + m_service.bidderToken(),
            { { "payload", payload.toBase64(), {} } });
    QCOMPARE(byBidder.status, 403);
}

void TestService::receiptIsOpenedAndKept()
{
    // CRLF line ends and a non-ASCII dash check that the text is kept byte for byte through UTF-8.
    const QString text = QStringLiteral("Tanda terima penawaran T-2026-002\r\nHASH \r\nabc123 – selesai\r\n");
    // Sealed with the service's own content pass phrase, so it must open.
    const auto sealed = sealReceipt(text, Settings::contentPassphrase());
    const SignedClient::Answer kept
        = m_service.client().postForm("/app/send_emailCBC?access_token=" + m_service.bidderToken(),
            { { "encContent", sealed.first, {} }, { "encKey", sealed.second, {} } });
    QCOMPARE(kept.status, 200);
    // Receipts are kept under the bidder's id in the data folder.
    const QDir receipts(m_service.dataPath() + "/receipts/peserta-demo");
    const QStringList files = receipts.entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(receipts.filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), text);

    // A different pass phrase gives a different key, so the service must answer 400 and keep no
    // new file.
    const auto otherKey = sealReceipt(text, QStringLiteral("ANOTHERPHRASE1"));
    const SignedClient::Answer refused
        = m_service.client().postForm("/app/send_emailCBC?access_token=" + m_service.bidderToken(),
            { { "encContent", otherKey.first, {} }, { "encKey", otherKey.second, {} } });
    QCOMPARE(refused.status, 400);
    QCOMPARE(receipts.entryList(QDir::Files).size(), 1);

    // The receipt counts in the history of the tender its text names (the program sends the
    // tender's number as the id).
    const SignedClient::Answer history
        = m_service.client().postForm("/api/history?access_token=" + m_service.bidderToken(), { { "id", "2", {} } });
    const QJsonArray events = QJsonDocument::fromJson(history.body).object().value("history").toArray();
    // Exactly one event is expected at this point of the run.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.at(0).toObject().value("event").toString(), QStringLiteral("receipt-kept"));
}

void TestService::dataSurvivesRestart()
{
    const QByteArray package = pattern(50000, 3);
    QCOMPARE(m_service.upload("T-2026-002", m_service.bidderToken(), package, "kept.rhs", md5Hex(package)).status, 200);
    // The token is noted before the restart to show that the demo is not seeded again.
    const QString bidderToken = m_service.bidderToken();
    QString error;
    QVERIFY2(m_service.restart(&error), qPrintable(error));
    QCOMPARE(m_service.bidderToken(), bidderToken);
    int status = 0;
    QCOMPARE(m_service.getJson("/api/me", bidderToken, &status).value("user").toObject().value("id").toString(),
        QStringLiteral("peserta-demo"));
    const QJsonArray packages
        = m_service.getJson("/api/tenders/T-2026-002/packages", m_service.committeeToken()).value("packages").toArray();
    QCOMPARE(packages.size(), 1);
    const QString download = QUrl(packages.at(0).toObject().value("url").toString()).path(QUrl::FullyEncoded)
        + "?access_token=" + m_service.committeeToken();
    QVERIFY(m_service.client().get(download).body == package);
    // Here the full tender id is sent; at least one event must be listed.
    const QJsonArray history = QJsonDocument::fromJson(
        m_service.client().postForm("/api/history?access_token=" + bidderToken, { { "id", "T-2026-002", {} } }).body)
                                   .object()
                                   .value("history")
                                   .toArray();
    QVERIFY(history.size() >= 1);
}

void TestService::programPrintsItsAddressAndStopsOnTerm()
{
    // Its own data folder, apart from the fixture's.
    QTemporaryDir data;
    QProcess service;
    // Port 0 asks for a free port, so the program must print the one it actually got.
    service.start(QStringLiteral(QUELTO_SERVICE_PROGRAM), { "--data", data.path(), "--port", "0" });
    QVERIFY(service.waitForStarted());
    QVERIFY(service.waitForReadyRead(10000));
    const QString first = QString::fromLatin1(service.readLine()).trimmed();
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)/$")).match(first);
    QVERIFY2(match.hasMatch(), qPrintable(first));
    // Any status above zero shows that something answered on the printed port.
    QVERIFY(SignedClient(match.captured(1).toInt()).get("/app/index.html").status > 0);
    // On Unix terminate sends SIGTERM; the program must then exit normally with code 0 and leave
    // its database file behind.
    service.terminate();
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), 0);
    QVERIFY(QFile::exists(data.filePath("service.sqlite")));
}

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
