/*
 * Tests StorageCipher, the encrypted key-value store, and StoreRekey against real files in a fresh
 * TestWorkspace that init() makes and cleanup() deletes for each slot. Store names take the form
 * "folder::name", and the file is the MD5 hex of the name plus ".qlt" inside that folder.
 * PlainSqlite reads and writes the same files through the library's C interface, checking that the
 * files match in both directions. get() returns the value, the separator "%#%" and a text-format
 * date. Failures are checked through return codes, isOpen() and LogCapture texts.
 */
#include "LogCapture.h"
#include "PlainSqlite.h"
#include "StorageCipher.h"
#include "StoreRekey.h"
#include "TestWorkspace.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace {

const QByteArray kPass = QByteArrayLiteral("storepass123");

// Gives the file name a store name maps to, so tests can find files without asking StorageCipher.
QString md5Name(const QByteArray& name)
{
    return QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Md5).toHex()) + ".qlt";
}

} // namespace

class StorageTest : public QObject {
    Q_OBJECT

private:
    TestWorkspace* m_ws = nullptr;
    // Builds "workspace::name", which directs the store into the per-test folder.
    QByteArray storeName(const QByteArray& name) const { return m_ws->path().toUtf8() + "::" + name; }

private slots:
    // A new workspace per slot keeps the store files of one test out of the next.
    void init() { m_ws = new TestWorkspace; }
    void cleanup()
    {
        delete m_ws;
        m_ws = nullptr;
    }

    void fileNames()
    {
        // Only the part after "::" is hashed; the folder part picks the directory.
        QCOMPARE(StorageCipher::filePathForName(storeName("a:b")), m_ws->filePath(md5Name("a:b")));
        // The plain form is found by the resource rule; nothing exists, so it stays relative.
        QCOMPARE(StorageCipher::filePathForName("quelto"), md5Name("quelto"));

        StorageCipher one, two;
        QVERIFY(one.open(storeName("k1"), kPass));
        QVERIFY(two.open(storeName("k2"), kPass));
        QVERIFY(QFile::exists(m_ws->filePath(md5Name("k1"))));
        QVERIFY(QFile::exists(m_ws->filePath(md5Name("k2"))));
        // A folder that does not exist is not created.
        StorageCipher missing;
        LogCapture log;
        // The named folder does not exist, so opening fails and the "Open error" log line is
        // required.
        QVERIFY(!missing.open(m_ws->path().toUtf8() + "/nope::k", kPass));
        QVERIFY(log.contains("Open error"));
    }

    // A file written here is a standard "chacha20" store: the library's plain interface
    // reads it with the same pass phrase and refuses any other; the way back works too.
    void plainInterfaceReadsOurFile()
    {
        QString path;
        {
            StorageCipher store;
            path = store.openQltFile(storeName("interop"), kPass);
            QVERIFY(!path.isEmpty());
            // The value has an embedded NUL and length 7, so it checks that values are stored as
            // blobs and not cut at the NUL.
            QCOMPARE(store.set("alpha", QByteArray("one\0two", 7)), 1);
            QCOMPARE(store.set("beta", "{\"x\":1}"), 1);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An encrypted file must not begin with the plain SQLite header.
        QVERIFY(!file.read(16).startsWith("SQLite format 3"));
        file.close();

        bool ok = false;
        PlainSqlite plain(path, kPass);
        const auto rows = plain.rows(&ok);
        QVERIFY(ok);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).first, QByteArray("alpha"));
        QCOMPARE(rows.at(0).second, QByteArray("one\0two", 7));
        QCOMPARE(rows.at(1).second, QByteArray("{\"x\":1}"));

        // A pass phrase that differs in one character must fail to read.
        PlainSqlite wrong(path, "storepass124");
        wrong.rows(&ok);
        QVERIFY(!ok);
    }

    void ourStoreReadsPlainInterfaceFile()
    {
        const QString path = m_ws->filePath(md5Name("written-elsewhere"));
        {
            // Passing false skips the explicit cipher settings, so the file uses the library's
            // default scheme, and StorageCipher must still open it.
            PlainSqlite plain(path, kPass, false);
            QVERIFY(plain.exec("CREATE TABLE data (key VARCHAR(128) PRIMARY KEY, value BLOB, date TEXT)"));
            QVERIFY(plain.insert("k", "v", "Mon Jan 4 10:00:00 2021"));
        }
        StorageCipher store;
        QVERIFY(store.open(storeName("written-elsewhere"), kPass));
        // get() returns the value and the date joined by "%#%".
        QCOMPARE(store.get("k"), QByteArray("v%#%Mon Jan 4 10:00:00 2021"));
        store.close();

        LogCapture log;
        // A wrong pass phrase logs "Key Error" and leaves the store closed, and a later open with
        // the right one still works.
        QVERIFY(!store.open(storeName("written-elsewhere"), "wrong"));
        QVERIFY(log.contains("Key Error"));
        QVERIFY(!store.isOpen());
        QVERIFY(store.open(storeName("written-elsewhere"), kPass));
        QVERIFY(store.exist("k"));
    }

    void emptyPassPhraseIsRefused()
    {
        StorageCipher store;
        QVERIFY(!store.open(storeName("nopass"), QByteArray()));
    }

    // A refused re-keying leaves the file byte for byte and no copy beside it; an accepted
    // one keeps the rows and the old pass phrase no longer opens the file.
    void rekeyReplacesPassPhrase_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("oldPass");
        QTest::addColumn<QByteArray>("newPass");
        QTest::addColumn<bool>("done");
        QTest::newRow("right old pass phrase") << "s.qlt" << QByteArray("old-pass") << QByteArray("new-pass") << true;
        QTest::newRow("wrong old pass phrase") << "s.qlt" << QByteArray("old-pasx") << QByteArray("new-pass") << false;
        QTest::newRow("empty new pass phrase") << "s.qlt" << QByteArray("old-pass") << QByteArray() << false;
        QTest::newRow("no such file") << "none.qlt" << QByteArray("old-pass") << QByteArray("new-pass") << false;
        QTest::newRow("not a store") << "junk.qlt" << QByteArray("old-pass") << QByteArray("new-pass") << false;
    }
    void rekeyReplacesPassPhrase()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, oldPass);
        QFETCH(QByteArray, newPass);
        QFETCH(bool, done);
        // The real store is always s.qlt. The file row picks what replacePassPhrase is given,
        // which may be missing or not a store.
        const QString path = m_ws->filePath("s.qlt");
        {
            PlainSqlite plain(path, "old-pass");
            QVERIFY(plain.exec("CREATE TABLE data (key VARCHAR(128) PRIMARY KEY, value BLOB, date TEXT)"));
            QVERIFY(plain.insert("offer", "100", "d"));
        }
        // junk.qlt holds 4096 'z' bytes and is not a database, for the "not a store" row.
        m_ws->writeFile("junk.qlt", QByteArray(4096, 'z'));
        const QByteArray before = m_ws->readFile("s.qlt");
        // The file list is taken first, so the test can check that no extra file is left beside
        // the store.
        const QStringList files = QDir(m_ws->path()).entryList(QDir::Files);

        QCOMPARE(StoreRekey::replacePassPhrase(m_ws->filePath(file), oldPass, newPass), done);
        QCOMPARE(QDir(m_ws->path()).entryList(QDir::Files), files);
        bool ok = false;
        if (!done) {
            QCOMPARE(m_ws->readFile("s.qlt"), before);
            QCOMPARE(m_ws->readFile("junk.qlt"), QByteArray(4096, 'z'));
            return;
        }
        // After success, the old pass phrase no longer reads the rows, and the new one returns the
        // single row unchanged.
        PlainSqlite(path, "old-pass").rows(&ok);
        QVERIFY(!ok);
        const auto rows = PlainSqlite(path, newPass).rows(&ok);
        QVERIFY(ok);
        QCOMPARE(rows, (QList<QPair<QByteArray, QByteArray>> { { "offer", "100" } }));
    }

    void valuesAndDates()
    {
        StorageCipher store;
        QVERIFY(store.open(storeName("values"), kPass));
        QCOMPARE(store.set("k", "first"), 1);
        // Setting an existing key replaces its value and still returns 1.
        QCOMPARE(store.set("k", "second"), 1);
        const QByteArray stored = store.get("k");
        QVERIFY(stored.startsWith("second%#%"));
        // mid(9) skips "second" (6 characters) plus "%#%" (3 characters), leaving the date text,
        // which must be within 5 seconds of now.
        const QDateTime date = QDateTime::fromString(QString::fromUtf8(stored.mid(9)), Qt::TextDate);
        QVERIFY(date.isValid());
        QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTime())) < 5);
        QCOMPARE(store.keys(), QStringList { "k" });

        QVERIFY(store.get("missing").isEmpty());
        QVERIFY(!store.exist("missing"));
        // An empty value is still a stored row: exist() is true and get() starts directly with the
        // separator.
        QCOMPARE(store.set("empty", QByteArray()), 1);
        QVERIFY(store.exist("empty"));
        QVERIFY(store.get("empty").startsWith("%#%"));

        QVariantMap val = store.getVal("k");
        QCOMPARE(val.value("success").toBool(), true);
        QCOMPARE(val.value("value").toByteArray(), QByteArray("second"));
        QCOMPARE(store.getVal("missing").value("value").toByteArray(), QByteArray());

        QCOMPARE(store.del("k"), 1);
        // Deleting a key that is already gone also returns 1, so the result does not tell whether
        // a row was removed.
        QCOMPARE(store.del("k"), 1);
        QVERIFY(!store.exist("k"));
    }

    void patterns()
    {
        StorageCipher store;
        QVERIFY(store.open(storeName("patterns"), kPass));
        store.set("xabcx", "1");
        store.set("ABC", "\"text\"");
        store.set("abc", "{\"a\":[1,2]}");
        store.set("bad", "not json");
        // keys() matches the pattern as a substring and, as the result shows, finds "abc" and
        // "xabcx" but not "ABC".
        QStringList found = store.keys("abc");
        found.sort();
        QCOMPARE(found, (QStringList { "abc", "xabcx" }));

        // LIKE without wildcards is a whole-key match that ignores ASCII case.
        QCOMPARE(store.gets("abc"), QByteArray("{ \"ABC\" : \"text\", \"abc\" : { \"a\" : [ 1, 2 ] } }"));
        // With % wildcards, gets() matches all three keys regardless of case.
        const QVariantMap all = QJsonDocument::fromJson(store.gets("%abc%")).toVariant().toMap();
        QCOMPARE(all.keys(), (QStringList { "ABC", "abc", "xabcx" }));
        QCOMPARE(all.value("ABC").toString(), QString("text"));
        // No match gives the empty object "{ }".
        QCOMPARE(store.gets("none"), QByteArray("{ }"));

        LogCapture log;
        // A value that is not JSON becomes an empty string and logs "Something went wrong:".
        QCOMPARE(store.gets("bad"), QByteArray("{ \"bad\" : \"\" }"));
        QVERIFY(log.contains("Something went wrong:"));
    }

    // After a failed operation the store is closed and every later operation fails
    // without touching the released connection, until it is opened again.
    void closedAfterFailure()
    {
        StorageCipher store;
        QVERIFY(store.open(storeName("failure"), kPass));
        // After clear() succeeds, the next set() must fail with a database error and leave the
        // store closed.
        QCOMPARE(store.clear(), 1);
        LogCapture log;
        QCOMPARE(store.set("k", "v"), 0);
        QVERIFY(log.contains("db error: "));
        QVERIFY(!store.isOpen());
        QCOMPARE(store.set("k", "v"), 0);
        QCOMPARE(store.del("k"), 0);
        QVERIFY(store.get("k").isEmpty());
        QVERIFY(store.keys().isEmpty());
        QCOMPARE(store.clear(), 0);
        QVERIFY(store.gets("k").isEmpty());
        const QVariantMap val = store.getVal("k");
        QCOMPARE(val.value("success").toBool(), false);
        // getVal() on a closed store reports success false together with a non-empty error
        // message.
        QVERIFY(!val.value("errorMessage").toString().isEmpty());

        // Reopening the same file works, and set() succeeds again.
        QVERIFY(store.open(storeName("failure"), kPass));
        QCOMPARE(store.set("k", "v"), 1);
    }

    // A write whose statement fails while running is reported as failed.
    void failedWritesReportZero()
    {
        StorageCipher store;
        const QString path = store.openQltFile(storeName("refusing"), kPass);
        QVERIFY(!path.isEmpty());
        QCOMPARE(store.set("kept", "v"), 1);
        {
            // Triggers added through a second connection abort every insert and delete while
            // StorageCipher still holds its own connection.
            PlainSqlite plain(path, kPass);
            QVERIFY(
                plain.exec("CREATE TRIGGER no_insert BEFORE INSERT ON data BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            QVERIFY(
                plain.exec("CREATE TRIGGER no_delete BEFORE DELETE ON data BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        // Both writes fail while their statements run, return 0, and leave the rows as they were.
        QCOMPARE(store.set("new", "v"), 0);
        QCOMPARE(store.del("kept"), 0);
        QVERIFY(store.exist("kept"));
        QVERIFY(!store.exist("new"));
    }

    void checkFileQlt()
    {
        StorageCipher store;
        const QString path = m_ws->filePath("check.qlt");
        // checkFileQlt succeeds for a new path in an existing folder and fails when the folder is
        // missing.
        QVERIFY(store.checkFileQlt(path.toUtf8().constData()));
        QVERIFY(!store.checkFileQlt(m_ws->filePath("missing/dir/x.qlt").toUtf8().constData()));
    }
};

QTEST_GUILESS_MAIN(StorageTest)
#include "tst_storage.moc"
