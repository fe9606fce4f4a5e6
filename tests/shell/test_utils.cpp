/*
 * Exercises the Utils and ShellUtils helpers against real files. Each test that touches the disk
 * makes a TestWorkspace, writes its inputs there and lets the workspace clean up when the function
 * returns. The tests cover resource lookup beside the program, MD5 file checksums, file-signature
 * checks, script loading and evaluation in a QWebFrame, and recursive removal that must not follow
 * links. They also cover key building from a context map, random names, Base64, HMAC-SHA1 and
 * path-component checks. QTEST_MAIN provides the full application object that QWebPage uses.
 */
#include "ShellUtils.h"
#include "TestWorkspace.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTextCodec>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

class TestUtils : public QObject {
    Q_OBJECT

private slots:
    void resourcePathPrefersTheFolderBesideTheProgram();
    void resourcePathFallsBackToTheRelativeName();
    void checksum_data();
    void checksum();
    void checksumOfMissingFileIsEmpty();
    void checkFileMagic_data();
    void checkFileMagic();
    void readScript_data();
    void readScript();
    void evaluateScriptFileRunsTheScriptInTheFrame();
    void removeRecursivelyDeletesTheWholeTree();
    void removeRecursivelyLeavesTheTargetsOfLinksAlone_data();
    void removeRecursivelyLeavesTheTargetsOfLinksAlone();
    void keys_data();
    void keys();
    void copyAdditionalKeys();
    void randomStringNeverRepeatsInABurst();
    void toBase64EncodesUtf8();
    void hmacSha1Base64_data();
    void hmacSha1Base64();
    void safePathComponent_data();
    void safePathComponent();
};

void TestUtils::resourcePathPrefersTheFolderBesideTheProgram()
{
    const QString program = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral("quelto-resource-%1").arg(Utils::randomString());
    // A random suffix keeps the folder name unique, so leftovers from earlier runs cannot sway the
    // result. Both candidate folders exist here, one above the program folder and one inside it.
    QVERIFY(QDir().mkpath(program + QStringLiteral("/../") + name));
    QVERIFY(QDir().mkpath(program + QLatin1Char('/') + name));
    const QString found = Utils::resourcePath(name);
    // The folders are removed before the comparison, because a failing QCOMPARE returns from the
    // test and would otherwise leave them behind.
    QDir(program + QStringLiteral("/../") + name).removeRecursively();
    QDir(program + QLatin1Char('/') + name).removeRecursively();
    // When both folders exist, the parent-relative path wins, returned in its unnormalized
    // "program/../name" form.
    QCOMPARE(found, QStringLiteral("%1/../%2").arg(program, name));

    // With only the inner folder present, the lookup falls to "program/name".
    QVERIFY(QDir().mkpath(program + QLatin1Char('/') + name));
    const QString inside = Utils::resourcePath(name);
    QDir(program + QLatin1Char('/') + name).removeRecursively();
    QCOMPARE(inside, QStringLiteral("%1/%2").arg(program, name));
}

void TestUtils::resourcePathFallsBackToTheRelativeName()
{
    // With no candidate folder on disk, the name comes back unchanged and still relative.
    QCOMPARE(Utils::resourcePath(QStringLiteral("no-such-resource/x.json")), QStringLiteral("no-such-resource/x.json"));
}

void TestUtils::checksum_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("abc") << QByteArray("abc");
    QTest::newRow("one block") << QByteArray(500, 'x');
    QTest::newRow("across blocks") << QByteArray(1234, '\x7f');
}

void TestUtils::checksum()
{
    QFETCH(QByteArray, content);
    TestWorkspace ws;
    const QString path = ws.writeFile(QStringLiteral("doc.bin"), content);
    // The expected digest is computed in memory from the same bytes, so a row of any length needs
    // no precomputed value.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    QCOMPARE(Utils::checksum(path), expected);
    // For empty content a fixed hex text is also required, which pins the lowercase hex format
    // independently of the in-memory computation.
    if (content.isEmpty())
        QCOMPARE(Utils::checksum(path), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

void TestUtils::checksumOfMissingFileIsEmpty()
{
    TestWorkspace ws;
    // A missing path gives a null QString rather than a digest.
    QCOMPARE(Utils::checksum(ws.filePath(QStringLiteral("missing"))), QString());
    // A folder cannot be read as a file.
    QCOMPARE(Utils::checksum(ws.path()), QString());
}

void TestUtils::checkFileMagic_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("matches");
    // The expected signature is passed as hex text, and each row writes its head bytes as the
    // whole file.
    const QString dov = QStringLiteral("0203414d44");
    QTest::newRow("expected magic") << QByteArray("\x02\x03"
                                                  "AMD"
                                                  "rest")
                                    << dov << true;
    // A head with this other signature passes even though the expected hex differs.
    QTest::newRow("package magic always accepted") << QByteArray("\x02\x03"
                                                                 "QLT")
                                                   << dov << true;
    QTest::newRow("other file") << QByteArray("%PDF-1.7") << dov << false;
    // Four bytes, one short of the five-byte expected signature, must fail rather than match on a
    // prefix.
    QTest::newRow("four bytes") << QByteArray("\x02\x03"
                                              "QL")
                                << dov << false;
    QTest::newRow("empty") << QByteArray() << dov << false;
}

void TestUtils::checkFileMagic()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, expected);
    QFETCH(bool, matches);
    TestWorkspace ws;
    QCOMPARE(Utils::checkFileMagic(ws.writeFile(QStringLiteral("f"), head), expected), matches);
}

void TestUtils::readScript_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    // A null language is treated like javascript; the python row shows another language yielding
    // an empty string.
    QTest::newRow("plain") << QByteArray("var a = 1;") << QString() << QStringLiteral("var a = 1;");
    QTest::newRow("javascript") << QByteArray("x()") << QStringLiteral("javascript") << QStringLiteral("x()");
    // A first line starting with #! is dropped up to, but not including, its line break, so line
    // numbering and any \r stay intact. A file that is only a shebang reads as empty.
    QTest::newRow("shebang line only") << QByteArray("#!/usr/bin/env node") << QString() << QString();
    QTest::newRow("shebang then code") << QByteArray("#!/bin/js\nrun();") << QString() << QStringLiteral("\nrun();");
    QTest::newRow("shebang then CR") << QByteArray("#!/bin/js\r\nrun();") << QString() << QStringLiteral("\r\nrun();");
    // Bytes are decoded with the codec passed in, here UTF-8.
    QTest::newRow("utf-8 text") << QByteArray("s = '\xc3\xa9';") << QString() << QStringLiteral("s = '\u00e9';");
    QTest::newRow("other language") << QByteArray("print(1)") << QStringLiteral("python") << QString();
}

void TestUtils::readScript()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    TestWorkspace ws;
    const QString path = ws.writeFile(QStringLiteral("s.js"), content);
    QCOMPARE(Utils::readScript(path, language, Utils::utf8Codec()), expected);
    // A missing file reads as empty, and a null codec is accepted on that path.
    QCOMPARE(Utils::readScript(ws.filePath(QStringLiteral("missing.js")), QString(), nullptr), QString());
}

void TestUtils::evaluateScriptFileRunsTheScriptInTheFrame()
{
    TestWorkspace ws;
    // The script sets a marker, so the test can read back a value computed inside the page.
    ws.writeFile(QStringLiteral("js/set.js"), "window.quelto_marker = 40 + 2;");
    ws.writeFile(QStringLiteral("js/shebang.js"), "#!only a shebang");
    QWebPage page;
    QWebFrame* frame = page.mainFrame();
    frame->setHtml(QStringLiteral("<html><body></body></html>"));

    // The relative name uses a backslash and still resolves under the base folder.
    QVERIFY(ShellUtils::evaluateScriptFile(QStringLiteral("js\\set.js"), ws.path(), frame));
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("window.quelto_marker")).toInt(), 42);
    // A script that is empty after shebang removal counts as failure, as do a missing file and an
    // empty name.
    QVERIFY(!ShellUtils::evaluateScriptFile(QStringLiteral("js/shebang.js"), ws.path(), frame));
    QVERIFY(!ShellUtils::evaluateScriptFile(QStringLiteral("js/missing.js"), ws.path(), frame));
    QVERIFY(!ShellUtils::evaluateScriptFile(QString(), ws.path(), frame));
}

void TestUtils::removeRecursivelyDeletesTheWholeTree()
{
    TestWorkspace ws;
    ws.writeFile(QStringLiteral("tree/a.txt"), "a");
    // A hidden file, a nested tree and an empty folder cover entries that a plain listing could
    // miss.
    ws.writeFile(QStringLiteral("tree/.hidden"), "h");
    ws.writeFile(QStringLiteral("tree/sub/deeper/b.txt"), "b");
    ws.makeDir(QStringLiteral("tree/empty"));
    QVERIFY(Utils::removeRecursively(ws.filePath(QStringLiteral("tree"))));
    QVERIFY(!QFileInfo::exists(ws.filePath(QStringLiteral("tree"))));
    // Removing a path that does not exist reports success.
    QVERIFY(Utils::removeRecursively(ws.filePath(QStringLiteral("never-there"))));
}

void TestUtils::removeRecursivelyLeavesTheTargetsOfLinksAlone_data()
{
    QTest::addColumn<QString>("removed");
    QTest::newRow("links inside the folder") << QStringLiteral("tree");
    // A clean-up names a fixed folder of the workspace; that folder may itself be a link.
    QTest::newRow("the folder is a link") << QStringLiteral("tree/link-to-folder");
    // A trailing slash must not make the removal follow the link into its target.
    QTest::newRow("the folder is a link, named with a slash") << QStringLiteral("tree/link-to-folder/");
}

void TestUtils::removeRecursivelyLeavesTheTargetsOfLinksAlone()
{
    QFETCH(QString, removed);
    TestWorkspace ws;
    const QString keep = ws.writeFile(QStringLiteral("outside/keep.txt"), "keep");
    ws.makeDir(QStringLiteral("tree"));
    // Both links point into outside/, which is not under tree/, so anything removed there shows
    // the removal went through a link.
    QVERIFY(QFile::link(ws.filePath(QStringLiteral("outside")), ws.filePath(QStringLiteral("tree/link-to-folder"))));
    QVERIFY(QFile::link(keep, ws.filePath(QStringLiteral("tree/link-to-file"))));
    QVERIFY(Utils::removeRecursively(ws.filePath(removed)));
    // Both exists() and isSymLink() are checked because exists() follows links and reports false
    // for a dangling one, so a leftover link could hide behind it.
    QVERIFY(!QFileInfo(ws.filePath(removed)).exists());
    QVERIFY(!QFileInfo(ws.filePath(removed)).isSymLink());
    // The target file still holding its contents shows the removal deleted the links, not what
    // they point to.
    QCOMPARE(ws.readFile(QStringLiteral("outside/keep.txt")), QByteArray("keep"));
}

void TestUtils::keys_data()
{
    QTest::addColumn<QVariantMap>("ctx");
    QTest::addColumn<QString>("explicitKey");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("sessionKey");
    QTest::addColumn<QString>("envelopeKey");
    const QVariantMap none;
    // objId is an int here and a string in onlyObj, so either type must be turned into the same
    // text.
    const QVariantMap both { { QStringLiteral("owner"), QStringLiteral("u") }, { QStringLiteral("objId"), 7 } };
    const QVariantMap onlyObj { { QStringLiteral("objId"), QStringLiteral("9") } };
    // A missing owner or objId each becomes "default". The envelope key appends the suffix, or
    // "default" when the suffix is empty.
    QTest::newRow("nothing") << none << QString() << QString() << "default:default"
                             << "default:default:default";
    QTest::newRow("owner and objId") << both << QString() << QString() << "u:7"
                                     << "u:7:default";
    QTest::newRow("suffix") << both << QString() << "harga"
                            << "u:7"
                            << "u:7:harga";
    QTest::newRow("missing owner") << onlyObj << QString() << "x"
                                   << "default:9"
                                   << "default:9:x";
    // A non-empty explicit key replaces both results whole, ignoring the context and the suffix.
    QTest::newRow("explicit key") << both << "k1"
                                  << "harga"
                                  << "k1"
                                  << "k1";
}

void TestUtils::keys()
{
    QFETCH(QVariantMap, ctx);
    QFETCH(QString, explicitKey);
    QFETCH(QString, suffix);
    QFETCH(QString, sessionKey);
    QFETCH(QString, envelopeKey);
    QCOMPARE(Utils::sessionKey(ctx, explicitKey), sessionKey);
    QCOMPARE(Utils::envelopeKey(ctx, suffix, explicitKey), envelopeKey);
}

void TestUtils::copyAdditionalKeys()
{
    // additionalKeys lists "a" twice and also a name that src does not contain.
    const QVariantMap src { { QStringLiteral("additionalKeys"),
                                QVariantList { QStringLiteral("a"), QStringLiteral("missing"), QStringLiteral("a") } },
        { QStringLiteral("a"), 1 }, { QStringLiteral("b"), 2 } };
    QVariantMap dst { { QStringLiteral("success"), true } };
    Utils::copyAdditionalKeys(src, dst);
    QCOMPARE(dst.value(QStringLiteral("a")), QVariant(1));
    // A listed key missing from src is still inserted, holding an invalid QVariant.
    QVERIFY(dst.contains(QStringLiteral("missing")));
    QVERIFY(!dst.value(QStringLiteral("missing")).isValid());
    // Keys not listed are not copied, and the existing entries of dst are kept.
    QVERIFY(!dst.contains(QStringLiteral("b")));
    QCOMPARE(dst.value(QStringLiteral("success")), QVariant(true));
}

void TestUtils::randomStringNeverRepeatsInABurst()
{
    // Signature nonces and temporary names are drawn in bursts within one millisecond.
    QSet<QString> seen;
    const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9]{12}$"));
    // The loop makes 2000 draws; each must be 12 alphanumerics, and the final set size shows none
    // repeated.
    for (int i = 0; i < 2000; ++i) {
        const QString text = Utils::randomString();
        QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));
        seen.insert(text);
    }
    QCOMPARE(seen.size(), 2000);
}

void TestUtils::toBase64EncodesUtf8()
{
    // The string is converted to UTF-8 before encoding, so one non-ASCII character gives two bytes
    // and four Base64 characters.
    QCOMPARE(Utils::toBase64(QStringLiteral("\u00e9")), QStringLiteral("w6k="));
    QCOMPARE(Utils::toBase64(QStringLiteral("Quelto")), QStringLiteral("UXVlbHRv"));
}

void TestUtils::hmacSha1Base64_data()
{
    // Test cases 2 and 6 of RFC 2202 (HMAC-SHA-1), the second with a key longer than a block.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("macHex");
    QTest::newRow("short key") << QStringLiteral("what do ya want for nothing?") << QStringLiteral("Jefe")
                               << QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // The key is 80 bytes of 0xaa turned into a QString through Latin-1. The expected MAC only
    // matches if the function maps each character back to the single byte 0xaa.
    QTest::newRow("key longer than a block")
        << QStringLiteral("Test Using Larger Than Block-Size Key - Hash Key First")
        << QString::fromLatin1(QByteArray(80, '\xaa')) << QByteArray("aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

void TestUtils::hmacSha1Base64()
{
    QFETCH(QString, message);
    QFETCH(QString, key);
    QFETCH(QByteArray, macHex);
    // The reference MAC is given in hex and converted to Base64 here for the comparison.
    QCOMPARE(Utils::hmacSha1Base64(message, key), QString::fromLatin1(QByteArray::fromHex(macHex).toBase64()));
}

void TestUtils::safePathComponent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "peserta01" << true;
    // Dots inside a name are allowed, while the names "." and ".." on their own are refused.
    QTest::newRow("with dots inside") << "a..b" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("absolute") << "/etc" << false;
    // An embedded NUL character is refused.
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) << false;
}

void TestUtils::safePathComponent()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(Utils::isSafePathComponent(name), safe);
}

QTEST_MAIN(TestUtils)
#include "test_utils.moc"
