/*
 * Tests the packer plugin loaded from its shared library through QPluginLoader: its metadata and
 * names, a pack followed by an unpack, the refusals it reports at once, the code and text of a
 * later failure, how long names are shortened, the content key setting and the thread count it
 * passes to the engine. initTestCase loads the plugin once and makes the key pairs every test
 * uses; packRequest builds a base pack request that tests change field by field, and packAndWait
 * sends it and waits for packFinished. Refusals come back through the finished signal while pack
 * or unpack is still being called, and those calls return false.
 */
#include "../storage/LogCapture.h"
#include "KeyWrap.h"
#include "PackInterface.h"
#include "PackageTestSupport.h"
#include "PaketRHSReader.h"
#include "SignalWait.h"
#include "TestWorkspace.h"

#include <QCryptographicHash>
#include <QPluginLoader>
#include <QtTest>

#include <thread>

namespace {

// One entry of a request's "files" list: a display name, a category id and the paths packed under
// it.
QVariantMap fileItem(const QString& name, const QString& category, const QStringList& paths)
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("category"), category },
        { QStringLiteral("paths"), paths } };
}

} // namespace

class TestPackPlugin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void metadataAndNames();
    void packAndUnpackRoundTrip_data();
    void packAndUnpackRoundTrip();
    void sameFileNameIsRefusedWhileRunning();
    void refusals_data();
    void refusals();
    void failureCarriesCodeAndMessage();
    void longNamesAreShortenedOutsideThePriceEnvelope();
    void encryptContentUsesTheSetting();
    void threadCountReachesTheEngine_data();
    void threadCountReachesTheEngine();

private:
    QVariantMap packRequest(const TestWorkspace& ws, const QVariantList& files,
        const QString& filename = QStringLiteral("paket.rhs")) const;
    bool packAndWait(
        const QVariantMap& request, QVariantMap& finished, bool& status, QList<QVariantMap>* updates = nullptr);

    // Kept for the whole test case so metadataAndNames can read the metadata again and the
    // instance stays with its loader.
    QPluginLoader m_loader;
    PackInterface* m_plugin = nullptr;
    // The 2048-bit pair serves every request built by packRequest; the 4096-bit pair is used only
    // by a round-trip row.
    KeyWrap::KeyPair m_pair;
    KeyWrap::KeyPair m_pair4096;
};

void TestPackPlugin::initTestCase()
{
    m_loader.setFileName(QStringLiteral(QUELTO_PLUGIN_DIR "/libpacker.so"));
    // Checking the interface id before instance() makes a wrong library fail on a readable
    // comparison instead of a null cast.
    QCOMPARE(m_loader.metaData().value(QStringLiteral("IID")).toString(), QStringLiteral(PackInterface_iid));
    m_plugin = qobject_cast<PackInterface*>(m_loader.instance());
    QVERIFY2(m_plugin, qPrintable(m_loader.errorString()));
    m_pair = KeyWrap::generatePair(2048);
    m_pair4096 = KeyWrap::generatePair(4096);
    // An empty public text is taken as key generation having failed.
    QVERIFY(!m_pair.publicText.isEmpty() && !m_pair4096.publicText.isEmpty());
}

void TestPackPlugin::metadataAndNames()
{
    const QJsonObject meta = m_loader.metaData().value(QStringLiteral("MetaData")).toObject();
    QCOMPARE(meta.value(QStringLiteral("Keys")).toArray(), QJsonArray { QStringLiteral("packplugin") });
    QCOMPARE(m_loader.metaData().value(QStringLiteral("className")).toString(), QStringLiteral("PackPlugin"));
    QCOMPARE(m_plugin->name(), QStringLiteral("PackPlugin"));
    QCOMPARE(m_plugin->version(), QStringLiteral("1.0"));
    // No pack has been started yet, since test slots run in their declared order and this one
    // comes before every pack.
    QVERIFY(!m_plugin->isBusy());
}

QVariantMap TestPackPlugin::packRequest(
    const TestWorkspace& ws, const QVariantList& files, const QString& filename) const
{
    // The result folder is "packages" inside the workspace; "owner" is echoed back in the finished
    // map, which the round trip checks.
    return { { QStringLiteral("filename"), filename }, { QStringLiteral("publicKey"), m_pair.publicText },
        { QStringLiteral("resultDirPath"), ws.filePath(QStringLiteral("packages")) },
        { QStringLiteral("files"), files }, { QStringLiteral("companyName"), QStringLiteral("PT Penawar") },
        { QStringLiteral("druvoName"), QStringLiteral("DRUVO Kota") },
        { QStringLiteral("owner"), QStringLiteral("u1") } };
}

bool TestPackPlugin::packAndWait(
    const QVariantMap& request, QVariantMap& finished, bool& status, QList<QVariantMap>* updates)
{
    // The spies exist before pack() is called so a finish emitted quickly is still recorded.
    QSignalSpy done(m_plugin, SIGNAL(packFinished(QVariantMap, bool)));
    QSignalSpy progress(m_plugin, SIGNAL(packUpdated(QVariantMap)));
    // False either when the plugin refuses the request or when no packFinished comes within 60 s;
    // the outputs are then left as they were.
    if (!m_plugin->pack(request) || !waitForSignals(done, 1, 60000))
        return false;
    // Only the first packFinished is read; updates gets every packUpdated recorded so far, in
    // order.
    finished = done.first().at(0).toMap();
    status = done.first().at(1).toBool();
    if (updates)
        for (const auto& args : progress)
            updates->append(args.at(0).toMap());
    return true;
}

void TestPackPlugin::packAndUnpackRoundTrip_data()
{
    QTest::addColumn<bool>("many");
    QTest::addColumn<int>("bits");
    QTest::newRow("one category, 2048") << false << 2048;
    QTest::newRow("two categories, 4096") << true << 4096;
}

void TestPackPlugin::packAndUnpackRoundTrip()
{
    QFETCH(bool, many);
    QFETCH(int, bits);
    const auto& pair = bits == 4096 ? m_pair4096 : m_pair;
    TestWorkspace ws;
    // 10 bytes repeated 20000 times gives a 200000-byte file two folders deep, next to an empty
    // one whose zero size must survive.
    ws.writeFile(QStringLiteral("docs/a/b/surat.txt"), QByteArray("isi surat\n").repeated(20000));
    ws.writeFile(QStringLiteral("docs/kosong.txt"), QByteArray());
    ws.writeFile(QStringLiteral("harga.xlsx"), "harga");
    // A previous package at the result path is replaced by the new one.
    ws.writeFile(QStringLiteral("packages/paket.rhs"), "old");
    QVariantList files { fileItem(
        QStringLiteral("Administrasi"), QStringLiteral("administrasi"), { ws.filePath(QStringLiteral("docs")) }) };
    if (many)
        files << fileItem(QStringLiteral("Harga: penawaran."), QStringLiteral("harga"),
            { ws.filePath(QStringLiteral("harga.xlsx")) });
    QVariantMap request = packRequest(ws, files);
    // Replaces the base request's 2048-bit public key with the row's pair.
    request.insert(QStringLiteral("publicKey"), pair.publicText);
    QSignalSpy started(m_plugin, SIGNAL(packStarted(QVariantMap)));
    QVariantMap finished;
    bool status = false;
    QList<QVariantMap> updates;
    QVERIFY(packAndWait(request, finished, status, &updates));
    QVERIFY2(status, qPrintable(finished.value(QStringLiteral("errorMessage")).toString()));
    QCOMPARE(started.count(), 1);
    // Built with QDir::separator because the plugin's resultPath is compared as an exact string.
    const QString resultPath
        = ws.filePath(QStringLiteral("packages")) + QDir::separator() + QStringLiteral("paket.rhs");
    QCOMPARE(finished.value(QStringLiteral("resultPath")).toString(), resultPath);
    QCOMPARE(finished.value(QStringLiteral("owner")).toString(), QStringLiteral("u1"));
    QVERIFY(!finished.contains(QStringLiteral("errorMessage")));
    QVERIFY(!updates.isEmpty());
    QCOMPARE(updates.last().value(QStringLiteral("filename")).toString(), QStringLiteral("paket.rhs"));
    QVERIFY(updates.last().contains(QStringLiteral("phase")));
    // One entry only: the "old" file was replaced and nothing else was left beside the package.
    QCOMPARE(treeOf(ws.filePath(QStringLiteral("packages"))).size(), 1);

    const QVariantMap unpack { { QStringLiteral("filename"), QStringLiteral("paket.rhs") },
        { QStringLiteral("privateKey"), pair.privateText }, { QStringLiteral("sourcePath"), resultPath },
        { QStringLiteral("resultDirPath"), ws.filePath(QStringLiteral("opened")) } };
    QSignalSpy opened(m_plugin, SIGNAL(unpackFinished(QVariantMap, bool)));
    QSignalSpy openProgress(m_plugin, SIGNAL(unpackUpdated(QVariantMap)));
    QVERIFY(m_plugin->unpack(unpack));
    QVERIFY(waitForSignals(opened, 1, 60000));
    QVERIFY(opened.first().at(1).toBool());
    QVERIFY(openProgress.count() > 0);
    // The packed folder comes back under the category's display name, still carrying its own name
    // "docs".
    QVERIFY(sameTree(ws.filePath(QStringLiteral("docs")), ws.filePath(QStringLiteral("opened/Administrasi/docs"))));
    if (many)
        QCOMPARE(ws.readFile(QStringLiteral("opened/Harga  penawaran/harga.xlsx")), QByteArray("harga"));
    // The pattern matches only top-level folders, e.g. "Administrasi/" but not
    // "Administrasi/docs/" or any file, so it counts one folder per category.
    QCOMPARE(
        treeOf(ws.filePath(QStringLiteral("opened"))).filter(QRegularExpression(QStringLiteral("^[^/]*/$"))).size(),
        many ? 2 : 1);
}

void TestPackPlugin::sameFileNameIsRefusedWhileRunning()
{
    TestWorkspace ws;
    // 2 MiB so the first pack is still running when the second call for the same filename arrives.
    ws.writeFile(QStringLiteral("big.bin"), QByteArray(2 * 1024 * 1024, 'x'));
    const QVariantMap request = packRequest(
        ws, { fileItem(QStringLiteral("A"), QStringLiteral("x"), { ws.filePath(QStringLiteral("big.bin")) }) });
    QSignalSpy done(m_plugin, SIGNAL(packFinished(QVariantMap, bool)));
    // Refusals come through the generic finished signal, not packFinished, and are counted without
    // waiting, so they are emitted during the call.
    QSignalSpy refused(m_plugin, SIGNAL(finished(QVariantMap, bool)));
    QVERIFY(m_plugin->pack(request));
    QVERIFY(!m_plugin->pack(request));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.first().at(0).toMap().value(QStringLiteral("errorMessage")).toString(),
        QStringLiteral("Berkas sudah dalam proses."));
    QVERIFY(waitForSignals(done, 1, 60000));
    QVERIFY(done.first().at(1).toBool());
    // Once finished, the same name is accepted again.
    QVERIFY(m_plugin->pack(request));
    // Waits until the spy holds two finishes: the first pack and the one accepted after it.
    QVERIFY(waitForSignals(done, 2, 60000));
}

void TestPackPlugin::refusals_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");
    // "change" picks the field spoiled; an empty message means the refusal must hand back the
    // request itself.
    QTest::newRow("no files") << QStringLiteral("pack") << QStringLiteral("files")
                              << QStringLiteral("Tidak ada berkas untuk dienkripsi.");
    QTest::newRow("file name leaving the folder")
        << QStringLiteral("pack") << QStringLiteral("name") << QStringLiteral("Nama berkas tidak valid.");
    QTest::newRow("folder under a file") << QStringLiteral("pack") << QStringLiteral("folder")
                                         << QStringLiteral("Gagal membuat direktori.");
    QTest::newRow("bad public key") << QStringLiteral("pack") << QStringLiteral("key")
                                    << QStringLiteral("Gagal kunci publik tidak valid.");
    QTest::newRow("unpack folder under a file")
        << QStringLiteral("unpack") << QStringLiteral("folder") << QStringLiteral("Gagal membuat direktori.");
    QTest::newRow("bad private key") << QStringLiteral("unpack") << QStringLiteral("key") << QString();
}

void TestPackPlugin::refusals()
{
    QFETCH(QString, operation);
    QFETCH(QString, change);
    QFETCH(QString, message);
    TestWorkspace ws;
    // A plain file: the packed document, the unpack source, and a parent under which no folder can
    // be made.
    const QString blocker = ws.writeFile(QStringLiteral("file"), "x");
    QVariantMap request;
    if (operation == QLatin1String("pack")) {
        request = packRequest(ws, { fileItem(QStringLiteral("A"), QStringLiteral("x"), { blocker }) });
        if (change == QLatin1String("files"))
            request.insert(QStringLiteral("files"), QVariantList());
        if (change == QLatin1String("key"))
            request.insert(QStringLiteral("publicKey"), m_pair.privateText.left(40));
        if (change == QLatin1String("name"))
            request.insert(QStringLiteral("filename"), QStringLiteral("../keluar.rhs"));
    } else {
        // For the key row the public text stands in the private key field; the source is the plain
        // file, not a package.
        request = { { QStringLiteral("filename"), QStringLiteral("p.rhs") },
            { QStringLiteral("privateKey"), change == QLatin1String("key") ? m_pair.publicText : m_pair.privateText },
            { QStringLiteral("sourcePath"), blocker },
            { QStringLiteral("resultDirPath"), ws.filePath(QStringLiteral("out")) } };
    }
    if (change == QLatin1String("folder"))
        request.insert(QStringLiteral("resultDirPath"), QString(blocker + QStringLiteral("/below")));
    QSignalSpy refused(m_plugin, SIGNAL(finished(QVariantMap, bool)));
    QVERIFY(!(operation == QLatin1String("pack") ? m_plugin->pack(request) : m_plugin->unpack(request)));
    QCOMPARE(refused.count(), 1);
    const QVariantMap answer = refused.first().at(0).toMap();
    QVERIFY(!refused.first().at(1).toBool());
    // With no message the answer must equal the request map unchanged.
    if (message.isEmpty())
        QCOMPARE(answer, request);
    else
        QCOMPARE(answer.value(QStringLiteral("errorMessage")).toString(), message);
    // For the empty files row the refusal must come before the result folder is made; other rows
    // pass here whatever exists.
    QVERIFY(!QFile::exists(ws.filePath(QStringLiteral("packages"))) || change != QLatin1String("files"));
}

void TestPackPlugin::failureCarriesCodeAndMessage()
{
    TestWorkspace ws;
    // Not a package: unpack accepts the request and fails later through unpackFinished rather than
    // through a refusal.
    const QString bogus = ws.writeFile(QStringLiteral("bogus.rhs"), "not a package");
    const QVariantMap request { { QStringLiteral("filename"), QStringLiteral("bogus.rhs") },
        { QStringLiteral("privateKey"), m_pair.privateText }, { QStringLiteral("sourcePath"), bogus },
        { QStringLiteral("resultDirPath"), ws.filePath(QStringLiteral("out")) } };
    QSignalSpy done(m_plugin, SIGNAL(unpackFinished(QVariantMap, bool)));
    QVERIFY(m_plugin->unpack(request));
    QVERIFY(waitForSignals(done, 1, 30000));
    QVERIFY(!done.first().at(1).toBool());
    const QVariantMap answer = done.first().at(0).toMap();
    QCOMPARE(answer.value(QStringLiteral("lastErrorCode")).toInt(), 6);
    QCOMPARE(answer.value(QStringLiteral("errorMessage")).toString(),
        QStringLiteral(
            "Terjadi kegagalan pada pemrosesan file RHS. File paket rusak atau tidak lengkap; unduh ulang paketnya."));
    // treeOf gives an empty list for a missing folder too, so this holds whether or not out was
    // ever made.
    QVERIFY(treeOf(ws.filePath(QStringLiteral("out"))).isEmpty());
}

void TestPackPlugin::longNamesAreShortenedOutsideThePriceEnvelope()
{
    TestWorkspace ws;
    const QString doc = ws.writeFile(QStringLiteral("d.txt"), "d");
    // Names of 101 and 100 characters, one on each side of the point where shortening starts.
    const QString name101 = QString(101, QLatin1Char('n'));
    const QString name100 = QString(100, QLatin1Char('m'));
    const QVariantMap request = packRequest(ws,
        { fileItem(name101, QStringLiteral("administrasi-dan-teknis"), { doc }),
            fileItem(name101, QStringLiteral("harga"), { doc }),
            fileItem(name100, QStringLiteral("teknis"), { doc }) });
    QVariantMap finished;
    bool status = false;
    QVERIFY(packAndWait(request, finished, status));
    QVERIFY(status);
    PaketRHSReader reader;
    QString tag;
    QByteArray key;
    QCOMPARE(reader.readHeader(finished.value(QStringLiteral("resultPath")).toString(), tag, key), 0);
    // The over-long name in the "administrasi-dan-teknis" category becomes an identifier built
    // from the category id, the one in "harga" stays whole, and the 100-character name is kept.
    QCOMPARE(reader.fileCategoryIds(),
        (QStringList { QStringLiteral("Syarat Administrasi-dan-teknis 1"), name101, name100 }));
}

void TestPackPlugin::encryptContentUsesTheSetting()
{
    // Rebuilds the expected key: MD5 of the phrase's UTF-8 bytes, as upper-case hex, then Base64.
    const auto keyOf = [](const QString& phrase) {
        return QCryptographicHash::hash(phrase.toUtf8(), QCryptographicHash::Md5).toHex().toUpper().toBase64();
    };
    // Unset so the built-in phrase applies.
    qunsetenv("QUELTO_CONTENT_PASSPHRASE");
    const QVariantMap byDefault = m_plugin->encryptContent(QStringLiteral("isi"));
    QCOMPARE(byDefault.value(QStringLiteral("key")).toByteArray(), keyOf(QStringLiteral("KELORIBANTUSEP")));
    qputenv("QUELTO_CONTENT_PASSPHRASE", "LAINLAGIFRASE1");
    const QVariantMap changed = m_plugin->encryptContent(QStringLiteral("isi"));
    // Unset again before the comparison so a failing QCOMPARE cannot leave the variable set for
    // later tests.
    qunsetenv("QUELTO_CONTENT_PASSPHRASE");
    QCOMPARE(changed.value(QStringLiteral("key")).toByteArray(), keyOf(QStringLiteral("LAINLAGIFRASE1")));
}

QTEST_GUILESS_MAIN(TestPackPlugin)
void TestPackPlugin::threadCountReachesTheEngine_data()
{
    QTest::addColumn<QVariant>("threads");
    QTest::addColumn<int>("expected");
    QTest::newRow("one: the serial path") << QVariant(1) << 1;
    QTest::newRow("two") << QVariant(2) << 2;
    // hardware_concurrency may return 0; qMax keeps the expectation at least 1.
    QTest::newRow("not given: every core") << QVariant() << qMax(1, int(std::thread::hardware_concurrency()));
}

// The controller passes the thread setting as "threads"; sealing, the check of the fresh
// package and opening all run on that many threads, and the documents come out unchanged.
void TestPackPlugin::threadCountReachesTheEngine()
{
    QFETCH(QVariant, threads);
    QFETCH(int, expected);
    TestWorkspace ws;
    ws.writeFile(QStringLiteral("docs/surat.txt"), QByteArray("isi surat penawaran\n").repeated(50000));
    QVariantMap request = packRequest(ws,
        { fileItem(
            QStringLiteral("Administrasi"), QStringLiteral("administrasi"), { ws.filePath(QStringLiteral("docs")) }) });
    // Only a valid value is inserted, so the "not given" row sends no "threads" key at all.
    if (threads.isValid())
        request.insert(QStringLiteral("threads"), threads);
    // Created before packing so its lines cover sealing, the check and opening.
    LogCapture log;
    QVariantMap finished;
    bool status = false;
    QVERIFY(packAndWait(request, finished, status));
    QVERIFY2(status, qPrintable(finished.value(QStringLiteral("errorMessage")).toString()));

    QVariantMap unpack { { QStringLiteral("filename"), QStringLiteral("paket.rhs") },
        { QStringLiteral("privateKey"), m_pair.privateText },
        { QStringLiteral("sourcePath"), finished.value(QStringLiteral("resultPath")) },
        { QStringLiteral("resultDirPath"), ws.filePath(QStringLiteral("opened")) } };
    if (threads.isValid())
        unpack.insert(QStringLiteral("threads"), threads);
    QSignalSpy opened(m_plugin, SIGNAL(unpackFinished(QVariantMap, bool)));
    QVERIFY(m_plugin->unpack(unpack));
    QVERIFY(waitForSignals(opened, 1, 60000));
    QVERIFY(opened.first().at(1).toBool());
    QVERIFY(sameTree(ws.filePath(QStringLiteral("docs")), ws.filePath(QStringLiteral("opened/Administrasi/docs"))));

    // E.g. expected 2 looks for "sealing on 2 thread", which also matches "sealing on 2 threads".
    const QString count = QString::number(expected);
    QVERIFY2(log.contains(QStringLiteral("sealing on %1 thread").arg(count)), qPrintable(log.all().join('\n')));
    QVERIFY(log.contains(QStringLiteral("opening on %1 thread").arg(count)));
    // Every line of the form "...ing on N thread" must carry the same count, so a phase not
    // matched by name above cannot use a different one.
    for (const QString& line : log.all()) {
        if (line.contains(QStringLiteral(" thread")) && line.contains(QStringLiteral("ing on ")))
            QVERIFY2(line.contains(QStringLiteral("on %1 thread").arg(count)), qPrintable(line));
    }
}

#include "test_pack_plugin.moc"
