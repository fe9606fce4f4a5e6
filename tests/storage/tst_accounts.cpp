/*
 * Tests PasswordHash and UserAccounts. Hashes are self-describing strings that carry the
 * algorithm, iteration count and salt, and verify() tells a hashed match from a clear-text one.
 * UserAccounts stores each user under "<name>:password" in a StorageCipher. initTestCase lowers
 * the default iteration count to 1000 before any slot runs, so the many hash computations stay
 * quick. LogCapture checks that neither passwords nor stored hashes appear in any log line.
 */
#include "LogCapture.h"
#include "PasswordHash.h"
#include "StorageCipher.h"
#include "TestWorkspace.h"
#include "UserAccounts.h"

#include <QtTest>

class AccountsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PasswordHash::setIterations(1000); }

    void hashCarriesItsParameters()
    {
        // Iterations 1234 and a 16-byte salt produce the prefix "$pbkdf2-sha256$1234$", which
        // verification later reads back.
        const QByteArray hash = PasswordHash::make("secret", 1234, QByteArray(16, 'x'));
        QVERIFY(hash.startsWith("$pbkdf2-sha256$1234$"));
        QVERIFY(PasswordHash::isHash(hash));
        // A hash made with other parameters still verifies: they come from the value.
        QCOMPARE(PasswordHash::verify(hash, "secret"), PasswordHash::Match::Hashed);
        QCOMPARE(PasswordHash::verify(hash, "Secret"), PasswordHash::Match::No);
        // Fresh salts: the same password never gives the same value.
        const QByteArray a = PasswordHash::make("secret");
        const QByteArray b = PasswordHash::make("secret");
        QVERIFY(a != b);
        QVERIFY(!a.contains("secret"));
        // Without explicit parameters, the count set in initTestCase is used.
        QVERIFY(a.startsWith("$pbkdf2-sha256$1000$"));
    }

    void verify_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<int>("match");
        const QByteArray hash = PasswordHash::make("pw", 10, "saltsaltsaltsalt");
        QTest::newRow("hash, right") << hash << QByteArray("pw") << int(PasswordHash::Match::Hashed);
        QTest::newRow("hash, wrong") << hash << QByteArray("px") << int(PasswordHash::Match::No);
        QTest::newRow("hash, empty") << hash << QByteArray() << int(PasswordHash::Match::No);
        // Passing the stored hash itself as the password must fail, so holding the stored value is
        // not enough to log in.
        QTest::newRow("hash as password") << hash << hash << int(PasswordHash::Match::No);
        // A stored value that is not a hash is compared as clear text and must match exactly, so
        // "pw2" is refused.
        QTest::newRow("clear, right") << QByteArray("pw") << QByteArray("pw") << int(PasswordHash::Match::ClearText);
        QTest::newRow("clear, longer") << QByteArray("pw") << QByteArray("pw2") << int(PasswordHash::Match::No);
        QTest::newRow("nothing stored") << QByteArray() << QByteArray() << int(PasswordHash::Match::No);
        // A value that starts like a hash but has unparsable fields is treated as clear text, not
        // as a failed hash.
        QTest::newRow("broken hash is clear text")
            << QByteArray("$pbkdf2-sha256$x$y$z") << QByteArray("$pbkdf2-sha256$x$y$z")
            << int(PasswordHash::Match::ClearText);
        // Changing one character near the end of the hash makes even the right password fail.
        QTest::newRow("tampered hash") << QByteArray(hash).replace(hash.size() - 3, 1, "A") << QByteArray("pw")
                                       << int(PasswordHash::Match::No);
    }
    void verify()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, given);
        QFETCH(int, match);
        QCOMPARE(int(PasswordHash::verify(stored, given)), match);
    }

    void registerAndCheck()
    {
        TestWorkspace ws;
        StorageCipher store;
        QVERIFY(store.open(ws.path().toUtf8() + "::app", "pass"));
        UserAccounts accounts(&store);
        LogCapture log;

        // A mismatched confirmation, an empty name or an empty password is refused before anything
        // is written, as the empty key list afterwards shows.
        QCOMPARE(accounts.registerUser("ana", "pw1", "pw2"), UserAccounts::Registration::Invalid);
        QCOMPARE(accounts.registerUser("", "pw1", "pw1"), UserAccounts::Registration::Invalid);
        QCOMPARE(accounts.registerUser("ana", "", ""), UserAccounts::Registration::Invalid);
        QVERIFY(store.keys().isEmpty());

        QCOMPARE(accounts.registerUser("ana", "pw1", "pw1"), UserAccounts::Registration::Registered);
        const QByteArray stored = StorageInterface::valuePart(store.get("ana:password"));
        QVERIFY(PasswordHash::isHash(stored));
        // A second registration of the same name leaves the original hash untouched.
        QCOMPARE(accounts.registerUser("ana", "other", "other"), UserAccounts::Registration::Exists);
        QCOMPARE(StorageInterface::valuePart(store.get("ana:password")), stored);

        QVERIFY(accounts.checkPassword("ana", "pw1"));
        QVERIFY(!accounts.checkPassword("ana", "pw2"));
        QVERIFY(!accounts.checkPassword("ana", ""));
        QVERIFY(!accounts.checkPassword("bob", ""));
        QVERIFY(!accounts.checkPassword("bob", "pw1"));
        QCOMPARE(StorageInterface::valuePart(store.get("ana:password")), stored);

        // An entry of an older installation logs in once and is replaced by a hash.
        QCOMPARE(store.set("old:password", "legacy-pw"), 1);
        // A wrong password leaves the clear-text entry as it was; only a successful login rewrites
        // it as a hash.
        QVERIFY(!accounts.checkPassword("old", "legacy-px"));
        QCOMPARE(StorageInterface::valuePart(store.get("old:password")), QByteArray("legacy-pw"));
        QVERIFY(accounts.checkPassword("old", "legacy-pw"));
        const QByteArray upgraded = StorageInterface::valuePart(store.get("old:password"));
        QVERIFY(PasswordHash::isHash(upgraded));
        QVERIFY(accounts.checkPassword("old", "legacy-pw"));
        // After the upgrade, the hash text itself no longer works as a password.
        QVERIFY(!accounts.checkPassword("old", upgraded));

        // Every captured log line is searched for both passwords and for the stored hash.
        for (const QString& line : log.all()) {
            QVERIFY2(
                !line.contains("pw1") && !line.contains("legacy-pw") && !line.contains(QString::fromLatin1(stored)),
                qPrintable(line));
        }
    }

    void registrationReportsStoreFailure()
    {
        // A StorageCipher that was never opened makes registration report StoreFailed and every
        // password check fail.
        StorageCipher closed;
        UserAccounts accounts(&closed);
        QCOMPARE(accounts.registerUser("ana", "pw", "pw"), UserAccounts::Registration::StoreFailed);
        QVERIFY(!accounts.checkPassword("ana", "pw"));
    }
};

QTEST_GUILESS_MAIN(AccountsTest)
#include "tst_accounts.moc"
