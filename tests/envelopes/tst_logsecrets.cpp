// One whole session of the controller with every log category on: registering, logging in,
// opening the application store and a tender session, saving envelopes, sealing, opening
// bidders' packages, a dropped link, logging out. No line may show a password, pass phrase,
// key or access token, neither as it is nor in Base64 or hex.
#include "EnvelopeFixture.h"
#include "LoadStorageTask.h"
#include "LoadUserSession.h"
#include "PackTool.h"

#include <QJsonDocument>
#include <QMutex>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {

const char kPassword[] = "Pw-Rahasia-Ungu-5817";
const char kStorePassphrase[] = "zqxkwvjmpl492";
const char kContentPassphrase[] = "KUNCIISIUNIKQ7";
const char kSigningKey[] = "sign-9f3e71c2-rahasia-tanda-tangan-0b5d44aa";
const char kAccessToken[] = "tok-Rahasia-Akses-66c1e0";

QMutex g_lock;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void keepLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&g_lock);
        g_lines << QString::fromLatin1(context.category ? context.category : "default") + QLatin1String(": ") + message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

// The forms a secret could take in a line: as it is, and its bytes in Base64 and in hex.
// Long secrets (keys) are looked for by a run from their middle.
QStringList formsOf(const QByteArray& secret)
{
    const QByteArray body = secret.size() > 48 ? secret.mid(secret.size() / 2, 32) : secret;
    QStringList forms { QString::fromLatin1(body) };
    // Base64 of the whole secret, cut where its alignment does not matter.
    const QByteArray base64 = secret.toBase64();
    forms << QString::fromLatin1(base64.left(qMin(base64.size(), 24) / 4 * 4));
    forms << QString::fromLatin1(body.toHex()) << QString::fromLatin1(body.toHex().toUpper());
    return forms;
}

QVariantMap category(const QString& name, const QString& kind, const QStringList& paths)
{
    return { { "name", name }, { "category", kind }, { "paths", paths } };
}

} // namespace

class TestLogSecrets : public QObject {
    Q_OBJECT

private slots:
    void wholeSessionLogsNoSecret();
};

void TestLogSecrets::wholeSessionLogsNoSecret()
{
    qputenv("QUELTO_STORE_PASSPHRASE", kStorePassphrase);
    qputenv("QUELTO_CONTENT_PASSPHRASE", kContentPassphrase);
    qputenv("QUELTO_SIGNING_KEY", kSigningKey);
    QTemporaryDir keys;
    QString publicKey, privateKey;
    QVERIFY(PackTool::makeKeys(keys.path(), &publicKey, &privateKey));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    g_previous = qInstallMessageHandler(keepLine);

    {
        EnvelopeFixture f(false);
        // The application store opened with the pass phrase setting.
        QThreadPool::globalInstance()->start(new LoadStorageTask(f.core));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        f.logIn(QStringLiteral("penawar"), QString::fromLatin1(kPassword));
        // The stored form of the password, from which session pass phrases are made.
        const QByteArray sessionSecret = f.core->activeUserPassword();
        QVERIFY(!sessionSecret.isEmpty());

        // A tender session, opened the way the page host opens it.
        auto* task = new LoadUserSession(f.core, EnvelopeFixture::tender());
        QSignalSpy loaded(task, &LoadUserSession::sessionLoaded);
        QThreadPool::globalInstance()->start(task);
        QVERIFY(waitForSignals(loaded));
        QVERIFY(loaded.first().first().toMap().value("success").toBool());
        delete task;

        // Envelopes saved, then sealed with the public key.
        const QString offer = f.ws.writeFile("docs/penawaran.pdf", "harga penawaran");
        const QByteArray price = QJsonDocument::fromVariant(
            QVariantMap { { "files", QVariantList { category("Penawaran", "harga", { offer }) } },
                { "data", QVariantMap { { "total", 1000 } } } })
                                     .toJson(QJsonDocument::Compact);
        QVERIFY(f.ask("save", "saved",
                     EnvelopeFixture::tender({ { "bundles",
                         QVariantList { QVariantMap { { "name", "harga" }, { "owner", "u1" }, { "objId", "t1" },
                             { "val", QString::fromUtf8(price) } } } } }))
                    .value("success")
                    .toBool());
        QSignalSpy packed(f.core, &Core::packed);
        emit f.core->pack(EnvelopeFixture::tender({ { "key", publicKey }, { "envelopes", QStringList { "harga" } } }));
        f.core->packStart();
        QVERIFY(waitForSignals(packed, 1, 120000));
        QVERIFY(packed.first().first().toMap().value("success").toBool());

        // A bidder's package opened with the private key.
        const QString package = f.ws.filePath("data/biddings/u1/t1/b1/downloads/{b1}-{t1}-{harga}.rhs");
        QVERIFY(QDir().mkpath(QFileInfo(package).absolutePath()));
        QVERIFY(QFile::copy(f.ws.filePath("data/packages/{u1}-{t1}-{harga}.rhs"), package));
        QSignalSpy unpacked(f.core, &Core::unpacked);
        emit f.core->unpack(EnvelopeFixture::tender({ { "envelope", "harga" }, { "key", privateKey },
            { "packageOwners", QStringList { "b1" } }, { "index", 1 } }));
        QVERIFY(waitForSignals(unpacked, 1, 120000));
        QVERIFY(unpacked.first().first().toMap().value("success").toBool());

        // A link carrying an access token, then the end of the session.
        const QByteArray payload
            = QByteArray("{\"access_token\":\"") + kAccessToken + "\",\"root_url\":\"https://svc.example/x\"}";
        f.core->linkDrop({ { "url", QUrl("https://svc.example/link/" + QString::fromLatin1(payload.toBase64())) } });
        f.core->userLogout({});
        QThreadPool::globalInstance()->waitForDone(60000);

        QMutexLocker lock(&g_lock);
        QVERIFY(g_lines.size() > 20);
        const QList<QPair<const char*, QByteArray>> secrets { { "password", kPassword },
            { "store pass phrase", kStorePassphrase }, { "content pass phrase", kContentPassphrase },
            { "signing key", kSigningKey }, { "access token", kAccessToken }, { "private key", privateKey.toLatin1() },
            { "session password", sessionSecret } };
        for (const auto& secret : secrets) {
            if (secret.second.isEmpty())
                continue;
            for (const QString& form : formsOf(secret.second)) {
                for (const QString& line : qAsConst(g_lines))
                    QVERIFY2(!line.contains(form), qPrintable(QString::fromLatin1(secret.first) + " in: " + line));
            }
        }
    }
    qInstallMessageHandler(g_previous);
    for (const char* name : { "QUELTO_STORE_PASSPHRASE", "QUELTO_CONTENT_PASSPHRASE", "QUELTO_SIGNING_KEY" })
        qunsetenv(name);
}

QTEST_MAIN(TestLogSecrets)
#include "tst_logsecrets.moc"
