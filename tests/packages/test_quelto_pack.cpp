/*
 * Drives the packaging command both in-process, through Dispatcher::run with string streams, and
 * as the built program started as a child. The tests cover usage errors, sealing and opening,
 * inspection, damaged input, message language, resource limits and memory use. initTestCase
 * generates 2048- and 4096-bit key files, a small document tree and one sealed package, and later
 * tests reuse these members, changing only copies in their own workspaces. Tests that set
 * environment variables put back the earlier state before their checks, so a failing comparison
 * leaves nothing set for the next test. Exit status 0 means success, 1 a refused operation and 2
 * wrong usage.
 */
#include "Dispatcher.h"
#include "PackageTestSupport.h"
#include "ProcessRun.h"
#include "TestWorkspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

namespace {

// Captured result of one in-process run; status holds what Dispatcher::run returned and is -1
// until then.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs a new Dispatcher over args and collects both streams into the Outcome. progress tells it to
// act as if a terminal were attached, which the progress-bar checks rely on.
Outcome run(const QStringList& args, bool progress = false)
{
    Outcome o;
    QTextStream out(&o.out);
    QTextStream err(&o.err);
    Dispatcher dispatcher;
    o.status = dispatcher.run(args, out, err, progress);
    return o;
}

} // namespace

class TestQueltoPack : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void helpVersionAndUsage_data();
    void helpVersionAndUsage();
    void sealOpenRoundTrip_data();
    void sealOpenRoundTrip();
    void inspectShowsTheHeader();
    void verifyAndOpenRefuseDamage();
    void failuresPrintMessageAndCode_data();
    void failuresPrintMessageAndCode();
    void programExitsNonZeroAndDrawsNoBarOffTerminal();
    void generalOptionsBeforeTheCommand_data();
    void generalOptionsBeforeTheCommand();
    void messagesFollowTheLanguage_data();
    void messagesFollowTheLanguage();
    void folderThatCannotBeListedFailsTheSeal();
    void openingMemoryDoesNotGrowWithThePackage();
    void openStopsACategoryBeyondTheLimit();

private:
    TestWorkspace m_ws;
    QString m_pub2048, m_priv2048, m_pub4096, m_priv4096;
    QString m_docs;
    QString m_package;
};

void TestQueltoPack::initTestCase()
{
    // Keys are made through the same dispatcher the tests use, with file names carrying the size.
    for (int bits : { 2048, 4096 }) {
        const QString pub = m_ws.filePath(QStringLiteral("pub%1.txt").arg(bits));
        const QString priv = m_ws.filePath(QStringLiteral("priv%1.txt").arg(bits));
        const Outcome o = run({ QStringLiteral("keygen"), QStringLiteral("--bits"), QString::number(bits),
            QStringLiteral("--public-out"), pub, QStringLiteral("--private-out"), priv });
        QVERIFY2(o.status == 0, qPrintable(o.err));
        (bits == 2048 ? m_pub2048 : m_pub4096) = pub;
        (bits == 2048 ? m_priv2048 : m_priv4096) = priv;
    }
    // The generated private key file must be unreadable by group and others.
    QVERIFY(!(QFile::permissions(m_priv2048) & (QFile::ReadOther | QFile::ReadGroup)));
    // 12 bytes × 1000 = 12,000 bytes in a subfolder whose name has a space, plus an empty file, so
    // the trees carry both cases.
    m_ws.writeFile(QStringLiteral("docs/bab 1/isi.txt"), QByteArray("isi dokumen\n").repeated(1000));
    m_ws.writeFile(QStringLiteral("docs/kosong"), QByteArray());
    m_ws.writeFile(QStringLiteral("harga.txt"), "Rp 5.000");
    m_docs = m_ws.filePath(QStringLiteral("docs"));
    m_package = m_ws.filePath(QStringLiteral("small.rhs"));
    // Seals a one-category package named Harga; with --quiet both streams must stay empty.
    const Outcome o = run({ QStringLiteral("seal"), QStringLiteral("--quiet"), QStringLiteral("--key"), m_pub2048,
        QStringLiteral("--out"), m_package, QStringLiteral("--company"), QStringLiteral("PT Uji"),
        QStringLiteral("Harga=") + m_ws.filePath(QStringLiteral("harga.txt")) });
    QVERIFY2(o.status == 0, qPrintable(o.err));
    QVERIFY(o.out.isEmpty() && o.err.isEmpty());
}

void TestQueltoPack::helpVersionAndUsage_data()
{
    // text is searched in output and error together, because help and usage errors may go to
    // either stream.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("help") << QStringList { QStringLiteral("--help") } << 0
                          << QStringLiteral("quelto-pack inspect [--json] PACKAGE");
    QTest::newRow("version") << QStringList { QStringLiteral("--version") } << 0 << QStringLiteral("quelto-pack ");
    // No arguments at all is wrong usage, status 2, as is a command that is not known.
    QTest::newRow("nothing") << QStringList() << 2 << QStringLiteral("Usage: quelto-pack COMMAND");
    QTest::newRow("unknown command") << QStringList { QStringLiteral("melt") } << 2
                                     << QStringLiteral("unknown command");
    QTest::newRow("unknown option") << QStringList { QStringLiteral("verify"), QStringLiteral("--nope"),
        QStringLiteral("x") } << 2 << QStringLiteral("Usage: quelto-pack verify PACKAGE");
    QTest::newRow("seal without NAME=PATH") << QStringList { QStringLiteral("seal"), QStringLiteral("--key"),
        QStringLiteral("k"), QStringLiteral("--out"), QStringLiteral("o"), QStringLiteral("plain") }
                                            << 2 << QStringLiteral("is not NAME=PATH");
    QTest::newRow("help of one command") << QStringList { QStringLiteral("seal"), QStringLiteral("--help") } << 0
                                         << QStringLiteral("Usage: quelto-pack seal --key");
    // Options before the command are parsed too, so an unknown one there is reported by name.
    QTest::newRow("unknown option before the command")
        << QStringList { QStringLiteral("--nope"), QStringLiteral("verify"), QStringLiteral("x") } << 2
        << QStringLiteral("Unknown option 'nope'");
    QTest::newRow("version after a general option") << QStringList { QStringLiteral("--quiet"),
        QStringLiteral("--version") } << 0 << QStringLiteral("quelto-pack ");
    QTest::newRow("options but no command")
        << QStringList { QStringLiteral("--quiet") } << 2 << QStringLiteral("Usage: quelto-pack COMMAND");
    // 512 bits is below the accepted range of 1024 to 16384.
    QTest::newRow("keygen with tiny key") << QStringList { QStringLiteral("keygen"), QStringLiteral("--bits"),
        QStringLiteral("512"), QStringLiteral("--public-out"), QStringLiteral("a"), QStringLiteral("--private-out"),
        QStringLiteral("b") } << 2 << QStringLiteral("--bits between 1024 and 16384");
}

void TestQueltoPack::helpVersionAndUsage()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, text);
    const Outcome o = run(args);
    QCOMPARE(o.status, status);
    const QString all = o.out + o.err;
    QVERIFY2(all.contains(text), qPrintable(all));
}

void TestQueltoPack::sealOpenRoundTrip_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("many");
    QTest::newRow("one category, 2048") << 2048 << false;
    QTest::newRow("two categories, 2048") << 2048 << true;
    QTest::newRow("two categories, 4096") << 4096 << true;
}

void TestQueltoPack::sealOpenRoundTrip()
{
    QFETCH(int, bits);
    QFETCH(bool, many);
    // Each row has its own workspace, so packages and opened trees from different rows do not mix.
    TestWorkspace ws;
    const QString package = ws.filePath(QStringLiteral("out/paket.rhs"));
    const QString price = m_ws.filePath(QStringLiteral("harga.txt"));
    // Arguments with the same NAME form one category, in order.
    QStringList args { QStringLiteral("seal"), QStringLiteral("--key"), bits == 2048 ? m_pub2048 : m_pub4096,
        QStringLiteral("--out"), package, QStringLiteral("Administrasi=") + m_docs };
    if (many)
        args << QStringLiteral("Harga: akhir.=") + price;
    // With many set, another category sits between the two Administrasi arguments. They must still
    // form one category, so the count is 2 and not 3.
    args << QStringLiteral("Administrasi=") + price;
    const Outcome sealed = run(args);
    QVERIFY2(sealed.status == 0, qPrintable(sealed.err));
    QVERIFY(sealed.out.contains(many ? QStringLiteral("sealed 2 categories") : QStringLiteral("sealed 1 categories")));
    const Outcome opened
        = run({ QStringLiteral("open"), QStringLiteral("--key"), bits == 2048 ? m_priv2048 : m_priv4096,
            QStringLiteral("--out"), ws.filePath(QStringLiteral("opened")), package });
    QVERIFY2(opened.status == 0, qPrintable(opened.err));
    // Each source keeps its own name under its category folder: the docs folder whole, with the
    // price file beside it.
    QVERIFY(sameTree(m_docs, ws.filePath(QStringLiteral("opened/Administrasi/docs"))));
    QCOMPARE(ws.readFile(QStringLiteral("opened/Administrasi/harga.txt")), QByteArray("Rp 5.000"));
    // The category "Harga: akhir." opens as the folder "Harga  akhir": the colon became a space
    // and the final dot was dropped.
    QCOMPARE(QFile::exists(ws.filePath(QStringLiteral("opened/Harga  akhir/harga.txt"))), many);
    // After sealing, out holds only the package, so nothing temporary was left beside it.
    QCOMPARE(treeOf(ws.filePath(QStringLiteral("out"))).size(), 1);
}

void TestQueltoPack::inspectShowsTheHeader()
{
    const Outcome text = run({ QStringLiteral("inspect"), m_package });
    QCOMPARE(text.status, 0);
    // The text header lists categories by number with id, file name and offset, and the first
    // stored category starts at offset 0.
    QVERIFY(text.out.startsWith(
        QStringLiteral("kind: QLT\ncategories: 1\n  1. id: Harga\n     file: Harga.enc\n     offset: 0\n")));
    QVERIFY(text.out.contains(QStringLiteral("company: PT Uji")));
    QVERIFY(text.out.contains(QStringLiteral("unit: DRUVO Orvenkal")));

    const Outcome json = run({ QStringLiteral("inspect"), QStringLiteral("--json"), m_package });
    QCOMPARE(json.status, 0);
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(o.value(QStringLiteral("kind")).toString(), QStringLiteral("QLT"));
    QCOMPARE(o.value(QStringLiteral("categoryCount")).toInt(), 1);
    const QJsonObject c = o.value(QStringLiteral("categories")).toArray().first().toObject();
    QCOMPARE(c.value(QStringLiteral("id")).toString(), QStringLiteral("Harga"));
    // A SHA-1 digest in hex is 20 × 2 = 40 characters.
    QCOMPARE(c.value(QStringLiteral("sha1")).toString().size(), 40);
    QVERIFY(c.value(QStringLiteral("size")).toInt() > 0);
    QCOMPARE(o.value(QStringLiteral("sender")).toObject().value(QStringLiteral("company")).toString(),
        QStringLiteral("PT Uji"));
}

void TestQueltoPack::verifyAndOpenRefuseDamage()
{
    // The untouched package must verify before its damaged copy is tried.
    QCOMPARE(run({ QStringLiteral("verify"), m_package }).status, 0);
    QFile f(m_package);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // Flips bit 0x10 of the byte 40 from the end. The copy goes to a separate workspace so
    // m_package stays intact for the other tests.
    bytes[bytes.size() - 40] = static_cast<char>(bytes.at(bytes.size() - 40) ^ 0x10);
    TestWorkspace ws;
    const QString damaged = ws.writeFile(QStringLiteral("d.rhs"), bytes);
    const Outcome v = run({ QStringLiteral("verify"), damaged });
    QCOMPARE(v.status, 1);
    QVERIFY2(v.err.contains(QStringLiteral("Terjadi kegagalan pada pemrosesan file RHS. (code 6)")), qPrintable(v.err));
    const Outcome o = run({ QStringLiteral("open"), QStringLiteral("--key"), m_priv2048, QStringLiteral("--out"),
        ws.filePath(QStringLiteral("o")), damaged });
    QCOMPARE(o.status, 1);
    QVERIFY(o.err.contains(QStringLiteral("(code 6)")));
    // A refused open leaves no files in its output folder.
    QVERIFY(treeOf(ws.filePath(QStringLiteral("o"))).isEmpty());
}

void TestQueltoPack::failuresPrintMessageAndCode_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("text");
    // The 4096-bit private key is valid but is not the key the package was sealed for.
    QTest::newRow("wrong private key") << QStringLiteral("wrong key") << QStringLiteral("(code 6)");
    QTest::newRow("public key for opening")
        << QStringLiteral("public key") << QStringLiteral("Kunci yang digunakan tidak sesuai. (code 1)");
    QTest::newRow("missing document") << QStringLiteral("missing") << QStringLiteral("does not exist");
    QTest::newRow("missing key file") << QStringLiteral("no key file") << QStringLiteral("cannot read key file");
}

void TestQueltoPack::failuresPrintMessageAndCode()
{
    QFETCH(QString, what);
    QFETCH(QString, text);
    TestWorkspace ws;
    Outcome o;
    // The key rows open m_package, while the others try to seal into p.rhs with either a missing
    // document or a missing key file.
    if (what == QLatin1String("wrong key") || what == QLatin1String("public key"))
        o = run({ QStringLiteral("open"), QStringLiteral("--key"),
            what == QLatin1String("wrong key") ? m_priv4096 : m_pub2048, QStringLiteral("--out"),
            ws.filePath(QStringLiteral("o")), m_package });
    else
        o = run({ QStringLiteral("seal"), QStringLiteral("--key"),
            what == QLatin1String("missing") ? m_pub2048 : ws.filePath(QStringLiteral("nokey")),
            QStringLiteral("--out"), ws.filePath(QStringLiteral("p.rhs")),
            QStringLiteral("A=")
                + (what == QLatin1String("missing") ? ws.filePath(QStringLiteral("absent")) : m_docs) });
    QCOMPARE(o.status, 1);
    QVERIFY2(o.err.contains(text), qPrintable(o.err));
    // A failed seal leaves no package behind; for the open rows this holds trivially.
    QVERIFY(!QFile::exists(ws.filePath(QStringLiteral("p.rhs"))));
}

void TestQueltoPack::programExitsNonZeroAndDrawsNoBarOffTerminal()
{
    // Runs the built program as a child, whose streams are pipes rather than a terminal.
    const QString program = QStringLiteral(QUELTO_BINARY_DIR "/quelto-pack");
    const ProcessRun ok = runProcess(program, { QStringLiteral("verify"), m_package });
    QVERIFY2(ok.ok, ok.err.constData());
    // Off a terminal, no carriage-return progress bar may be written.
    QVERIFY(!ok.err.contains('\r'));
    const ProcessRun bad
        = runProcess(program, { QStringLiteral("verify"), m_ws.filePath(QStringLiteral("harga.txt")) });
    // A plain text file is not a package: exit 1 with code 6.
    QCOMPARE(bad.exitCode, 1);
    QVERIFY(bad.err.contains("(code 6)"));
    // With a terminal the bar is drawn on the error stream; --quiet silences it.
    const Outcome drawn = run({ QStringLiteral("verify"), m_package }, true);
    // '\r' redraws the bar in place, and the bar must reach 100%.
    QVERIFY(drawn.err.contains(QLatin1Char('\r')) && drawn.err.contains(QStringLiteral("100%")));
    const Outcome quiet = run({ QStringLiteral("verify"), QStringLiteral("--quiet"), m_package }, true);
    QVERIFY(quiet.err.isEmpty() && quiet.out.isEmpty());
}

void TestQueltoPack::generalOptionsBeforeTheCommand_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    QTest::newRow("--quiet") << QStringList { QStringLiteral("--quiet") } << 0 << QString();
    // -q is the short form of --quiet and combines with --threads before the command.
    QTest::newRow("-q and --threads") << QStringList { QStringLiteral("-q"), QStringLiteral("--threads"),
        QStringLiteral("1") } << 0 << QString();
    // Handed on to the command, which judges the value as it does after its name.
    QTest::newRow("bad --threads") << QStringList { QStringLiteral("--threads"), QStringLiteral("0") } << 2
                                   << QStringLiteral(
                                          "quelto-pack verify: --threads needs a whole number of 1 or more\n");
}

// The options of every command work before its name exactly as after it (with a terminal, so
// that only --quiet keeps the progress bar away).
void TestQueltoPack::generalOptionsBeforeTheCommand()
{
    QFETCH(QStringList, before);
    QFETCH(int, status);
    QFETCH(QString, err);
    // progress is true, so an empty error stream shows that --quiet took effect even before the
    // command name.
    const Outcome o = run(before + QStringList { QStringLiteral("verify"), m_package }, true);
    QCOMPARE(o.status, status);
    // Error output is compared whole, so nothing but the one message may be printed.
    QCOMPARE(o.err, err);
    QVERIFY(o.out.isEmpty());
}

void TestQueltoPack::folderThatCannotBeListedFailsTheSeal()
{
    // Permissions bind only an ordinary user: the seal runs as "nobody".
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to run the seal as an ordinary user");
    TestWorkspace ws;
    // Owner and others get full access to the workspace, so the other user can enter it and write
    // packages into out.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QFile::setPermissions(ws.path(), open);
    ws.writeFile(QStringLiteral("docs/surat.txt"), "surat penawaran");
    ws.writeFile(QStringLiteral("docs/lampiran/neraca.txt"), "neraca");
    const QString key = ws.filePath(QStringLiteral("tender.pub"));
    QVERIFY(QFile::copy(m_pub2048, key));
    // The key copy is readable by the other user too.
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    QFile::setPermissions(ws.makeDir(QStringLiteral("out")), open);
    auto sealAsNobody = [&](const QString& package) {
        return runProcess(QStringLiteral("setpriv"),
            { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                QStringLiteral(QUELTO_BINARY_DIR "/quelto-pack"), QStringLiteral("seal"), QStringLiteral("--quiet"),
                QStringLiteral("--key"), key, QStringLiteral("--out"), package,
                QStringLiteral("A=") + ws.filePath(QStringLiteral("docs")) });
    };
    // A first seal with every file readable shows the user switch works on this machine. If it
    // fails for any reason the test skips rather than fails.
    const ProcessRun readable = sealAsNobody(ws.filePath(QStringLiteral("out/ok.rhs")));
    if (!readable.ok)
        QSKIP("this machine does not let the test run a program as another user");

    // Removing every permission from the subfolder leaves the other user unable to list it.
    QFile::setPermissions(ws.filePath(QStringLiteral("docs/lampiran")), QFileDevice::Permissions());
    const ProcessRun locked = sealAsNobody(ws.filePath(QStringLiteral("out/locked.rhs")));
    // Permissions are put back before the checks so the workspace can still be removed when a
    // check fails.
    QFile::setPermissions(ws.filePath(QStringLiteral("docs/lampiran")), open);
    QCOMPARE(locked.exitCode, 1);
    // The failed seal leaves no partial package.
    QVERIFY(!QFile::exists(ws.filePath(QStringLiteral("out/locked.rhs"))));
}

void TestQueltoPack::openingMemoryDoesNotGrowWithThePackage()
{
    // Packages of 8 and 40 MB of incompressible data: opening the larger must not hold it in
    // memory. Holding it would add at least the 32 MB between the two; streaming adds a few.
    TestWorkspace ws;
    const QString program = QStringLiteral(QUELTO_BINARY_DIR "/quelto-pack");
    // A fixed seed makes the noise the same on every run.
    QRandomGenerator gen(7);
    // peaks[0] holds the 8 MB open and peaks[1] the 40 MB one, indexed by megabytes == 40.
    long peaks[2] = {};
    for (int megabytes : { 8, 40 }) {
        // The kernel counts the peak of the process that starts a program into that program's
        // own peak, so the test writes the noise a megabyte at a time and never holds it whole.
        const QString name = QStringLiteral("scan%1.pdf").arg(megabytes);
        const QString input = ws.filePath(name);
        QFile noiseFile(input);
        QVERIFY(noiseFile.open(QIODevice::WriteOnly));
        QByteArray noise(1024 * 1024, '\0');
        for (int i = 0; i < megabytes; ++i) {
            // 1 MiB / 4 = 262,144 32-bit words fill the buffer for each megabyte written.
            gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            QCOMPARE(noiseFile.write(noise), qint64(noise.size()));
        }
        noiseFile.close();
        const QString package = ws.filePath(QStringLiteral("big%1.rhs").arg(megabytes));
        const ProcessRun sealed = runProcess(program,
            { QStringLiteral("seal"), QStringLiteral("--quiet"), QStringLiteral("--key"), m_pub2048,
                QStringLiteral("--out"), package, QStringLiteral("Scan=") + input });
        QVERIFY(sealed.ok);
        // --quiet leaves nothing on either stream, the engine's own lines included.
        QVERIFY2(sealed.err.isEmpty() && sealed.out.isEmpty(), sealed.err.constData());
        // Noise does not compress, so the package is larger than its input.
        QVERIFY(QFileInfo(package).size() > qint64(megabytes) * 1024 * 1024);
        const QString out = ws.filePath(QStringLiteral("o%1").arg(megabytes));
        // Runs the open as a child and returns its peak resident size in KiB; a value of 0 or less
        // is taken as failure.
        const long peak = peakResidentKiB(program,
            { QStringLiteral("open"), QStringLiteral("--quiet"), QStringLiteral("--key"), m_priv2048,
                QStringLiteral("--out"), out, package });
        QVERIFY2(peak > 0, "opening failed");
        // The opened file lands at out/Scan/name with its full size.
        QCOMPARE(QFileInfo(out + QStringLiteral("/Scan/") + name).size(), qint64(megabytes) * 1024 * 1024);
        peaks[megabytes == 40] = peak;
    }
#ifndef __SANITIZE_ADDRESS__
    // Under AddressSanitizer the quarantine of freed blocks grows with the work done, so the
    // resident size says nothing about the program's own use.
    constexpr long kGrowthKiB = 16 * 1024;
    // If the test's own peak were above the smaller open's, the measured peaks could be the test's
    // rather than the program's.
    QVERIFY2(ownPeakResidentKiB() < peaks[0], "the test's own peak hides the program's");
    QVERIFY2(peaks[1] < peaks[0] + kGrowthKiB,
        qPrintable(QStringLiteral("%1 KiB against %2 KiB").arg(peaks[1]).arg(peaks[0])));
#else
    Q_UNUSED(peaks);
#endif
}

void TestQueltoPack::openStopsACategoryBeyondTheLimit()
{
    TestWorkspace ws;
    const QString package = ws.filePath(QStringLiteral("docs.rhs"));
    // Seals only the docs tree: 12,000 bytes of text plus an empty file.
    const Outcome sealed = run({ QStringLiteral("seal"), QStringLiteral("--quiet"), QStringLiteral("--key"), m_pub2048,
        QStringLiteral("--out"), package, QStringLiteral("Dokumen=") + m_docs });
    QVERIFY2(sealed.status == 0, qPrintable(sealed.err));
    const QString program = QStringLiteral(QUELTO_BINARY_DIR "/quelto-pack");
    const QStringList args { QStringLiteral("open"), QStringLiteral("--key"), m_priv2048, QStringLiteral("--out"),
        ws.filePath(QStringLiteral("o")), package };

    // The documents expand to some 12 kB: a 4 kB limit stops them and leaves nothing.
    qputenv("QUELTO_CATEGORY_LIMIT_BYTES", "4096");
    // The child inherits the variable set just before it starts.
    const ProcessRun limited = runProcess(program, args);
    // A value that is not a number is wrong usage, status 2, and the message names the variable.
    qputenv("QUELTO_CATEGORY_LIMIT_BYTES", "lots");
    const ProcessRun malformed = runProcess(program, args);
    // Cleared before the checks so a failure cannot leave the limit set for later runs.
    qunsetenv("QUELTO_CATEGORY_LIMIT_BYTES");
    QCOMPARE(limited.exitCode, 1);
    QVERIFY2(limited.err.contains("melebihi batas ukuran"), limited.err.constData());
    // The output folder is empty, so the refused category wrote nothing.
    QVERIFY(treeOf(ws.filePath(QStringLiteral("o"))).isEmpty());
    QCOMPARE(malformed.exitCode, 2);
    QVERIFY2(malformed.err.contains("QUELTO_CATEGORY_LIMIT_BYTES"), malformed.err.constData());

    // Without the variable, the same arguments and output folder succeed, which also relies on the
    // refused runs having left that folder empty.
    const ProcessRun opened = runProcess(program, args);
    QVERIFY2(opened.ok, opened.err.constData());
    QCOMPARE(ws.readFile(QStringLiteral("o/Dokumen/docs/bab 1/isi.txt")), QByteArray("isi dokumen\n").repeated(1000));
}

void TestQueltoPack::messagesFollowTheLanguage_data()
{
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("unknown"); // quelto-pack melt: wrong usage (2) in every case
    QTest::addColumn<QString>("refused"); // verify of a file that is no package
    QTest::addColumn<int>("refusedStatus");
    // The engine's own Indonesian message stays Indonesian in every language.
    QTest::newRow("id") << QByteArray("id") << QString::fromUtf8("perintah \"melt\" tidak dikenal")
                        << QString::fromUtf8("Terjadi kegagalan pada pemrosesan file RHS. (kode 6)") << 1;
    // Only the word before the number follows the language: "kode" in id and "code" in en.
    QTest::newRow("en") << QByteArray("en") << QString::fromUtf8("unknown command \"melt\"")
                        << QString::fromUtf8("Terjadi kegagalan pada pemrosesan file RHS. (code 6)") << 1;
    // A language the program does not have stops it before any work.
    QTest::newRow("unknown language") << QByteArray("fr") << QString::fromUtf8("QUELTO_LANG must be one of id, en")
                                      << QString::fromUtf8("QUELTO_LANG must be one of id, en") << 2;
}

void TestQueltoPack::messagesFollowTheLanguage()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, unknown);
    QFETCH(QString, refused);
    QFETCH(int, refusedStatus);
    const QString program = QStringLiteral(QUELTO_BINARY_DIR "/quelto-pack");
    // Kept so the earlier setting can be restored; isNull tells an unset variable from one set to
    // an empty value.
    const QByteArray previous = qgetenv("QUELTO_LANG");
    qputenv("QUELTO_LANG", language);
    const ProcessRun melt = runProcess(program, { QStringLiteral("melt") });
    const ProcessRun verify
        = runProcess(program, { QStringLiteral("verify"), m_ws.filePath(QStringLiteral("harga.txt")) });
    if (previous.isNull())
        qunsetenv("QUELTO_LANG");
    else
        qputenv("QUELTO_LANG", previous);
    // An unknown command is wrong usage in every language. An unknown language makes both runs
    // exit 2.
    QCOMPARE(melt.exitCode, 2);
    QVERIFY2(QString::fromUtf8(melt.err).contains(unknown), melt.err.constData());
    QCOMPARE(verify.exitCode, refusedStatus);
    QVERIFY2(QString::fromUtf8(verify.err).contains(refused), verify.err.constData());
}

QTEST_GUILESS_MAIN(TestQueltoPack)
#include "test_quelto_pack.moc"
