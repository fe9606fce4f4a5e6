/*
 * Checks the key text format, RSA key wrapping and content sealing, both against each other and
 * against the openssl command-line tool. initTestCase makes two 2048-bit pairs and writes the
 * first one's components as PEM files in the workspace, and the later tests read those members, so
 * it has to run before them. Key text is base64 of fields, each closed by KeyText::delimiter(),
 * followed by an MD5 digest of those fields. readPublic and readPrivate report a refusal through
 * ok, logTitle and logText. The openssl runs use OAEP with SHA-1 and AES-128-CBC, so passing runs
 * show wrapped keys and sealed content can be exchanged with that tool.
 */
#include "ContentCipher.h"
#include "KeyText.h"
#include "KeyWrap.h"
#include "ProcessRun.h"
#include "TestWorkspace.h"

#include <QCryptographicHash>
#include <QtTest>

using KeyText::Components;

namespace {

// Turns raw key bytes into the base64 text that readPublic and readPrivate take; Latin-1 is enough
// because base64 is plain ASCII.
QString textOf(const QByteArray& body)
{
    return QString::fromLatin1(body.toBase64());
}

// Appends the 16-byte MD5 digest of body, the trailer that key text is checked against. The rows
// below make digest failures by leaving it off, cutting it short or changing the body after it was
// computed.
QByteArray withDigest(const QByteArray& body)
{
    return body + QCryptographicHash::hash(body, QCryptographicHash::Md5);
}

} // namespace

class TestPackageKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsMadeKeys();
    void refusesDamagedKeyText_data();
    void refusesDamagedKeyText();
    void privateRefusalLogsNoKeyMaterial();
    void wrapsAndUnwraps();
    void smallModulusFailsToWrap();
    void opensslUnwrapsOurWrappedKey();
    void weUnwrapOpensslWrappedKey();
    void contentDecryptsWithOpenssl_data();
    void contentDecryptsWithOpenssl();
    void contentIvIsFresh();

private:
    // Pair behind every wrap, unwrap and PEM file; m_other only supplies a second private key that
    // must fail to unwrap.
    KeyWrap::KeyPair m_pair;
    KeyWrap::KeyPair m_other;
    TestWorkspace m_ws;
    // Paths of PEM files built from m_pair's private components, handed to openssl as -inkey.
    QString m_publicPem;
    QString m_privatePem;
};

void TestPackageKeys::initTestCase()
{
    m_pair = KeyWrap::generatePair(2048);
    m_other = KeyWrap::generatePair(2048);
    // Checks one side of each pair only; on failure it prints m_pair's error.
    QVERIFY2(!m_pair.publicText.isEmpty() && !m_other.privateText.isEmpty(), qPrintable(m_pair.error));
    // The private components carry n and e as well, so both PEM files come from this one read.
    const Components k = KeyText::readPrivate(m_pair.privateText).components;
    m_publicPem = m_ws.writeFile(QStringLiteral("public.pem"), KeyWrap::publicPem(k));
    m_privatePem = m_ws.writeFile(QStringLiteral("private.pem"), KeyWrap::privatePem(k));
    QVERIFY(!m_publicPem.isEmpty() && !m_privatePem.isEmpty());
}

void TestPackageKeys::readsMadeKeys()
{
    const KeyText::Result pub = KeyText::readPublic(m_pair.publicText);
    const KeyText::Result priv = KeyText::readPrivate(m_pair.privateText);
    QVERIFY(pub.ok);
    QVERIFY(priv.ok);
    // A 2048-bit modulus is 2048 / 8 = 256 bytes.
    QCOMPARE(pub.components.n.size(), 256);
    QCOMPARE(pub.components.n, priv.components.n);
    QCOMPARE(pub.components.e, priv.components.e);
    // Public text carries no private exponent, so d stays empty.
    QVERIFY(pub.components.d.isEmpty());
    QVERIFY(!priv.components.p.isEmpty() && !priv.components.q.isEmpty() && !priv.components.d.isEmpty());
}

void TestPackageKeys::refusesDamagedKeyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asPrivate");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("cause");

    const QByteArray D = KeyText::delimiter();
    // n and e are only 3 bytes each; the "public key" row shows the reader accepts them, so it
    // checks the layout and not the key size.
    const QByteArray n("\x00\xC3\x11", 3);
    const QByteArray e("\x01\x00\x01", 3);
    // good is "info", n and e, each closed by a delimiter, then the digest of all that.
    const QByteArray good = withDigest(QByteArray("info") + D + n + D + e + D);

    QTest::newRow("public key") << textOf(good) << false << true << QString();
    // The info field before the first delimiter may be empty.
    QTest::newRow("body starting with the delimiter")
        << textOf(withDigest(D + n + D + e + D)) << false << true << QString();
    // Neither this row nor the next has a digest or a delimiter, and both fail at the first
    // delimiter, so delimiters are checked before the digest.
    QTest::newRow("nine bytes") << textOf(QByteArray(9, '#')) << false << false
                                << QStringLiteral("Tidak ada Delim Pertama");
    QTest::newRow("no delimiter") << textOf(QByteArray(64, 'x')) << false << false
                                  << QStringLiteral("Tidak ada Delim Pertama");
    // Each missing delimiter has its own message: one delimiter fails at the second, two fail at
    // the third.
    QTest::newRow("one delimiter") << textOf(withDigest(QByteArray("i") + D + n)) << false << false
                                   << QStringLiteral("Tidak ada Delim Kedua");
    QTest::newRow("two delimiters") << textOf(withDigest(QByteArray("i") + D + n + D + e)) << false << false
                                    << QStringLiteral("Tidak ada Delim Ketiga");
    // Dropping the final byte leaves a 15-byte digest, which fails on its size rather than its
    // value.
    QTest::newRow("short digest") << textOf(good.left(good.size() - 1)) << false << false
                                  << QStringLiteral("Ukuran hash tidak sesuai");
    // Byte 1 lies inside "info", so the layout stays whole and only the recomputed digest differs
    // from the stored one.
    QByteArray flipped = good;
    flipped[1] = 'X';
    QTest::newRow("digest mismatch") << textOf(flipped) << false << false << QStringLiteral("Hash tidak sama: ");
    // Private text needs a fourth delimiter that public text does not have.
    QTest::newRow("public key where a private one is wanted")
        << textOf(good) << true << false << QStringLiteral("Tidak ada Delim Keempat");
    QTest::newRow("empty") << QString() << false << false << QStringLiteral("Tidak ada Delim Pertama");
}

void TestPackageKeys::refusesDamagedKeyText()
{
    QFETCH(QString, text);
    QFETCH(bool, asPrivate);
    QFETCH(bool, accepted);
    QFETCH(QString, cause);
    // The reader is picked per row, so one body can be tried as both kinds.
    const KeyText::Result h = asPrivate ? KeyText::readPrivate(text) : KeyText::readPublic(text);
    QCOMPARE(h.ok, accepted);
    if (!accepted) {
        // The log title names the reader that refused, and a refused read gives back no modulus.
        QCOMPARE(
            h.logTitle, asPrivate ? QStringLiteral("extractPrivateKeyParam") : QStringLiteral("extractPublikKeyParam"));
        // Matches only the prefix because the digest mismatch message goes on past it.
        QVERIFY2(h.logText.startsWith(cause), qPrintable(h.logText));
        QVERIFY(h.components.n.isEmpty());
    }
}

void TestPackageKeys::privateRefusalLogsNoKeyMaterial()
{
    QByteArray body = QByteArray::fromBase64(m_pair.privateText.toLatin1());
    // Flipping the low bit of the last byte damages the digest trailer of a real private key.
    body[body.size() - 1] = static_cast<char>(body.at(body.size() - 1) ^ 1);
    const KeyText::Result h = KeyText::readPrivate(textOf(body));
    QVERIFY(!h.ok);
    // Exact match: the public refusal goes on after "Hash tidak sama: ", but the private one stops
    // at the message, so nothing from the key body is printed.
    QCOMPARE(h.logText, QStringLiteral("Hash tidak sama"));
}

void TestPackageKeys::wrapsAndUnwraps()
{
    const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const auto wrapped = KeyWrap::wrap(KeyText::readPublic(m_pair.publicText).components, key);
    QVERIFY2(wrapped.ok, qPrintable(wrapped.error));
    // wrapped is base64 of the 256-byte RSA block: 256 bytes round up to 86 groups of 3, and 86 ×
    // 4 = 344 characters. encrypted holds the raw block.
    QCOMPARE(wrapped.wrapped.size(), 344);
    QCOMPARE(wrapped.encrypted.size(), 256);
    const auto back = KeyWrap::unwrap(KeyText::readPrivate(m_pair.privateText).components, wrapped.wrapped);
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.key, key);
    // Unwrapping with the other pair's private key must fail, with an empty key and a message.
    const auto wrong = KeyWrap::unwrap(KeyText::readPrivate(m_other.privateText).components, wrapped.wrapped);
    QVERIFY(!wrong.ok);
    QVERIFY(wrong.key.isEmpty());
    QVERIFY(!wrong.error.isEmpty());
}

void TestPackageKeys::smallModulusFailsToWrap()
{
    // A 256-bit modulus passes the key text check but has no room for OAEP padding.
    const Components tiny { QByteArray(32, '\xC5'), QByteArray("\x01\x00\x01", 3), {}, {}, {} };
    // writePublic produces text that readPublic accepts, so the failure below can only come from
    // wrap.
    const QString text = KeyText::writePublic(tiny);
    QVERIFY(KeyText::readPublic(text).ok);
    // With the SHA-1 OAEP used in the openssl runs, padding takes 2 × 20 + 2 = 42 bytes, so a
    // 16-byte key needs 58 bytes of modulus, more than the 32 here.
    const auto wrapped = KeyWrap::wrap(KeyText::readPublic(text).components, QByteArray(16, 'k'));
    QVERIFY(!wrapped.ok);
    QVERIFY(wrapped.wrapped.isEmpty());
    QVERIFY(!wrapped.error.isEmpty());
}

void TestPackageKeys::opensslUnwrapsOurWrappedKey()
{
    const QByteArray key = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    const auto wrapped = KeyWrap::wrap(KeyText::readPublic(m_pair.publicText).components, key);
    QVERIFY(wrapped.ok);
    // openssl reads the raw RSA block, so the file gets encrypted rather than the base64 wrapped
    // text.
    const QString in = m_ws.writeFile(QStringLiteral("wrapped.bin"), wrapped.encrypted);
    // The run names the padding mode, the OAEP digest and the MGF1 digest, so a match shows wrap
    // uses exactly these.
    const ProcessRun r = runProcess(QStringLiteral("openssl"),
        { QStringLiteral("pkeyutl"), QStringLiteral("-decrypt"), QStringLiteral("-inkey"), m_privatePem,
            QStringLiteral("-in"), in, QStringLiteral("-pkeyopt"), QStringLiteral("rsa_padding_mode:oaep"),
            QStringLiteral("-pkeyopt"), QStringLiteral("rsa_oaep_md:sha1"), QStringLiteral("-pkeyopt"),
            QStringLiteral("rsa_mgf1_md:sha1") });
    QVERIFY2(r.ok, r.err.constData());
    QCOMPARE(r.out, key);
}

void TestPackageKeys::weUnwrapOpensslWrappedKey()
{
    const QByteArray key = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");
    const QString in = m_ws.writeFile(QStringLiteral("key.bin"), key);
    const ProcessRun r = runProcess(QStringLiteral("openssl"),
        { QStringLiteral("pkeyutl"), QStringLiteral("-encrypt"), QStringLiteral("-pubin"), QStringLiteral("-inkey"),
            m_publicPem, QStringLiteral("-in"), in, QStringLiteral("-pkeyopt"), QStringLiteral("rsa_padding_mode:oaep"),
            QStringLiteral("-pkeyopt"), QStringLiteral("rsa_oaep_md:sha1") });
    QVERIFY2(r.ok, r.err.constData());
    // openssl writes the raw 256-byte block, and unwrap takes it only as base64 text.
    QCOMPARE(r.out.size(), 256);
    const auto back
        = KeyWrap::unwrap(KeyText::readPrivate(m_pair.privateText).components, QString::fromLatin1(r.out.toBase64()));
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.key, key);
}

void TestPackageKeys::contentDecryptsWithOpenssl_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("cipherHexLength");
    // Expected ciphertext length in hex. Padding of empty content fills one 16-byte block, 32 hex
    // characters, and 16 bytes of content get a whole extra block, 64. The value -1 skips the
    // check.
    QTest::newRow("empty: one padding block") << QString() << 32;
    QTest::newRow("16 bytes: a whole padding block more") << QStringLiteral("0123456789abcdef") << 64;
    // Multibyte characters show that the content is sealed as its UTF-8 bytes.
    QTest::newRow("text outside ASCII") << QStringLiteral("Tanda terima — Rp 1.000.000,- «harga»") << -1;
}

void TestPackageKeys::contentDecryptsWithOpenssl()
{
    QFETCH(QString, content);
    QFETCH(int, cipherHexLength);
    const QString phrase = QStringLiteral("KELORIBANTUSEP");
    const QVariantMap sealed = ContentCipher::seal(content, phrase);
    // Both map values are base64 of hex text, not of the raw bytes.
    const QByteArray keyHex = QByteArray::fromBase64(sealed.value(QStringLiteral("key")).toByteArray());
    const QByteArray joined = QByteArray::fromBase64(sealed.value(QStringLiteral("content")).toByteArray());
    // The key is the upper-case hex MD5 of the UTF-8 phrase: 16 bytes, or 32 hex characters, the
    // size AES-128 needs.
    QCOMPARE(keyHex, QCryptographicHash::hash(phrase.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
    QCOMPARE(joined, joined.toUpper());
    // The first 32 hex characters are the 16-byte IV, so the length of the rest is the
    // ciphertext's.
    if (cipherHexLength > 0)
        QCOMPARE(joined.size() - 32, cipherHexLength);
    const QString in = m_ws.writeFile(QStringLiteral("content.bin"), QByteArray::fromHex(joined.mid(32)));
    // -K and -iv take the hex text as it is. Decryption strips the padding that the length rows
    // count.
    const ProcessRun r = runProcess(QStringLiteral("openssl"),
        { QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-K"),
            QString::fromLatin1(keyHex), QStringLiteral("-iv"), QString::fromLatin1(joined.left(32)),
            QStringLiteral("-in"), in });
    QVERIFY2(r.ok, r.err.constData());
    // Decoding the output as UTF-8 must give back exactly the sealed QString.
    QCOMPARE(QString::fromUtf8(r.out), content);
}

void TestPackageKeys::contentIvIsFresh()
{
    const QVariantMap a = ContentCipher::seal(QStringLiteral("sama"), QStringLiteral("p"));
    const QVariantMap b = ContentCipher::seal(QStringLiteral("sama"), QStringLiteral("p"));
    // The same phrase gives the same key, yet the content must differ. With equal text and key,
    // that can only come from a new IV on each call.
    QCOMPARE(a.value(QStringLiteral("key")), b.value(QStringLiteral("key")));
    QVERIFY(a.value(QStringLiteral("content")) != b.value(QStringLiteral("content")));
}

QTEST_GUILESS_MAIN(TestPackageKeys)
#include "test_package_keys.moc"
