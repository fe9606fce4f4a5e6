/*
 * Qt Test cases for Core's per-user session stores and the controller features around them. The
 * helpers locate a session's file, try to open it with a chosen pass phrase through PlainSqlite,
 * and run a LoadUserSession on the global thread pool until its answer arrives. The cases show
 * that a store's pass phrase is the logged-in user's derived secret joined to the session name
 * with a colon. They also cover how a failed opening resets the session, how a store keyed with
 * the session name alone is re-keyed, and how one user is kept out of another's stores. The rest
 * checks the application store task, cleanup when Core is destroyed, TLS refusal, the key file,
 * event logging, the task table and the property signals.
 */
#include "CoreFixture.h"
#include "LoadStorageTask.h"
#include "LoadUserSession.h"
#include "LogCapture.h"
#include "PlainSqlite.h"
#include "SignalWait.h"
#include "StandInService.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QtTest>

namespace {

QString sessionFile(const TestWorkspace& ws, const QByteArray& key)
{
    // Session files are named by the MD5 hex of the session key, so key "a:b" maps to
    // data/sessions/ followed by 32 hex digits and ".qlt"; the tests can find a file without
    // asking Core.
    return ws.filePath(QString("data/sessions/")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Md5).toHex()) + ".qlt");
}

bool plainOpens(const QString& path, const QByteArray& pass)
{
    // Stays false when the rows cannot be read, whether the pass phrase is wrong or the file is
    // not a store.
    bool ok = false;
    PlainSqlite plain(path, pass);
    plain.rows(&ok);
    return ok;
}

// Runs a session opening on the worker pool and returns its answer.
QVariantMap loadSession(Core* core, const QVariantMap& ctx)
{
    auto* task = new LoadUserSession(core, ctx);
    // The spy is attached before the task starts, so an answer sent from the pool thread cannot be
    // missed.
    QSignalSpy spy(task, &LoadUserSession::sessionLoaded);
    QThreadPool::globalInstance()->start(task);
    const bool arrived = waitForSignals(spy);
    delete task;
    // A timeout returns a map that has no "success" key, so callers that check success fail
    // cleanly instead of reading from an empty spy.
    return arrived ? spy.first().first().toMap() : QVariantMap { { "timeout", true } };
}

} // namespace

class SessionsTest : public QObject {
    Q_OBJECT

private slots:
    void sessionFilesAndKeys()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        // This derived secret, not the login password, is the first half of every session pass
        // phrase.
        const QByteArray secret = f.core->activeUserPassword();
        // The answer echoes owner and objId, and, because additionalKeys names it, uuid as well.
        QVariantMap first = loadSession(f.core,
            { { "owner", "a" }, { "objId", "b" }, { "uuid", "u1" }, { "additionalKeys", QStringList { "uuid" } } });
        QCOMPARE(first.value("success").toBool(), true);
        QCOMPARE(first.value("isNew").toBool(), true);
        QCOMPARE(first.value("owner").toString(), QString("a"));
        QCOMPARE(first.value("objId").toString(), QString("b"));
        QCOMPARE(first.value("uuid").toString(), QString("u1"));
        // With owner and objId given, the session name is "owner:objId".
        QCOMPARE(f.core->userSessionName(), QString("a:b"));
        QVERIFY(f.core->session());
        QCOMPARE(f.core->session()->set("row", "1"), 1);
        // The pass phrase is secret + ":" + name; the bare name and a different name are both
        // refused.
        QVERIFY(plainOpens(sessionFile(f.ws, "a:b"), secret + ":a:b"));
        QVERIFY(!plainOpens(sessionFile(f.ws, "a:b"), "a:b"));
        QVERIFY(!plainOpens(sessionFile(f.ws, "a:b"), secret + ":a:c"));

        auto* object = f.core->session().data();
        // A "key" entry takes precedence over owner, so the session name becomes "k". The same
        // session object is reused on the new file, and objId is present in the answer but
        // invalid.
        QVariantMap second = loadSession(f.core, { { "key", "k" }, { "owner", "a" } });
        QCOMPARE(second.value("success").toBool(), true);
        QCOMPARE(second.value("isNew").toBool(), false);
        QVERIFY(second.contains("objId") && !second.value("objId").isValid());
        QCOMPARE(f.core->userSessionName(), QString("k"));
        QCOMPARE(f.core->session().data(), object);
        QVERIFY(plainOpens(sessionFile(f.ws, "k"), secret + ":k"));
    }

    void failedOpeningLeavesNoSession()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        QCOMPARE(loadSession(f.core, { { "owner", "a" }, { "objId", "b" } }).value("success").toBool(), true);
        // A file that is not a store under that name.
        QFile garbage(sessionFile(f.ws, "x:y"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // 4096 bytes of 'z' that no store can open.
        garbage.write(QByteArray(4096, 'z'));
        garbage.close();
        const QVariantMap answer = loadSession(f.core,
            { { "owner", "x" }, { "objId", "y" }, { "uuid", "u" }, { "additionalKeys", QStringList { "uuid" } } });
        // The failure answer carries only success=false; the uuid is not echoed back.
        QCOMPARE(answer, (QVariantMap { { "success", false } }));
        QCOMPARE(f.core->userSessionName(), QString());
        QVERIFY(f.core->session()->get("row").isEmpty());
        // The failed opening leaves a session that reads nothing and refuses writes, and the name
        // is cleared.
        QCOMPARE(f.core->session()->set("row", "1"), 0);
        // Even the context that loaded earlier is now refused with "Wrong session key" rather than
        // the given message.
        QCOMPARE(f.core->context()->sessionRefusal({ { "owner", "a" }, { "objId", "b" } }, QString(), "not loaded"),
            QString("Wrong session key"));
    }

    // Without a log-in there is no secret: neither opening touches a store, whoever is
    // named the active user.
    void openingWithoutSecretFails()
    {
        CoreFixture f;
        LogCapture log;
        // Without a login there is no secret, so both the synchronous and the pooled opening fail.
        // Setting an active user name at 260 does not supply one, and no file is created.
        QCOMPARE(LoadUserSession::loadSync(f.core, { { "key", "s" } }), (QVariantMap { { "success", false } }));
        f.core->setUserActive("ana");
        QCOMPARE(loadSession(f.core, { { "key", "s" } }), (QVariantMap { { "success", false } }));
        QVERIFY(!f.core->session());
        QVERIFY(log.contains("userSecretKey.isEmpty()"));
        QVERIFY(!QFile::exists(sessionFile(f.ws, "s")));
    }

    void synchronousVariantUsesDerivedSecret()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        const QByteArray secret = f.core->activeUserPassword();
        // The secret is non-empty and has no colon, and the stored password entry does not contain
        // it, so the secret is derived and not the stored value.
        QVERIFY(!secret.isEmpty() && !secret.contains(':'));
        QVERIFY(!f.appStore->get("ana:password").contains(secret));
        const QVariantMap answer = LoadUserSession::loadSync(f.core, { { "key", "s" } });
        QCOMPARE(answer.value("success").toBool(), true);
        QVERIFY(plainOpens(sessionFile(f.ws, "s"), secret + ":s"));
        QVERIFY(!plainOpens(sessionFile(f.ws, "s"), "s"));
    }

    // A store from before sessions were keyed by the user: it opens once with the session
    // key alone, is re-keyed in place with its records, and from then on opens only with
    // the user's pass phrase.
    void oldStoreIsRekeyedOnFirstUse()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        const QByteArray secret = f.core->activeUserPassword();
        const QString path = sessionFile(f.ws, "t:1");
        QVERIFY(QDir().mkpath(f.ws.filePath("data/sessions")));
        {
            // This builds an old store whose pass phrase is the session name alone, with the same
            // data table layout.
            PlainSqlite old(path, "t:1");
            QVERIFY(old.exec("CREATE TABLE data (key VARCHAR(128) PRIMARY KEY, value BLOB, date TEXT)"));
            QVERIFY(old.insert("t:1:harga", "1250000", "d1"));
            QVERIFY(old.insert("t:1:list", "[1,2]", "d2"));
        }
        LogCapture log;
        // Opening it succeeds, the records stay readable, and "upgraded" is logged once.
        QCOMPARE(loadSession(f.core, { { "owner", "t" }, { "objId", "1" } }).value("success").toBool(), true);
        QCOMPARE(CoreFixture::storedText(f.core->session()->get("t:1:harga")), QString("1250000"));
        QVERIFY(log.contains("upgraded"));
        f.core->session()->close();

        // After the upgrade the old pass phrase no longer opens the file, and only the user's
        // phrase does.
        QVERIFY(!plainOpens(path, "t:1"));
        bool ok = false;
        PlainSqlite rekeyed(path, secret + ":t:1");
        const auto rows = rekeyed.rows(&ok);
        QVERIFY(ok);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0), qMakePair(QByteArray("t:1:harga"), QByteArray("1250000")));
        // The folder holds a single file, so the re-keying happens in place and leaves no copy
        // behind.
        QCOMPARE(
            QDir(f.ws.filePath("data/sessions")).entryList(QDir::Files), QStringList { QFileInfo(path).fileName() });

        LogCapture again;
        QCOMPARE(LoadUserSession::loadSync(f.core, { { "key", "t:1" } }).value("success").toBool(), true);
        // A second opening finds the store already re-keyed and logs no upgrade.
        QVERIFY(!again.contains("upgraded"));
        // No log line may reveal the secret or a record key.
        for (const QString& line : log.all() + again.all())
            QVERIFY2(!line.contains(QString::fromLatin1(secret)) && !line.contains("t:1:harga"), qPrintable(line));
    }

    // Another user, even with the same password, cannot open the first user's stores, and
    // a failed opening leaves them as they were.
    void storesBelongToTheirUser()
    {
        CoreFixture f;
        LogCapture log;
        f.logIn("ana", "same-pw-1");
        const QByteArray anaSecret = f.core->activeUserPassword();
        QCOMPARE(LoadUserSession::loadSync(f.core, { { "key", "k" } }).value("success").toBool(), true);
        QCOMPARE(f.core->session()->set("offer", "99"), 1);
        f.core->session()->close();
        const QString path = sessionFile(f.ws, "k");
        const QByteArray anaFile = f.ws.readFile("data/sessions/" + QFileInfo(path).fileName());

        f.core->userLogout({});
        QVERIFY(f.core->activeUserPassword().isEmpty());
        f.logIn("bob", "same-pw-1");
        const QByteArray bobSecret = f.core->activeUserPassword();
        // The same password gives each user a different secret.
        QVERIFY(!bobSecret.isEmpty() && bobSecret != anaSecret);
        f.ws.writeFile("data/sessions/" + QFileInfo(path).fileName(), anaFile);
        // Bob's opening of Ana's file fails and leaves its bytes unchanged; the file still opens
        // only with Ana's phrase.
        QCOMPARE(LoadUserSession::loadSync(f.core, { { "key", "k" } }).value("success").toBool(), false);
        QCOMPARE(f.ws.readFile("data/sessions/" + QFileInfo(path).fileName()), anaFile);
        QVERIFY(!plainOpens(path, bobSecret + ":k"));
        QVERIFY(plainOpens(path, anaSecret + ":k"));

        for (const QString& line : log.all()) {
            QVERIFY2(!line.contains("same-pw-1") && !line.contains(QString::fromLatin1(anaSecret))
                    && !line.contains(QString::fromLatin1(bobSecret)),
                qPrintable(line));
        }
    }

    void applicationStoreTask()
    {
        TestWorkspace ws;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(ws.path());
        // The application store task takes its pass phrase from this variable.
        qputenv("QUELTO_STORE_PASSPHRASE", "testphrase123");
        // The store path is relative, so it lands in the current folder, which was just set to the
        // workspace.
        const QString path = StorageCipher::filePathForName(LoadStorageTask::storeName());
        QVERIFY2(QFileInfo(path).isRelative(), "an application store lies beside the test program");
        {
            Core core(nullptr);
            core.setStorage(new StorageCipher);
            QThreadPool::globalInstance()->start(new LoadStorageTask(&core));
            // waitForDone blocks until the task has opened the store, so the write below goes to
            // an open store.
            QThreadPool::globalInstance()->waitForDone();
            QCOMPARE(core.storage()->set("probe", "1"), 1);
        }
        // The store is opened only after Core has been destroyed at the end of the block, so the
        // pass phrase must still open what Core left behind.
        QVERIFY(plainOpens(ws.filePath(path), "testphrase123"));
        qunsetenv("QUELTO_STORE_PASSPHRASE");
        QDir::setCurrent(previous);
    }

    // Every run starts logged out, and no temporary package file outlives it.
    void destructionLogsOutAndCleans()
    {
        TestWorkspace ws;
        // A .gbg file beside the program is one that Core's destruction must remove.
        const QString leftover = QCoreApplication::applicationDirPath() + "/destruction-test.gbg";
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray name = ws.path().toUtf8() + "::app";
        {
            auto* store = new StorageCipher;
            QVERIFY(store->open(name, "p"));
            store->set("user:active", "ana");
            store->set("ana:password", "x");
            Core core(nullptr);
            core.setStorage(store);
        }
        QVERIFY(!QFile::exists(leftover));
        StorageCipher reopened;
        QVERIFY(reopened.open(name, "p"));
        // Destroying Core removes only the active-user entry; other users' entries stay.
        QVERIFY(!reopened.exist("user:active"));
        QVERIFY(reopened.exist("ana:password"));
    }

    void storesAreTakenOnce()
    {
        CoreFixture f;
        auto* other = new StorageCipher;
        // A second store is ignored and the first one kept, so the test still owns and deletes
        // "other"; a null store is ignored too.
        f.core->setStorage(other);
        QCOMPARE(f.core->storage().data(), static_cast<StorageInterface*>(f.appStore));
        delete other;
        f.core->setStorage(static_cast<StorageInterface*>(nullptr));
        QCOMPARE(f.core->storage().data(), static_cast<StorageInterface*>(f.appStore));
    }

    // The last step of a session preparation.
    void sessionLoadedAnswersPrepared()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        loadSession(f.core, { { "owner", "u1" }, { "objId", "42" } });
        // Of these three keys under u1:42, only the two daftar-peserta-lelang ones are removed.
        f.core->session()->set("u1:42:daftar-peserta-lelang:harga", "x");
        f.core->session()->set("u1:42:daftar-peserta-lelang:administrasi-dan-teknis", "x");
        f.core->session()->set("u1:42:other", "kept");
        // The unpacked harga folder, with its file, is removed as part of the preparation.
        const QString priceFolder = f.ws.makeDir("data/biddings/u1/42/bidder/unpacked/harga");
        f.ws.writeFile("data/biddings/u1/42/bidder/unpacked/harga/offer.pdf", "pdf");
        f.appStore->set("user:active", "ana");
        f.appStore->set("ana:workspace", f.ws.path().toLatin1());

        QSignalSpy prepared(f.core, &Core::prepared);
        auto* sender = new LoadUserSession(f.core, {});
        connect(sender, &LoadUserSession::sessionLoaded, f.core, [] {});
        QPointer<LoadUserSession> watch(sender);
        const QVariantMap ctx { { "owner", "u1" }, { "objId", "42" }, { "extra", 1 } };
        // invokeMethod runs onSessionLoaded directly on this thread, so prepared can be counted
        // right away; it carries the context unchanged, extra entries included.
        QMetaObject::invokeMethod(f.core, "onSessionLoaded", Q_ARG(QVariantMap, ctx));
        QCOMPARE(prepared.count(), 1);
        QCOMPARE(prepared.first().first().toMap(), ctx);
        QVERIFY(!QDir(priceFolder).exists());
        QCOMPARE(f.core->userActive(), QString("ana")); // still logged in, the workspace kept
        QCOMPARE(f.core->userWorkspace(), f.ws.path());
        QVERIFY(!f.core->session()->exist("u1:42:daftar-peserta-lelang:harga"));
        QVERIFY(!f.core->session()->exist("u1:42:daftar-peserta-lelang:administrasi-dan-teknis"));
        QVERIFY(f.core->session()->exist("u1:42:other"));
        // The list file holds the workspace path followed by /data/biddings/.
        QCOMPARE(
            f.ws.readFile("data/biddings/biddings-peserta-lelang.txt"), (f.ws.path() + "/data/biddings/").toLatin1());
        // The next tender's session opens in the same login.
        QCOMPARE(loadSession(f.core, { { "owner", "u1" }, { "objId", "43" } }).value("success").toBool(), true);
        delete sender;
        Q_UNUSED(watch)
    }

    void sessionLoadedWithColonWritesNoList()
    {
        CoreFixture f;
        QSignalSpy prepared(f.core, &Core::prepared);
        // An owner containing a colon still prepares, but writes no list file.
        const QVariantMap ctx { { "owner", "a:b" }, { "objId", "1" } };
        QMetaObject::invokeMethod(f.core, "onSessionLoaded", Q_ARG(QVariantMap, ctx));
        QCOMPARE(prepared.count(), 1);
        QVERIFY(!QFile::exists(f.ws.filePath("data/biddings/biddings-peserta-lelang.txt")));
    }

    // The session task's answer reaches the controller on the GUI thread, and the task
    // object is released there.
    void answerArrivesOnGuiThread()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        auto* task = new LoadUserSession(f.core, { { "owner", "a" }, { "objId", "b" } });
        QPointer<LoadUserSession> watch(task);
        QThread* receivedOn = nullptr;
        connect(
            task, &LoadUserSession::sessionLoaded, f.core, [&receivedOn] { receivedOn = QThread::currentThread(); });
        // The task emits on a pool thread, so the queued connection delivers to Core on the GUI
        // thread.
        connect(task, SIGNAL(sessionLoaded(QVariantMap)), f.core, SLOT(onSessionLoaded(QVariantMap)));
        QSignalSpy prepared(f.core, &Core::prepared);
        QThreadPool::globalInstance()->start(task);
        QVERIFY(waitForSignals(prepared));
        QCOMPARE(receivedOn, qApp->thread());
        // QTRY_VERIFY waits until the task object is released after its answer.
        QTRY_VERIFY(watch.isNull());
    }

    // A reply that reports TLS errors is aborted, whatever the certificate problem.
    void tlsErrorsAbortTheReply()
    {
        CoreFixture f;
        StandInService service(StandInService::Transport::Https);
        service.setSignatureRequired(false);
        service.setContent("/x", "secret page");
        QVERIFY(service.start());
        LogCapture log;
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(service.url("/x?access_token=tok123")));
        connect(reply, SIGNAL(sslErrors(QList<QSslError>)), f.core, SLOT(onSslErrors(QList<QSslError>)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(waitForSignals(finished));
        // onSslErrors aborts the reply, which ends as OperationCanceledError with no body.
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QVERIFY(reply->readAll().isEmpty());
        QVERIFY(log.contains("SSL Error "));
        // The access token in the url's query must not appear in the log.
        QVERIFY(!log.contains("tok123"));
        delete reply;
    }

    void checkingSessions_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fourth");
        QTest::addColumn<QString>("firstLine");
        // The fourth colon-separated field of the first line is compared: "a:b:c:d:e" gives "d",
        // "a:b" has none and gives "", and ":::x" keeps its empty fields and gives "x". The \r\n
        // ending is not part of the line.
        QTest::newRow("five fields") << QByteArray("a:b:c:d:e\nnext") << "d"
                                     << "a:b:c:d:e";
        QTest::newRow("two fields") << QByteArray("a:b\r\n") << ""
                                    << "a:b";
        QTest::newRow("empty fields kept") << QByteArray(":::x") << "x"
                                           << ":::x";
    }
    void checkingSessions()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fourth);
        QFETCH(QString, firstLine);
        CoreFixture f;
        // Without key.txt both answers are empty.
        QCOMPARE(f.core->checkingSessions(), QString());
        QCOMPARE(f.core->readFileKey(), QString());
        f.ws.writeFile("data/sessions/key.txt", content);
        QCOMPARE(f.core->checkingSessions(), fourth);
        QCOMPARE(f.core->readFileKey(), firstLine);
    }

    void eventsGoToTheSession()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        // No session is loaded yet, so this event is dropped.
        f.core->logEvent("dropped");
        loadSession(f.core, { { "key", "ev" } });
        f.core->logEvent("it broke", true);
        f.core->onFilesSelected({ { "files", QStringList { "a.pdf", "b.pdf" } } });
        QStringList values;
        for (const QString& key : f.core->session()->keys("event-"))
            values << CoreFixture::storedText(f.core->session()->get(key.toLatin1()));
        // Two events within one second share a key; the later one stays.
        QVERIFY(values.contains("info: Core::onFilesSelected;a.pdf, b.pdf"));
        // Event keys have a resolution of one second, so the error survives only if it fell in a
        // different second.
        QVERIFY(values.size() == 1 || values.contains("error: it broke"));
    }

    void taskTable()
    {
        CoreFixture f;
        QVERIFY(!f.core->isTaskDone("never"));
        // An unregistered name is counted on each call, so two calls leave count 2.
        QVERIFY(!f.core->isTaskDone("never"));
        QCOMPARE(f.core->tasks()->entry("never").value("count").toInt(), 2);

        f.core->tasks()->registerTask("one", 1, { "k" });
        // Once status k is set, "one" is done and its count is 0.
        f.core->setTaskStatus("one", "k", true);
        QVERIFY(f.core->isTaskDone("one"));
        QCOMPARE(f.core->tasks()->entry("one").value("count").toInt(), 0);
        QCOMPARE(f.core->tasks()->entry("one").value("status").toMap().value("k").toBool(), true);

        f.core->tasks()->registerTask("two", 2, { "a", "b" });
        f.core->tasks()->addData("two", { { "item", 1 } });
        QVERIFY(!f.core->isTaskDone("two"));
        // "two" is done on the second call although status b is still false; the added data is
        // kept.
        QVERIFY(f.core->isTaskDone("two"));
        QCOMPARE(f.core->tasks()->entry("two").value("data").toList().size(), 1);
        QCOMPARE(f.core->tasks()->entry("two").value("status").toMap().value("b").toBool(), false);

        // Logging out empties the task table.
        f.core->userLogout({});
        QVERIFY(f.core->tasks()->entry("two").isEmpty());
    }

    void properties()
    {
        CoreFixture f;
        QSignalSpy session(f.core, &Core::userSessionNameChanged);
        QSignalSpy token(f.core, &Core::accessTokenChanged);
        QSignalSpy active(f.core, &Core::userActiveChanged);
        QSignalSpy workspace(f.core, &Core::userWorkspaceChanged);
        f.core->setUserSessionName("s");
        f.core->setUserSessionName("s");
        f.core->setAccessToken("t");
        f.core->setAccessToken("t");
        f.core->setUserActive("ana");
        f.core->setUserActive("ana");
        QCOMPARE(session.count(), 1);
        QCOMPARE(token.count(), 1);
        // The session name and the token emit only on a change, but setUserActive emitted on both
        // calls with the same name.
        QCOMPARE(active.count(), 2);
        QCOMPARE(f.core->userActive(), QString("ana"));

        // No workspace stored for ana yet: the program folder, stored and announced.
        QCOMPARE(f.core->userWorkspace(), QCoreApplication::applicationDirPath());
        QCOMPARE(workspace.count(), 1);
        QCOMPARE(CoreFixture::storedText(f.appStore->get("ana:workspace")), QCoreApplication::applicationDirPath());
        // An empty workspace is ignored and emits nothing.
        f.core->setUserWorkspace(QString());
        QCOMPARE(workspace.count(), 1);
        f.core->setUserWorkspace(f.ws.path());
        QCOMPARE(f.core->userWorkspace(), f.ws.path());

        // storedText keeps only the part before "%#%", so "%#%date" gives an empty text.
        QCOMPARE(CoreFixture::storedText("v%#%date%#%x"), QString("v"));
        QCOMPARE(CoreFixture::storedText("plain"), QString("plain"));
        QCOMPARE(CoreFixture::storedText("%#%date"), QString());
    }

    void sessionRule()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        const QVariantMap ctx { { "owner", "a" }, { "objId", "b" } };
        // Before loading, the caller's own message is returned.
        QCOMPARE(f.core->context()->sessionRefusal(ctx, QString(), "session is not loaded"),
            QString("session is not loaded"));
        loadSession(f.core, ctx);
        QCOMPARE(f.core->context()->sessionRefusal(ctx, QString(), "x"), QString());
        QCOMPARE(f.core->context()->sessionRefusal(ctx, "a:b", "x"), QString());
        // After loading, an empty name or the loaded name "a:b" passes, while another name or a
        // context without objId gets "Wrong session key".
        QCOMPARE(f.core->context()->sessionRefusal(ctx, "other", "x"), QString("Wrong session key"));
        QCOMPARE(f.core->context()->sessionRefusal({ { "owner", "a" } }, QString(), "x"), QString("Wrong session key"));
    }
};

QTEST_MAIN(SessionsTest)
#include "tst_sessions.moc"
