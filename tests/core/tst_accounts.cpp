/*
 * Exercises the controller's account slots: registration, log-in, log-out, the upgrade of
 * clear-text password entries and workspace preparation. Each test builds its own CoreFixture, so
 * the application store starts empty, and reads the controller's answers through signal spies. The
 * helper functions each wrap one request and its answer signal. Entries are checked directly in
 * the store under the keys UserAccounts names, such as "ana:password" and "user:active".
 */
#include "CoreFixture.h"
#include "LoadUserSession.h"
#include "LogCapture.h"
#include "SignalWait.h"
#include "StorageInterface.h"

#include <QThreadPool>
#include <QtTest>

namespace {

// Builds the map the page sends for registration; password2 is the repeated password, which must
// equal password for the rows that succeed.
QVariantMap ctxOf(const QString& user, const QString& password, const QString& password2)
{
    return { { "username", user }, { "password", password }, { "password2", password2 } };
}

// Asks for a login and returns its answer's "success".
bool login(Core* core, const QString& user, const QString& password)
{
    // The spy exists before the request so no answer is missed; without any answer the result is
    // false.
    QSignalSpy spy(core, &Core::userLoggedIn);
    core->userLogin({ { "username", user }, { "password", password } });
    return waitForSignals(spy) && spy.first().first().toMap().value("success").toBool();
}

bool registerUser(Core* core, const QVariantMap& ctx, QVariantMap* answer = nullptr)
{
    QSignalSpy spy(core, &Core::userRegistered);
    core->userRegister(ctx);
    // There is no waiting here: the registration answer must arrive during userRegister itself,
    // and anything other than exactly one answer counts as failure.
    if (spy.count() != 1)
        return false;
    if (answer)
        *answer = spy.first().first().toMap();
    return spy.first().first().toMap().value("success").toBool();
}

} // namespace

class AccountsTest : public QObject {
    Q_OBJECT

private slots:
    // Only the first row has a name and two equal, non-empty passwords; each other row breaks one
    // of these and must be refused.
    void registration_data()
    {
        QTest::addColumn<QVariantMap>("ctx");
        QTest::addColumn<bool>("success");
        QTest::newRow("valid") << ctxOf("ana", "pw", "pw") << true;
        QTest::newRow("passwords differ") << ctxOf("ana", "pw", "px") << false;
        QTest::newRow("no user name") << ctxOf("", "pw", "pw") << false;
        QTest::newRow("empty passwords") << ctxOf("ana", "", "") << false;
        QTest::newRow("second password missing") << ctxOf("ana", "pw", "") << false;
    }
    void registration()
    {
        QFETCH(QVariantMap, ctx);
        QFETCH(bool, success);
        CoreFixture f;
        QVariantMap answer;
        QCOMPARE(registerUser(f.core, ctx, &answer), success);
        // The answer echoes every field of the request, passwords included, with success added;
        // for the valid row it is {username: ana, password: pw, password2: pw, success: true}.
        QVariantMap expected = ctx;
        expected["success"] = success;
        QCOMPARE(answer, expected);
        // The hash entry exists exactly when registration succeeded; the row without a name must
        // not create an entry for ana either.
        QCOMPARE(f.appStore->exist("ana:password"), success);
        // Registration neither logs in nor makes a workspace.
        QVERIFY(f.appStore->get("user:active").isEmpty());
    }

    void accountLifecycle()
    {
        CoreFixture f;
        LogCapture log;
        QVERIFY(registerUser(f.core, ctxOf("ana", "ana-secret-1", "ana-secret-1")));
        // storedText strips the store's framing so the raw entry can be compared; it must be a
        // hash, not the password.
        const QByteArray stored = CoreFixture::storedText(f.appStore->get("ana:password")).toLatin1();
        QVERIFY(stored != "ana-secret-1");
        QVERIFY(PasswordHash::isHash(stored));
        // A second registration under the same name is refused, leaves the first hash unchanged
        // and is reported in the log.
        QVERIFY(!registerUser(f.core, ctxOf("ana", "other", "other")));
        QCOMPARE(CoreFixture::storedText(f.appStore->get("ana:password")).toLatin1(), stored);
        QVERIFY(log.contains("already exists"));
        QVERIFY(registerUser(f.core, ctxOf("bob", "bob-secret-2", "bob-secret-2")));

        // Wrong, empty and another account's passwords, and an unknown user, all fail without
        // making anyone active.
        QVERIFY(!login(f.core, "ana", "wrong"));
        QVERIFY(!login(f.core, "ana", ""));
        QVERIFY(!login(f.core, "carl", ""));
        QVERIFY(!login(f.core, "carl", "ana-secret-1"));
        QCOMPARE(f.core->userActive(), QString());

        QSignalSpy activeChanged(f.core, &Core::userActiveChanged);
        QVERIFY(login(f.core, "ana", "ana-secret-1"));
        // QTRY_COMPARE keeps the event loop running until the active-user change has been
        // signalled once.
        QTRY_COMPARE(activeChanged.count(), 1);
        QCOMPARE(f.core->userActive(), QString("ana"));
        // The session secret must be non-empty and distinct from the stored hash.
        const QByteArray secret = f.core->activeUserPassword();
        QVERIFY(!secret.isEmpty() && secret != stored);
        // Session preparation drops the active entry; the secret applies again when the
        // page names the same user, and never to another name.
        f.appStore->del("user:active");
        QVERIFY(f.core->activeUserPassword().isEmpty());
        f.core->setUserActive("bob");
        QVERIFY(f.core->activeUserPassword().isEmpty());
        f.core->setUserActive("ana");
        QCOMPARE(f.core->activeUserPassword(), secret);
        // Another user cannot log in while one is active; the active one is checked again.
        QVERIFY(!login(f.core, "bob", "bob-secret-2"));
        QVERIFY(!login(f.core, "ana", "wrong"));
        QVERIFY(login(f.core, "ana", "ana-secret-1"));
        QCOMPARE(f.core->userActive(), QString("ana"));

        QSignalSpy loggedOut(f.core, &Core::userLoggedOut);
        f.core->userLogout({});
        // Log-out answers exactly {success: true}, clears the active user and forgets the secret,
        // so naming ana again gives nothing.
        QCOMPARE(loggedOut.first().first().toMap(), (QVariantMap { { "success", true } }));
        QCOMPARE(f.core->userActive(), QString());
        f.core->setUserActive("ana");
        QVERIFY(f.core->activeUserPassword().isEmpty());
        f.appStore->del("user:active");
        // With the active entry gone, bob can log in and receives a secret of his own, different
        // from ana's.
        QVERIFY(login(f.core, "bob", "bob-secret-2"));
        QVERIFY(!f.core->activeUserPassword().isEmpty() && f.core->activeUserPassword() != secret);

        // No log line may carry either clear password, the stored hash or the session secret.
        for (const QString& line : log.all()) {
            QVERIFY2(!line.contains("ana-secret-1") && !line.contains("bob-secret-2")
                    && !line.contains(QString::fromLatin1(stored)) && !line.contains(QString::fromLatin1(secret)),
                qPrintable(line));
        }
    }

    // An account from an older installation: a clear-text password entry and no salt.
    // The first log-in replaces the entry by a hash and gives the account its salt; the
    // secret derived from it stays the same at later log-ins.
    void legacyEntryIsUpgradedAtLogin()
    {
        CoreFixture f;
        LogCapture log;
        // set answers 1 when it stored the entry; writing it directly makes an account like one
        // from an older installation.
        QCOMPARE(f.appStore->set("old:password", "clear-text-pw"), 1);
        // A failed log-in leaves the clear-text entry as it was and creates no salt, so only a
        // correct password starts the upgrade.
        QVERIFY(!login(f.core, "old", "clear-text-px"));
        QCOMPARE(CoreFixture::storedText(f.appStore->get("old:password")), QString("clear-text-pw"));
        QVERIFY(!f.appStore->exist("old:salt"));
        QVERIFY(login(f.core, "old", "clear-text-pw"));
        const QByteArray upgraded = CoreFixture::storedText(f.appStore->get("old:password")).toLatin1();
        QVERIFY(PasswordHash::isHash(upgraded));
        const QByteArray salt = CoreFixture::storedText(f.appStore->get("old:salt")).toLatin1();
        QVERIFY(!salt.isEmpty());
        const QByteArray secret = f.core->activeUserPassword();
        QVERIFY(!secret.isEmpty());
        f.core->userLogout({});
        // The second log-in must accept the hash, keep hash and salt unchanged and yield the same
        // secret as the first.
        QVERIFY(login(f.core, "old", "clear-text-pw"));
        QCOMPARE(CoreFixture::storedText(f.appStore->get("old:password")).toLatin1(), upgraded);
        QCOMPARE(CoreFixture::storedText(f.appStore->get("old:salt")).toLatin1(), salt);
        QCOMPARE(f.core->activeUserPassword(), secret);
        for (const QString& line : log.all())
            QVERIFY2(!line.contains("clear-text-pw") && !line.contains(QString::fromLatin1(upgraded))
                    && !line.contains(QString::fromLatin1(secret)),
                qPrintable(line));
    }

    // Logging out with nobody logged in still succeeds, closes the session store and
    // removes the session copy; a store failure makes it false.
    void logoutCleansUp()
    {
        CoreFixture f;
        f.logIn("ana", "pw");
        // The task runs synchronously on this thread, outside any thread pool, and is deleted by
        // hand once it has given the controller a session.
        auto* task = new LoadUserSession(f.core, { { "key", "s1" } });
        task->run();
        delete task;
        QVERIFY(f.core->session());
        // A temporary file and a registered task give log-out something to clear.
        f.ws.writeFile("data/temp/x.tmp", "t");
        f.core->tasks()->registerTask("t", 2, { "a" });

        QSignalSpy loggedOut(f.core, &Core::userLoggedOut);
        f.core->userLogout({});
        QCOMPARE(loggedOut.first().first().toMap().value("success").toBool(), true);
        // After log-out the session store is closed: reads come back empty and set returns 0; the
        // session and temporary folders are gone and the task table no longer holds t.
        QVERIFY(f.core->session()->get("anything").isEmpty());
        QCOMPARE(f.core->session()->set("k", "v"), 0);
        QVERIFY(!QDir(f.ws.filePath("data/sessions")).exists());
        QVERIFY(!QDir(f.ws.filePath("data/temp")).exists());
        QVERIFY(f.core->tasks()->entry("t").isEmpty());

        f.appStore->close();
        f.core->userLogout({});
        QCOMPARE(loggedOut.last().first().toMap().value("success").toBool(), false);
    }

    void workspacePreparation()
    {
        CoreFixture f;
        // One call creates every missing level of a nested path.
        f.core->userPrepareWorkspace({ { "dir", f.ws.filePath("a/b/c") } });
        QVERIFY(QDir(f.ws.filePath("a/b/c")).exists());
    }

    // Registration answers honestly when the store cannot keep the entry.
    void registrationOnClosedStore()
    {
        CoreFixture f;
        f.appStore->close();
        // With the store closed, registration must report failure, and no account is left to log
        // in with.
        QVERIFY(!registerUser(f.core, ctxOf("ana", "pw", "pw")));
        QVERIFY(!login(f.core, "ana", "pw"));
    }
};

QTEST_MAIN(AccountsTest)
#include "tst_accounts.moc"
