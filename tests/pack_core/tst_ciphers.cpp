// Block ciphers, modes and padding: known answers from an independent rendering, round trips
// over sizes around every boundary, and the error codes callers rely on.
#include "ciphers/AlgoritmaAM4.h"
#include "ciphers/AlgoritmaNone.h"
#include "ciphers/AlgoritmaZoror.h"
#include "ciphers/CipherStatus.h"
#include "ciphers/ModeBlok.h"
#include "ciphers/PabrikAlgoritma.h"
#include "ciphers/Padding.h"
#include "ciphers/TabelAM4.h"
#include "ciphers/TabelZoror.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Seeds the generator with seed + n, so a given length and seed always give the same bytes.
// Different lengths give unrelated bytes, so pattern(17).left(16) is not pattern(16); the padding
// test relies on this when it regenerates pattern(n) to compare.
QByteArray pattern(int n, int seed = 1)
{
    QByteArray b(n, '\0');
    QRandomGenerator rng(quint32(seed + n));
    for (int i = 0; i < n; ++i)
        b[i] = char(rng.bounded(256));
    return b;
}

// The IV is taken by value, so anything siapkan does through the pointer stays in this copy. A
// failing akhirTutup returns the literal bytes FAILED, which then fails the caller's hex
// comparison; the result of siapkan itself is not checked here.
QByteArray encryptAtOnce(int idMode, int idAlg, int pad, const QByteArray& kunci, QByteArray iv, const QByteArray& data)
{
    QScopedPointer<ModeAlgoritmaBC> m(buatMode(idMode, idAlg, pad));
    m->siapkan(kunci, &iv);
    QByteArray hasil;
    if (m->akhirTutup(data, &hasil) != CipherStatus::Success)
        return "FAILED";
    return hasil;
}

} // namespace

// Each private slot is one test case; a slot with the _data suffix supplies the rows that its
// namesake fetches with QFETCH.
class TestCiphers : public QObject {
    Q_OBJECT
private slots:
    void constantTables();
    void knownVectors_data();
    void knownVectors();
    void modularArithmetic();
    void roundTrip_data();
    void roundTrip();
    void everyAlgorithmRoundTrip_data();
    void everyAlgorithmRoundTrip();
    void padding_data();
    void padding();
    void modeCodesAndFactory();
    void keyAndSubkeysAM4();
    void zororVariants();
    void cancelKeepsChain();
    void manyBlocksEqualOne();
};

void TestCiphers::constantTables()
{
    // S1, S2 and T are permutations; S1 and S2 differ and are not each other's inverse.
    auto permutasi = [](const quint8* t) {
        QVector<bool> ada(256);
        for (int i = 0; i < 256; ++i)
            ada[t[i]] = true;
        return !ada.contains(false);
    };
    QVERIFY(permutasi(kTabelAM4S1));
    QVERIFY(permutasi(kTabelAM4S2));
    QVERIFY(permutasi(kTabelZororT));
    bool beda = false, bukanInvers = false;
    for (int i = 0; i < 256; ++i) {
        beda |= kTabelAM4S1[i] != kTabelAM4S2[i];
        // If S1[S2[i]] equaled i for every i, S1 would undo S2. A single mismatch is enough to set
        // the flag.
        bukanInvers |= kTabelAM4S1[kTabelAM4S2[i]] != i;
    }
    QVERIFY(beda);
    QVERIFY(bukanInvers);
}

void TestCiphers::knownVectors_data()
{
    QTest::addColumn<QStringList>("fields");
    // Every line that is neither empty nor starts with # becomes one row of space-separated
    // fields. The row name begins with the line number, so two lines with the same first three
    // fields still get distinct names.
    QFile f(QStringLiteral(QUELTO_TEST_DATA_DIR "/pack_core/kat-ciphers.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    int lineNumber = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromLatin1(f.readLine()).trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QTest::newRow(
            qPrintable(QStringLiteral("line %1 %2").arg(lineNumber).arg(line.section(QLatin1Char(' '), 0, 2))))
            << line.split(QLatin1Char(' '));
    }
}

void TestCiphers::knownVectors()
{
    QFETCH(QStringList, fields);
    auto hex = [&](int i) { return QByteArray::fromHex(fields.at(i).toLatin1()); };
    // There are two row kinds. A blok row holds algorithm id, key, plaintext and ciphertext in
    // fields 1 to 4. Any other row holds mode, algorithm, padding, key, IV, plaintext and
    // ciphertext in fields 1 to 7. Values are compared as hex so that a failure prints readable
    // bytes.
    if (fields.at(0) == QLatin1String("blok")) {
        QScopedPointer<AlgoritmaSimetrik> alg(buatAlgoritma(fields.at(1).toInt()));
        QCOMPARE(alg->bangkitkanSubkunci(hex(2), nullptr), 0);
        QByteArray c, p;
        QCOMPARE(alg->enkripsiBlok(hex(3), &c), 0);
        QCOMPARE(c.toHex(), hex(4).toHex());
        QCOMPARE(alg->dekripsiBlok(c, &p), 0);
        QCOMPARE(p.toHex(), hex(3).toHex());
        // The allocation-free path the modes use gives the same bytes.
        QByteArray mentah(c.size(), '\0');
        // The output is compared with c, so passing false here gives the same direction as
        // enkripsiBlok.
        QCOMPARE(alg->prosesBlokMentah(reinterpret_cast<const uchar*>(hex(3).constData()),
                     reinterpret_cast<uchar*>(mentah.data()), false),
            0);
        QCOMPARE(mentah.toHex(), c.toHex());
        return;
    }
    const int idMode = fields.at(1).toInt(), idAlg = fields.at(2).toInt(), pad = fields.at(3).toInt();
    QCOMPARE(encryptAtOnce(idMode, idAlg, pad, hex(4), hex(5), hex(6)).toHex(), hex(7).toHex());
    // A fresh mode object opens the ciphertext, so decryption does not rest on any state left
    // behind by the encryption above.
    QScopedPointer<ModeAlgoritmaBC> m(buatMode(idMode, idAlg, pad));
    QByteArray iv = hex(5), polos;
    QCOMPARE(m->siapkan(hex(4), &iv), 0);
    QCOMPARE(m->akhirBuka(hex(7), &polos), 0);
    QCOMPARE(polos.toHex(), hex(6).toHex());
}

void TestCiphers::modularArithmetic()
{
    // The fast reductions agree with plain remainders, including the 0-means-2^n rule.
    auto slowMultiply = [](quint64 a, quint64 b, int bit) {
        const unsigned __int128 n = quint64(1) << bit;
        const unsigned __int128 r = (a ? a : n) * (b ? b : n) % (n + 1);
        return r == n ? quint64(0) : quint64(r);
    };
    QRandomGenerator rng(7);
    // Edge operands (zero, one, two, all ones, the top bit alone) come first, then 2000 random
    // values. Each is paired with fixed b values and one fresh random b.
    QList<quint32> nilai { 0, 1, 2, 0xFFFF, 0x8000, 0xFFFFFFFF, 0x80000000 };
    for (int i = 0; i < 2000; ++i)
        nilai << rng.generate();
    for (quint32 a : nilai) {
        for (quint32 b : { 0u, 1u, 0xFFFFu, 0xFFFFFFFFu, rng.generate() }) {
            QCOMPARE(quint64(AlgoritmaAM4::kali16(a & 0xFFFF, b & 0xFFFF)), slowMultiply(a & 0xFFFF, b & 0xFFFF, 16));
            QCOMPARE(quint64(AlgoritmaAM4::kali32(a, b)), slowMultiply(a, b, 32));
        }
    }
    // Worked values: 2^32 ≡ −1 modulo 2^32 + 1, so 0·0 means (−1)(−1) = 1; 0·1 is 2^32, written 0;
    // and 2·2^31 is also 2^32, written 0.
    QCOMPARE(AlgoritmaAM4::kali32(0, 0), 1u);
    QCOMPARE(AlgoritmaAM4::kali32(0, 1), 0u);
    QCOMPARE(AlgoritmaAM4::kali32(2, 0x80000000u), 0u);
    QCOMPARE(AlgoritmaAM4::kali16(0, 0), 1u);
    QCOMPARE(AlgoritmaAM4::kali16(0, 1), 0u);
}

// Five modes times three paddings times ten sizes. Padding 0 keeps only sizes that are multiples
// of 16: 0, 16 and 1024. The size 3 MiB + 7 leaves 7, so that row exists only with padding.
void TestCiphers::roundTrip_data()
{
    QTest::addColumn<int>("idMode");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("ukuran");
    const char* modeName[] = { "ECB", "CFB", "OFB", "CBC", "PCBC" };
    for (int mode = 0; mode < 5; ++mode)
        for (int pad = 0; pad < 3; ++pad)
            for (int n : { 0, 1, 15, 16, 17, 1023, 1024, 1025, 5000, 3 * 1024 * 1024 + 7 }) {
                if (pad == 0 && n % 16 != 0)
                    continue;
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 pad%2 %3").arg(QLatin1String(modeName[mode])).arg(pad).arg(n)))
                    << mode << pad << n;
            }
}

// One message, sealed in 1024-byte pieces plus a final call, equals the one-call result and opens
// again piece by piece.
void TestCiphers::roundTrip()
{
    QFETCH(int, idMode);
    QFETCH(int, padding);
    QFETCH(int, ukuran);
    const QByteArray kunci = pattern(16, 3), data = pattern(ukuran), ivAwal = pattern(16, 9);
    QScopedPointer<ModeAlgoritmaBC> m(buatMode(idMode, IdAlgoritma::AM4, padding));
    QByteArray iv = ivAwal;
    QCOMPARE(m->siapkan(kunci, &iv), idMode == IdMode::ECB ? 0 : 0);

    const int potongan = 1024;
    QByteArray sandi, keluar;
    int pos = 0;
    // The strict > sends the last 1 to 1024 bytes to akhirTutup. For example, 1025 bytes give one
    // 1024-byte tambahTutup and a 1-byte final call, while exactly 1024 bytes go wholly to the
    // final call.
    for (; ukuran - pos > potongan; pos += potongan) {
        QCOMPARE(m->tambahTutup(data.mid(pos, potongan), &keluar), 0);
        sandi += keluar;
    }
    QCOMPARE(m->akhirTutup(data.mid(pos), &keluar), 0);
    sandi += keluar;
    QCOMPARE(sandi.size() % 16, 0);
    // With a padding scheme, even aligned input gains bytes: 16 bytes become 32, so the ciphertext
    // is strictly longer than the message.
    QVERIFY(padding == 0 ? sandi.size() == ukuran : sandi.size() > ukuran);
    // The chain restarted: the same message again gives the same bytes.
    QByteArray lagi;
    QCOMPARE(m->akhirTutup(data, &lagi), 0);
    QCOMPARE(lagi, sandi);

    QByteArray polos;
    // Opening splits the ciphertext by the same rule, leaving the last piece of up to 1024 bytes
    // for akhirBuka.
    for (pos = 0; sandi.size() - pos > potongan; pos += potongan) {
        QCOMPARE(m->tambahBuka(sandi.mid(pos, potongan), &keluar), 0);
        polos += keluar;
    }
    QCOMPARE(m->akhirBuka(sandi.mid(pos), &keluar), 0);
    polos += keluar;
    QCOMPARE(polos, data);
}

void TestCiphers::everyAlgorithmRoundTrip_data()
{
    QTest::addColumn<int>("idAlg");
    QTest::addColumn<int>("idMode");
    // Algorithm ids 0 to 7; the factory refuses 8, as modeCodesAndFactory checks.
    for (int alg = 0; alg < 8; ++alg)
        for (int mode = 0; mode < 5; ++mode)
            QTest::newRow(qPrintable(QStringLiteral("alg%1 mode%2").arg(alg).arg(mode))) << alg << mode;
}

void TestCiphers::everyAlgorithmRoundTrip()
{
    QFETCH(int, idAlg);
    QFETCH(int, idMode);
    QScopedPointer<ModeAlgoritmaBC> m(buatMode(idMode, idAlg, SkemaPadding::Pkcs7));
    // The block size comes from the mode, so the IV matches the 16-, 24- or 32-byte blocks of each
    // algorithm.
    const int b = m->blokByte();
    QByteArray iv = pattern(b, 5);
    QCOMPARE(m->siapkan(pattern(32, 4), &iv), 0);
    for (int n : { 0, b - 1, b, b + 1, 1000 }) {
        const QByteArray data = pattern(n);
        QByteArray sandi, polos;
        QCOMPARE(m->akhirTutup(data, &sandi), 0);
        // PKCS #7 always adds 1 to b bytes. With b = 16, lengths 0 and 15 become 16, length 16
        // becomes 32, and 1000 becomes 1008.
        QCOMPARE(sandi.size(), (n / b + 1) * b);
        QCOMPARE(m->akhirBuka(sandi, &polos), 0);
        QCOMPARE(polos, data);
        // The identity cipher is excluded from the check that a block-sized message comes out
        // changed.
        if (idAlg != IdAlgoritma::None && n == b)
            QVERIFY(sandi.left(b) != data);
    }
}

void TestCiphers::padding_data()
{
    // Schemes, as named by the row names: 0 none, 1 PKCS #7, 2 ISO marker, 3 unknown. The last two
    // columns are the expected return code and the length left after removal. Every failing row
    // keeps the input length, so a refused removal leaves the data untouched.
    QTest::addColumn<int>("skema");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("kode");
    QTest::addColumn<int>("sisa");
    QTest::newRow("pkcs7 03 03 03") << 1 << QByteArray::fromHex("aabbcc030303") << 0 << 3;
    // The last byte asks for three bytes of 03, but the third from the end is 02, so the padding
    // is refused with 5.
    QTest::newRow("pkcs7 02 03 03") << 1 << QByteArray::fromHex("aabb020303") << 5 << 5;
    QTest::newRow("pkcs7 17 > block") << 1 << QByteArray(17, 0x11) << 5 << 17;
    // A final zero is accepted and removes nothing: code 0 and the length stays 3.
    QTest::newRow("pkcs7 last 0") << 1 << QByteArray::fromHex("aabb00") << 0 << 3;
    QTest::newRow("pkcs7 16 x 10") << 1 << QByteArray(16, 0x10) << 0 << 0;
    QTest::newRow("pkcs7 run longer than data") << 1 << QByteArray::fromHex("0404") << 5 << 2;
    QTest::newRow("pkcs7 empty") << 1 << QByteArray() << 5 << 0;
    QTest::newRow("iso 80 00 00") << 2 << QByteArray::fromHex("aa800000") << 0 << 1;
    QTest::newRow("iso 80 last") << 2 << QByteArray::fromHex("aa80") << 0 << 1;
    // Prepending 0x80 and then taking mid(1) drops the marker again, leaving 17 zeros with no
    // marker, so the removal fails.
    QTest::newRow("iso sixteen zeros") << 2 << QByteArray(17, '\0').prepend(char(0x80)).mid(1) << 5 << 17;
    // The marker followed by 16 zeros needs a 17-byte pad, more than one 16-byte block, so it is
    // refused. The same marker with 15 zeros is exactly one block and is removed whole.
    QTest::newRow("iso 80 then 16 zeros") << 2 << QByteArray(16, '\0').prepend(char(0x80)) << 5 << 17;
    QTest::newRow("iso 80 then 15 zeros") << 2 << QByteArray(15, '\0').prepend(char(0x80)) << 0 << 0;
    QTest::newRow("iso wrong marker") << 2 << QByteArray::fromHex("aa810000") << 5 << 4;
    QTest::newRow("none whole") << 0 << QByteArray(32, 'x') << 0 << 32;
    QTest::newRow("none partial") << 0 << QByteArray(31, 'x') << 5 << 31;
    QTest::newRow("unknown scheme") << 3 << QByteArray(16, 'x') << 11 << 16;
}

void TestCiphers::padding()
{
    QFETCH(int, skema);
    QFETCH(QByteArray, data);
    QFETCH(int, kode);
    QFETCH(int, sisa);
    // buangPadding shortens data in place, so its size afterwards is the length that survived.
    QCOMPARE(buangPadding(data, 16, skema), kode);
    QCOMPARE(data.size(), sisa);
    // Padding added is always removed again.
    if (skema != 3) {
        for (int n = 0; n <= 33; ++n) {
            QByteArray x = pattern(n);
            if (skema == 0 && n % 16)
                continue;
            QCOMPARE(tambahPadding(x, 16, skema), 0);
            QCOMPARE(x.size() % 16, 0);
            QCOMPARE(buangPadding(x, 16, skema), 0);
            QCOMPARE(x, pattern(n));
        }
    }
}

void TestCiphers::modeCodesAndFactory()
{
    // Ids outside the factory's range give a null object instead of an error code.
    QVERIFY(!buatAlgoritma(8));
    QVERIFY(!buatAlgoritma(-1));
    QVERIFY(!buatMode(5, 1, 1));
    QVERIFY(!buatMode(3, 9, 1));

    // A base mode built directly, not through the factory, answers 11 to every operation, the same
    // code an unknown padding scheme gets.
    ModeAlgoritmaBC dasar(IdAlgoritma::AM4, 1);
    QByteArray keluar("x"), iv(16, 'i');
    QCOMPARE(dasar.pasangKunci(pattern(16)), 11);
    QCOMPARE(dasar.pasangIV(iv), 11);
    QCOMPARE(dasar.siapkan(pattern(16), &iv), 11);
    QCOMPARE(dasar.tambahTutup(pattern(16), &keluar), 11);
    QCOMPARE(dasar.akhirTutup(pattern(16), &keluar), 11);
    QCOMPARE(dasar.tambahBuka(pattern(16), &keluar), 11);
    QCOMPARE(dasar.akhirBuka(pattern(16), &keluar), 11);

    QScopedPointer<ModeAlgoritmaBC> ecb(buatMode(IdMode::ECB, IdAlgoritma::AM4, 1));
    // ECB refuses a separate IV with 11, yet siapkan with an IV pointer still returns 0 for it.
    QCOMPARE(ecb->pasangIV(iv), 11);
    QCOMPARE(ecb->siapkan(pattern(16), &iv), 0);

    for (int idMode : { IdMode::CBC, IdMode::PCBC, IdMode::CFB, IdMode::OFB }) {
        QScopedPointer<ModeAlgoritmaBC> m(buatMode(idMode, IdAlgoritma::AM4, 1));
        QByteArray pendek(15, 'p');
        // A 15-byte IV is refused with 7. A 20-byte IV is accepted, but only its first 16 bytes
        // become ivAwal, and a later refused IV leaves ivAwal as it was.
        QCOMPARE(m->siapkan(pattern(16), &pendek), 7);
        QByteArray panjang = pattern(20, 2);
        QCOMPARE(m->siapkan(pattern(16), &panjang), 0);
        QCOMPARE(m->ivAwal, panjang.left(16));
        QCOMPARE(m->pasangIV(pendek), 7);
        QCOMPARE(m->ivAwal, panjang.left(16));
        keluar = "x";
        // A non-final piece must be a whole number of blocks. Seventeen bytes give 10, and the
        // output preset to "x" shows it is cleared.
        QCOMPARE(m->tambahTutup(pattern(17), &keluar), 10);
        QVERIFY(keluar.isEmpty());
        QCOMPARE(m->tambahBuka(pattern(17), &keluar), 10);
        // Only the first 16 bytes of a longer IV count.
        QCOMPARE(encryptAtOnce(idMode, 1, 1, pattern(16), panjang, pattern(40)),
            encryptAtOnce(idMode, 1, 1, pattern(16), panjang.left(16), pattern(40)));
    }

    // A chained mode used before any IV refuses rather than reading a missing register.
    QScopedPointer<ModeAlgoritmaBC> noIv(buatMode(IdMode::CBC, IdAlgoritma::AM4, 1));
    // siapkan accepts a null IV, and the missing IV only shows as 7 at the first sealing call.
    QCOMPARE(noIv->siapkan(pattern(16), nullptr), 0);
    QCOMPARE(noIv->tambahTutup(pattern(16), &keluar), 7);

    // The identity cipher in CBC shows the chaining alone: C_i = P_i xor C_(i-1).
    const QByteArray ivN = pattern(16, 8), p = pattern(48);
    // The identity cipher with an empty key and no padding, so every ciphertext byte is a plain
    // XOR. The first block uses the IV; each later block uses the ciphertext 16 bytes back.
    const QByteArray c = encryptAtOnce(IdMode::CBC, IdAlgoritma::None, 0, QByteArray(), ivN, p);
    for (int i = 0; i < 48; ++i)
        QCOMPARE(c.at(i), char(p.at(i) ^ (i < 16 ? ivN.at(i) : c.at(i - 16))));

    // 1024 bytes with PKCS #7 become 1040; wrong padding after decryption hands nothing on.
    const QByteArray sandi = encryptAtOnce(IdMode::CBC, 1, 1, pattern(16), ivN, pattern(1024));
    // Aligned input gains a full pad block: 1024 + 16 = 1040.
    QCOMPARE(sandi.size(), 1040);
    QScopedPointer<ModeAlgoritmaBC> buka(buatMode(IdMode::CBC, 1, 1));
    QByteArray ivB = ivN;
    // The key from seed 99 differs from the sealing key, so the decrypted tail is unrelated bytes.
    // These can still end in valid padding by chance, so 0 is accepted; with 5, the preset "x"
    // must be gone.
    buka->siapkan(pattern(16, 99), &ivB);
    keluar = "x";
    const int kode = buka->akhirBuka(sandi, &keluar);
    QVERIFY(kode == 5 || kode == 0);
    if (kode == 5)
        QVERIFY(keluar.isEmpty());
}

void TestCiphers::keyAndSubkeysAM4()
{
    AlgoritmaAM4 am4;
    QByteArray keluar;
    // Encrypting before any key is set gives 1. A 15-byte key gives 2 and leaves the object
    // unkeyed.
    QCOMPARE(am4.enkripsiBlok(pattern(16), &keluar), 1);
    QCOMPARE(am4.bangkitkanSubkunci(pattern(15), nullptr), 2);
    QVERIFY(!am4.sudahBerkunci);

    QList<QByteArray> jadwal, jadwal20;
    // A 16-byte key yields 20 four-byte words. A 20-byte key yields the same schedule, so only its
    // first 16 bytes count.
    QCOMPARE(am4.bangkitkanSubkunci(pattern(20).left(16), &jadwal), 0);
    QCOMPARE(jadwal.size(), 20);
    for (const QByteArray& w : jadwal)
        QCOMPARE(w.size(), 4);
    QCOMPARE(am4.bangkitkanSubkunci(pattern(20), &jadwal20), 0);
    QCOMPARE(jadwal20, jadwal);

    // A 17-byte block is accepted and only its first 16 bytes are used, as the comparison with the
    // cut block shows.
    QCOMPARE(am4.enkripsiBlok(pattern(17), &keluar), 0);
    QCOMPARE(keluar.size(), 16);
    QByteArray dariEnam;
    am4.enkripsiBlok(pattern(17).left(16), &dariEnam);
    QCOMPARE(dariEnam, keluar);

    // An explicit schedule reproduces the computed one, also on a fresh object.
    AlgoritmaAM4 lain;
    QByteArray c2;
    QCOMPARE(lain.enkripsiBlokDengan(jadwal, pattern(17).left(16), &c2), 0);
    QCOMPARE(c2, keluar);
    QByteArray p2;
    QCOMPARE(lain.dekripsiBlok(c2, &p2), 0);
    QCOMPARE(p2, pattern(17).left(16));
    QCOMPARE(lain.subkunci, jadwal); // decryption put the schedule back in order

    // A schedule one word short, or one with a 5-byte word, is refused with 4. Either way the
    // object is left without subkeys, so encryption falls back to 1.
    QCOMPARE(lain.pasangSubkunci(jadwal.mid(1)), 4);
    QVERIFY(lain.subkunci.isEmpty());
    QCOMPARE(lain.enkripsiBlok(pattern(16), &c2), 1);
    QList<QByteArray> lebar = jadwal;
    lebar[5] = "12345";
    QCOMPARE(lain.pasangSubkunci(lebar), 4);
    QVERIFY(lain.subkunci.isEmpty());

    // All-zero key and block still round-trip.
    QCOMPARE(am4.bangkitkanSubkunci(QByteArray(16, '\0'), nullptr), 0);
    QByteArray nol;
    am4.enkripsiBlok(QByteArray(16, '\0'), &nol);
    QByteArray balik;
    am4.dekripsiBlok(nol, &balik);
    QCOMPARE(balik, QByteArray(16, '\0'));
}

void TestCiphers::zororVariants()
{
    // For the six variants (algorithm ids 2 to 7): the number of schedule words each produces and
    // its block size.
    const int jumlah[] = { 34, 42, 50, 62, 74, 98 };
    const int blok[] = { 16, 16, 16, 24, 24, 32 };
    for (int i = 0; i < 6; ++i) {
        QScopedPointer<AlgoritmaSimetrik> alg(buatAlgoritma(2 + i));
        QCOMPARE(alg->blokByte(), blok[i]);
        // A key one byte short gives 2, and bytes past the key length are ignored. A block one
        // byte short gives 3 with empty output.
        QCOMPARE(alg->bangkitkanSubkunci(pattern(alg->kunciByte() - 1), nullptr), 2);
        QList<QByteArray> jadwal, jadwalPanjang;
        QCOMPARE(alg->bangkitkanSubkunci(pattern(alg->kunciByte()), &jadwal), 0);
        QCOMPARE(jadwal.size(), jumlah[i]);
        QCOMPARE(alg->bangkitkanSubkunci(pattern(alg->kunciByte()) + "extra", &jadwalPanjang), 0);
        QCOMPARE(jadwalPanjang, jadwal);
        QByteArray c, p;
        QCOMPARE(alg->enkripsiBlok(pattern(blok[i] - 1), &c), 3);
        QVERIFY(c.isEmpty());
    }
    // A 24-byte block cannot take a 1024-byte piece.
    QScopedPointer<ModeAlgoritmaBC> m(buatMode(IdMode::CBC, IdAlgoritma::Zoror192, 1));
    QByteArray iv(24, 'i'), keluar;
    QCOMPARE(m->siapkan(pattern(24), &iv), 0);
    // 1024 is 42 · 24 + 16, not a multiple of 24, so the piece is refused with 10 like any partial
    // block.
    QCOMPARE(m->tambahTutup(pattern(1024), &keluar), 10);
    // Column functions never multiply by zero.
    int v = -1;
    // All-zero inputs must still give a result in 0..31.
    AlgoritmaZoror::fungsiF({ 0, 0, 0, 0 }, { 0, 0, 0, 0 }, &v);
    QVERIFY(v >= 0 && v < 32);
}

void TestCiphers::cancelKeepsChain()
{
    QScopedPointer<ModeAlgoritmaBC> m(buatMode(IdMode::CBC, IdAlgoritma::AM4, 1));
    QByteArray iv(16, 'v');
    m->siapkan(pattern(16), &iv);
    // A copy of the feedback register, to show that a cancelled call leaves the chain where it
    // was.
    const QByteArray sebelum = m->umpanBalik;
    QSignalSpy progress(m.data(), &ModeAlgoritmaBC::progressSymCrypt);
    // Cancels from inside the first progress report that shows work done, so the megabyte call
    // stops partway through.
    connect(m.data(), &ModeAlgoritmaBC::progressSymCrypt, m.data(), [&](int selesai, int) {
        if (selesai > 0)
            m->batalkan();
    });
    QByteArray keluar("x");
    // The cancelled call returns 9, hands nothing on (the preset "x" is cleared) and restores the
    // feedback register.
    QCOMPARE(m->tambahTutup(pattern(1024 * 1024), &keluar), 9);
    QVERIFY(keluar.isEmpty());
    QCOMPARE(m->umpanBalik, sebelum);
    // The first report carries 0 and 100.
    QCOMPARE(progress.first().at(0).toInt(), 0);
    QCOMPARE(progress.first().at(1).toInt(), 100);
    // A later call starts afresh (the flag is cleared) and reports its last block.
    disconnect(m.data(), &ModeAlgoritmaBC::progressSymCrypt, m.data(), nullptr);
    progress.clear();
    QCOMPARE(m->tambahTutup(pattern(1024), &keluar), 0);
    QCOMPARE(progress.last().at(0).toInt(), 1024);
    QCOMPARE(progress.last().at(1).toInt(), 1024);
}

// Blocks handed to the cipher together give exactly the single-block results. 61 blocks pass
// through every width the cipher works in (sixteen, eight and four blocks side by side, then one).
// For AM4 some blocks are made so that the first products of round one meet the zero operands
// that stand for 2^32 and 2^16, in both directions and in several lanes.
void TestCiphers::manyBlocksEqualOne()
{
    // 61 = 3 · 16 + 8 + 4 + 1, which passes once through each width named above.
    constexpr int kBlocks = 61;
    // Writes v big-endian into word w of a 16-byte block.
    auto word = [](QByteArray& data, int block, int w, quint32 v) {
        for (int i = 0; i < 4; ++i)
            data[16 * block + 4 * w + i] = char(v >> (24 - 8 * i));
    };
    // Both algorithms use 16-byte blocks, which the offsets in word assume.
    for (int idAlg : { IdAlgoritma::AM4, IdAlgoritma::Zoror128 }) {
        QScopedPointer<AlgoritmaSimetrik> alg(buatAlgoritma(idAlg));
        QList<QByteArray> sub;
        alg->bangkitkanSubkunci(pattern(16, 6), &sub);
        for (bool dekripsi : { false, true }) {
            QByteArray data = pattern(16 * kBlocks);
            if (idAlg == IdAlgoritma::AM4) {
                // The first product is s3·s0 with s0 = word 0 + k0 and s3 = word 3 − k1.
                const auto k
                    = [&](int i) { return qFromBigEndian<quint32>(sub.at(dekripsi ? 19 - i : i).constData()); };
                // A product whose high half times round one's first key half is 2^16 (written
                // 0) makes the second product's other operand 0 as well.
                auto inverse = [](quint64 x) {
                    quint64 r = 1;
                    // 65537 is prime, so x^65535 = x^(65537−2) is the inverse of x. The loop is
                    // square-and-multiply over the bits of 65535.
                    for (int e = 65535; e > 0; e >>= 1, x = x * x % 65537)
                        r = e & 1 ? r * x % 65537 : r;
                    return quint32(r);
                };
                // A zero high half stands for 65536, as the comments above describe.
                const quint32 kh = k(2) >> 16;
                // kh · (65537 − kh⁻¹) ≡ −1 ≡ 65536 mod 65537, which is written as 0. The mask
                // turns 65536 itself into 0 when kh⁻¹ is 1.
                const quint32 toZero = ((65537 - inverse(kh ? kh : 65536)) & 0xFFFF) << 16 | 7;
                // With s0 = 0 (2^32 ≡ −1) and s3 = 1u − t, which wraps to 2^32 + 1 − t, the
                // product s3·s0 is t modulo 2^32 + 1. For t = 5: (2^32 − 4)(−1) ≡ 5.
                const struct {
                    int block;
                    quint32 s0, s3;
                } made[] = {
                    { 30, 0, 1u - toZero },
                    { 0, 0, 0 }, // both stand for 2^32
                    { 3, 0, 0x12345678 },
                    { 7, 0x9ABCDEF0, 0 },
                    { 12, 0, 1u - 5 }, // the product is 5: its high half is 0
                    { 21, 0, 1u - 0x10000 }, // the product is 2^16: its low half is 0
                    { 40, 0, 0 },
                    { 58, 0, 1u - 5 },
                };
                // Solves s0 = word 0 + k0 and s3 = word 3 − k1 for the words, with unsigned
                // wraparound. When decrypting, k reads the 20 subkeys in reverse order.
                for (const auto& m : made) {
                    word(data, m.block, 0, m.s0 - k(0));
                    word(data, m.block, 3, m.s3 + k(1));
                }
            }
            QByteArray bersama(data.size(), '\0');
            // All 61 blocks go through in one call; each is then checked against the one-block
            // result.
            QCOMPARE(alg->prosesBanyakBlok(reinterpret_cast<const uchar*>(data.constData()),
                         reinterpret_cast<uchar*>(bersama.data()), kBlocks, dekripsi),
                0);
            for (int i = 0; i < kBlocks; ++i) {
                QByteArray satu;
                dekripsi ? alg->dekripsiBlok(data.mid(16 * i, 16), &satu)
                         : alg->enkripsiBlok(data.mid(16 * i, 16), &satu);
                QCOMPARE(bersama.mid(16 * i, 16).toHex(), satu.toHex());
            }
            // In place, as the CBC decryption calls it.
            QCOMPARE(alg->prosesBanyakBlok(reinterpret_cast<const uchar*>(data.constData()),
                         reinterpret_cast<uchar*>(data.data()), kBlocks, dekripsi),
                0);
            // The in-place call must match the result written to a separate buffer.
            QCOMPARE(data.toHex(), bersama.toHex());
        }
    }
}

// The .moc include supplies the meta-object code that Q_OBJECT needs for a class declared in this
// file.
QTEST_GUILESS_MAIN(TestCiphers)
#include "tst_ciphers.moc"
