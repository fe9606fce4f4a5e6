/*
 * Checks the controller's file helpers against a real workspace folder: size texts and document
 * entries, package file names, the folder walks under data/biddings, package hashes, opening of
 * links and files, dialogs, dropped links, clipboard watching, clean-ups and window relays. Each
 * test gets a fresh CoreFixture whose workspace is also the working folder, so relative paths the
 * controller uses land inside it. Some slots are called by name through QMetaObject::invokeMethod
 * with the result preset to true, so a call that fails to run cannot pass as a false answer.
 */
#include "CoreFixture.h"
#include "FileHelpers.h"
#include "Utils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

class FilesTest : public QObject {
    Q_OBJECT

private slots:
    // The rows trace the unit steps: 1023 stays in bytes, 1024 becomes 1.00 KB, 1536 is 1536/1024
    // = 1.50 KB, and 2^50 shows as 1024.00 TB because no unit beyond TB appears; two decimals
    // always follow.
    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0.00 bytes";
        QTest::newRow("500") << qint64(500) << "500.00 bytes";
        QTest::newRow("1023") << qint64(1023) << "1023.00 bytes";
        QTest::newRow("1024") << qint64(1024) << "1.00 KB";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        QTest::newRow("1 MB") << (qint64(1) << 20) << "1.00 MB";
        QTest::newRow("5 GB") << (qint64(5) << 30) << "5.00 GB";
        QTest::newRow("2 TB") << (qint64(2) << 40) << "2.00 TB";
        QTest::newRow("beyond TB") << (qint64(1) << 50) << "1024.00 TB";
    }
    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileHelpers::sizeText(bytes), text);
        // A document entry right-justifies the size text to 10 characters: "1.50 KB" has 7, so
        // three spaces come before it; longer texts such as "1023.00 bytes" are kept whole.
        QCOMPARE(FileHelpers::documentEntry("a.pdf", bytes), "a.pdf - " + text.rightJustified(10, ' '));
    }

    void fileNames()
    {
        CoreFixture f;
        const QVariantMap ctx { { "owner", "u1" }, { "objId", 42 }, { "name", "harga" } };
        // Names follow {owner}-{objId}-{name} with .rhs unless another extension is given; a
        // missing name leaves empty braces.
        QCOMPARE(f.core->fileNameFromCtx(ctx), QString("{u1}-{42}-{harga}.rhs"));
        QCOMPARE(f.core->fileNameFromCtx(ctx, ".txt"), QString("{u1}-{42}-{harga}.txt"));
        QCOMPARE(f.core->fileNameFromCtx({ { "owner", "u1" }, { "objId", 42 } }), QString("{u1}-{42}-{}.rhs"));
    }

    // Related documents are the subfolders of
    // data/biddings/<owner>/<objId>/<packageOwner>/unpacked/<envelope>; here a plain folder is
    // listed, while the folder named <envelope>.rhs and a loose file are left out.
    void relatedDocs()
    {
        CoreFixture f;
        const QString base = "data/biddings/o/7/p/unpacked/env";
        f.ws.makeDir(base + "/doc one");
        f.ws.makeDir(base + "/env.rhs");
        f.ws.writeFile(base + "/loose.pdf", "x");
        const QVariantMap ctx { { "owner", "o" }, { "objId", "7" }, { "packageOwner", "p" }, { "envelope", "env" } };
        const QVariantList docs = f.core->checkRelatedDocs(ctx);
        QCOMPARE(docs.size(), 1);
        const QVariantMap doc = docs.first().toMap();
        QCOMPARE(doc.value("name").toString(), QString("doc one"));
        // href is the folder's absolute path, and size is a fixed text rather than a byte count.
        QCOMPARE(doc.value("href").toString(), f.ws.path() + "/" + base + "/doc one");
        QCOMPARE(doc.value("size").toString(), QString("Ukuran file"));
        // Another tender id has no such folder, so the list is empty.
        QVERIFY(f.core
                    ->checkRelatedDocs(
                        { { "owner", "o" }, { "objId", "8" }, { "packageOwner", "p" }, { "envelope", "env" } })
                    .isEmpty());
    }

    // Names from the page that are not one plain folder name are refused.
    void unsafeNames_data()
    {
        // Each row gives an owner or id that is empty, a single dot, two dots or contains a path
        // separator.
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("objId");
        QTest::newRow("dot dot owner") << ".."
                                       << "7";
        QTest::newRow("dot dot id") << "o"
                                    << "..";
        QTest::newRow("slash") << "o/7"
                               << "x";
        QTest::newRow("backslash") << "o\\7"
                                   << "x";
        QTest::newRow("empty") << ""
                               << "7";
        QTest::newRow("dot") << "."
                             << "7";
    }
    void unsafeNames()
    {
        QFETCH(QString, owner);
        QFETCH(QString, objId);
        CoreFixture f;
        // What a name like ".." would reach: a price folder outside the tender's folder.
        const QString outside = f.ws.makeDir("data/biddings/victim/unpacked/harga");
        f.ws.writeFile("data/biddings/victim/unpacked/harga/keep.pdf", "k");
        const QString inside = f.ws.makeDir("data/biddings/o/7/b/unpacked/harga");
        f.ws.makeDir("data/biddings/o/7/b/unpacked/env/doc");

        // Only owner or objId is unusable; packageOwner and envelope match real folders, so any
        // refusal comes from the checked names.
        const QVariantMap ctx { { "owner", owner }, { "objId", objId }, { "packageOwner", "b" },
            { "envelope", "env" } };
        // The clean-up must remove nothing: the price folder outside the tender's folder and the
        // one inside both have to survive.
        f.core->removeFileBukaPenawaran(ctx);
        bool result = true;
        QMetaObject::invokeMethod(f.core, "checkDirHarga", Q_RETURN_ARG(bool, result), Q_ARG(QVariantMap, ctx));
        QVERIFY(!result);
        QVERIFY(f.core->checkRelatedDocs(ctx).isEmpty());
        QVERIFY(QFile::exists(outside + "/keep.pdf"));
        QVERIFY(QDir(inside).exists());

        QVariantMap hashCtx { { "type", "rhs" }, { "userId", "1" }, { "lelangId", "2" }, { "envelope", "e" },
            { "owner", owner }, { "objId", objId }, { "name", "harga" } };
        // The hash lookup refuses the same names and answers with an empty string.
        QCOMPARE(f.core->fileHashSync(hashCtx), QString());
    }

    void sizeDocs()
    {
        CoreFixture f;
        // Each subfolder of docs is a category; "harga ~ Surat Penawaran" splits at " ~ " into
        // category harga and title Surat Penawaran, while abc, having no separator, gets the title
        // c checked below.
        f.ws.writeFile("docs/harga ~ Surat Penawaran/a.pdf", QByteArray(1536, 'a'));
        f.ws.writeFile("docs/abc/b.pdf", QByteArray(10, 'b'));
        // A file directly under docs is not a category.
        f.ws.writeFile("docs/loose.txt", "not a category");
        const QVariantList list = f.core->checkSizeDocs(f.ws.filePath("docs"));
        QCOMPARE(list.size(), 2);
        QVariantMap byCategory;
        for (const QVariant& item : list)
            byCategory.insert(item.toMap().value("category").toString(), item);
        QCOMPARE(byCategory.value("harga").toMap().value("title").toString(), QString("Surat Penawaran"));
        QCOMPARE(byCategory.value("abc").toMap().value("title").toString(), QString("c"));
        const QVariantList files = byCategory.value("harga").toMap().value("files").toList();
        QCOMPARE(files.size(), 1);
        // File entries use the document entry format, so 1536 bytes read as "a.pdf -    1.50 KB".
        QCOMPARE(files.first().toMap().value("fileName").toString(), QString("a.pdf -    1.50 KB"));
    }

    void priceDocumentSizes()
    {
        CoreFixture f;
        f.ws.writeFile("harga/big.xlsx", QByteArray(2048, 'x'));
        f.ws.writeFile("harga/small.pdf", QByteArray(10, 'x'));
        f.ws.writeFile("harga/.hidden", QByteArray(100, 'x'));
        // The link to big.xlsx must not be listed, while the hidden file is.
        QFile::link(f.ws.filePath("harga/big.xlsx"), f.ws.filePath("harga/link.xlsx"));
        const QVariantList list = f.core->checkSizeDocsHarga(f.ws.filePath("harga"));
        QStringList entries;
        for (const QVariant& item : list)
            entries << item.toMap().value("fileName").toString();
        // Entries come smallest first, 10, 100, then 2048 bytes, whatever their names.
        QCOMPARE(
            entries, (QStringList { "small.pdf - 10.00 bytes", ".hidden - 100.00 bytes", "big.xlsx -    2.00 KB" }));
    }

    void priceFolderIsWithdrawn()
    {
        CoreFixture f;
        const QVariantMap ctx { { "owner", "o" }, { "objId", "7" } };
        bool result = true;
        // Without any price folder the check answers false.
        QMetaObject::invokeMethod(f.core, "checkDirHarga", Q_RETURN_ARG(bool, result), Q_ARG(QVariantMap, ctx));
        QVERIFY(!result);
        f.ws.writeFile("data/biddings/o/7/b1/unpacked/harga/offer.pdf", "x");
        f.ws.makeDir("data/biddings/o/7/b1/unpacked/administrasi");
        // With a price folder under a package it still answers false, but that folder is removed
        // while administrasi stays.
        QMetaObject::invokeMethod(f.core, "checkDirHarga", Q_RETURN_ARG(bool, result), Q_ARG(QVariantMap, ctx));
        QVERIFY(!result);
        QVERIFY(!QDir(f.ws.filePath("data/biddings/o/7/b1/unpacked/harga")).exists());
        QVERIFY(QDir(f.ws.filePath("data/biddings/o/7/b1/unpacked/administrasi")).exists());
    }

    void fileHash()
    {
        CoreFixture f;
        // Hashes are MD5 in lower-case hex over the file's bytes.
        const auto md5 = [](const QByteArray& bytes) {
            return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        };
        // A package an older client left in packages/ is still found...
        f.ws.writeFile("packages/{u1}-{42}-{harga}.rhs", "package bytes");
        QVariantMap ctx { { "type", "rhs" }, { "userId", "1" }, { "lelangId", "2" }, { "envelope", "harga" },
            { "owner", "u1" }, { "objId", "42" }, { "name", "harga" } };
        QCOMPARE(f.core->fileHashSync(ctx), md5("package bytes"));
        // ...but the one sealing wrote into data/packages/ comes first.
        f.ws.writeFile("data/packages/{u1}-{42}-{harga}.rhs", "sealed bytes");
        QCOMPARE(f.core->fileHashSync(ctx), md5("sealed bytes"));
        QVariantMap other = ctx;
        // Another type, a missing lelangId or a name with no package file each give an empty
        // string.
        other["type"] = "pdf";
        QCOMPARE(f.core->fileHashSync(other), QString());
        other = ctx;
        other.remove("lelangId");
        QCOMPARE(f.core->fileHashSync(other), QString());
        other = ctx;
        other["name"] = "missing";
        QCOMPARE(f.core->fileHashSync(other), QString());
    }

    // Only an existing file inside the workspace and http or https addresses are opened; a path
    // that leaves the workspace through .. or a link is refused like any other row with an empty
    // expectation.
    void openExternally_data()
    {
        // {ws} is the user's workspace, {out} a folder beside it.
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("opened"); // "" when refused
        // Local files are opened as file URLs; the space stays readable in the URL's string form.
        QTest::newRow("workspace file") << "{ws}/docs/a b.pdf"
                                        << "file://{ws}/docs/a b.pdf";
        QTest::newRow("file outside") << "{out}/tool.sh"
                                      << "";
        QTest::newRow("dot-dot out of the workspace") << "{ws}/docs/../../{outName}/tool.sh"
                                                      << "";
        QTest::newRow("link out of the workspace") << "{ws}/docs/link.sh"
                                                   << "";
        QTest::newRow("missing file") << "{ws}/docs/none.pdf"
                                      << "";
        QTest::newRow("drive letter path") << "C:/docs/a.pdf"
                                           << "";
        QTest::newRow("http") << "http://host/x?y=1"
                              << "http://host/x?y=1";
        QTest::newRow("https") << "https://host/x?y=1"
                               << "https://host/x?y=1";
        // The scheme decides, so an http address inside a javascript URL does not make it
        // openable.
        QTest::newRow("javascript") << "javascript:alert('http://x')"
                                    << "";
        QTest::newRow("ftp") << "ftp://host/x"
                             << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>"
                              << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void openExternally()
    {
        QFETCH(QString, href);
        QFETCH(QString, opened);
        CoreFixture f;
        TestWorkspace outside;
        outside.writeFile("tool.sh", "#!/bin/sh\n");
        f.ws.writeFile("docs/a b.pdf", "%PDF");
        // A link inside the workspace points at the script outside it.
        QVERIFY(QFile::link(outside.filePath("tool.sh"), f.ws.filePath("docs/link.sh")));
        // fill turns the placeholders into real paths and is applied to the expected URL too, so
        // both sides name the same folders.
        const auto fill = [&](QString text) {
            return text.replace("{ws}", f.ws.path())
                .replace("{outName}", QFileInfo(outside.path()).fileName())
                .replace("{out}", outside.path());
        };
        f.core->fileOpenExternally({ { "href", fill(href) } });
        if (opened.isEmpty()) {
            // A refused target must not reach the screen at all.
            QCOMPARE(f.screen.openedUrls.size(), 0);
        } else {
            QCOMPARE(f.screen.openedUrls.size(), 1);
            QCOMPARE(f.screen.openedUrls.at(0).toString(), fill(opened));
        }
    }

    void saveAsAsksTheScreen()
    {
        CoreFixture f;
        f.screen.chosenSaveFile = "/home/u/offer.xlsx";
        QCOMPARE(f.core->onFileSaveAs({}), QString("/home/u/offer.xlsx"));
        QCOMPARE(f.screen.saveDialogs, QStringList { "Simpan templat||Berkas templat penawaran (*.xlsx)" });
        // A controller built from a null argument alone answers with an empty path.
        Core headless(nullptr);
        QCOMPARE(headless.onFileSaveAs({}), QString());
    }

    void smallTextFiles()
    {
        CoreFixture f;
        // The resource path is relative, so it resolves against the working folder, which is the
        // workspace.
        const QString path = Utils::resourcePath("html/js/rz40/validationfile.txt");
        QVERIFY2(QFileInfo(path).isRelative(), "a validation file lies beside the test program");
        // Without the file the answer is empty; with it only the last line comes back with its
        // newline kept, and a single line without newline comes back whole.
        QCOMPARE(f.core->readFilesExtention(), QString());
        f.ws.writeFile("html/js/rz40/validationfile.txt", "first\nsecond\nlast\n");
        QCOMPARE(f.core->readFilesExtention(), QString("last\n"));
        f.ws.writeFile("html/js/rz40/validationfile.txt", "only");
        QCOMPARE(f.core->readFilesExtention(), QString("only"));

        // The address depends on the machine, so only its form is checked: empty or
        // colon-separated.
        const QString mac = f.core->getMacAddress();
        QVERIFY(mac.isEmpty() || mac.contains(':'));
    }

    void links()
    {
        CoreFixture f;
        QSignalSpy dropped(f.core, &Core::linkDropped);
        // The last part of the dropped URL is base64 of a JSON object holding access_token and
        // root_url.
        const QByteArray payload = QByteArray("{\"access_token\":\"tok\",\"root_url\":\"https://svc/x\"}").toBase64();
        f.core->linkDrop({ { "url", QUrl("https://svc/link/" + QString::fromLatin1(payload)) } });
        f.core->linkDrop({ { "url", QUrl("https://svc/link/not-base64-json") } });
        QCOMPARE(dropped.count(), 2);
        // The answer renames the fields, builds url as root_url + "?access_token=" + the token and
        // adds success true; an undecodable last part gives only success false.
        QCOMPARE(dropped.at(0).first().toMap(),
            (QVariantMap { { "accessToken", "tok" }, { "rootUrl", "https://svc/x" },
                { "url", "https://svc/x?access_token=tok" }, { "success", true } }));
        QCOMPARE(dropped.at(1).first().toMap(), (QVariantMap { { "success", false } }));

        QSignalSpy entered(f.core, &Core::linkEntered);
        QSignalSpy left(f.core, &Core::linkLeaved);
        // Enter and leave relay the page's map unchanged.
        f.core->linkEnter({ { "a", 1 } });
        f.core->linkLeave({ { "b", 2 } });
        QCOMPARE(entered.first().first().toMap(), (QVariantMap { { "a", 1 } }));
        QCOMPARE(left.first().first().toMap(), (QVariantMap { { "b", 2 } }));
    }

    void clipboardWatch_data()
    {
        // The flag is true when any URL on the clipboard uses http or https; ftp or plain words
        // give false.
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("flag");
        QTest::newRow("https") << QList<QUrl> { QUrl("https://svc/link/abc") } << true;
        QTest::newRow("http") << QList<QUrl> { QUrl("http://svc") } << true;
        QTest::newRow("ftp") << QList<QUrl> { QUrl("ftp://svc/file") } << false;
        QTest::newRow("words") << QList<QUrl> { QUrl("just some words", QUrl::TolerantMode) } << false;
        QTest::newRow("one of several") << QList<QUrl> { QUrl("file:///x"), QUrl("https://svc/y") } << true;
    }
    void clipboardWatch()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, flag);
        CoreFixture f;
        QSignalSpy spy(f.core, &Core::clipboardHasValidUrl);
        // With drops turned off a clipboard change emits nothing; turning them on also sets the
        // screen's flag and makes each change emit exactly one answer.
        f.core->parentAcceptDrops({ { "acceptDrops", false } });
        f.screen.setClipboard(urls);
        QCOMPARE(spy.count(), 0);
        f.core->parentAcceptDrops({ { "acceptDrops", true } });
        QVERIFY(f.screen.acceptDrops);
        f.screen.setClipboard(urls);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toBool(), flag);
    }

    void cleanUps()
    {
        CoreFixture f;
        f.ws.writeFile("data/biddings/o/7/b1/unpacked/harga/x.pdf", "x");
        f.ws.writeFile("data/biddings/o/7/b2/unpacked/harga/y.pdf", "y");
        f.ws.writeFile("data/biddings/o/7/b2/unpacked/administrasi/z.pdf", "z");
        // This price folder lies outside data/biddings and is reachable only through the link
        // inside the tender's folder, so it must survive.
        f.ws.writeFile("outside/unpacked/harga/keep.pdf", "k");
        QFile::link(f.ws.filePath("outside"), f.ws.filePath("data/biddings/o/7/linked"));
        // Every package's price folder under the tender is removed, while other folders of a
        // package stay.
        f.core->removeFileBukaPenawaran({ { "owner", "o" }, { "objId", "7" } });
        QVERIFY(!QDir(f.ws.filePath("data/biddings/o/7/b1/unpacked/harga")).exists());
        QVERIFY(!QDir(f.ws.filePath("data/biddings/o/7/b2/unpacked/harga")).exists());
        QVERIFY(QFile::exists(f.ws.filePath("data/biddings/o/7/b2/unpacked/administrasi/z.pdf")));
        QVERIFY(QFile::exists(f.ws.filePath("outside/unpacked/harga/keep.pdf")));

        f.ws.writeFile("data/packages/p.rhs", "p");
        f.ws.writeFile("data/receipts/r.pdf", "r");
        // removeFileRHS deletes the packages and receipts folders but leaves data/biddings.
        f.core->removeFileRHS();
        QVERIFY(!QDir(f.ws.filePath("data/packages")).exists());
        QVERIFY(!QDir(f.ws.filePath("data/receipts")).exists());
        QVERIFY(QDir(f.ws.filePath("data/biddings")).exists());

        f.ws.writeFile("data/temp/t", "t");
        f.ws.writeFile("data/sessions/s.qlt", "s");
        QSignalSpy reload(f.core, &Core::reloadRequested);
        // reload emits one reload request and deletes the temporary and session folders.
        f.core->reload();
        QCOMPARE(reload.count(), 1);
        QVERIFY(!QDir(f.ws.filePath("data/temp")).exists());
        QVERIFY(!QDir(f.ws.filePath("data/sessions")).exists());

        f.ws.writeFile("a.gbg", "g");
        f.ws.writeFile("b.vqzlog", "v");
        f.ws.writeFile("c.txt", "c");
        // Each clean-up deletes files of its own extension in the working folder and leaves the
        // rest.
        QMetaObject::invokeMethod(f.core, "removeGbgFiles");
        QVERIFY(!QFile::exists(f.ws.filePath("a.gbg")));
        QVERIFY(QFile::exists(f.ws.filePath("b.vqzlog")));
        QMetaObject::invokeMethod(f.core, "removeVqzLog");
        QVERIFY(!QFile::exists(f.ws.filePath("b.vqzlog")));
        QVERIFY(QFile::exists(f.ws.filePath("c.txt")));
    }

    void clearData()
    {
        CoreFixture f;
        f.core->clearData("k"); // no session store: nothing happens
        auto* session = new StorageCipher;
        QVERIFY(session->open(f.ws.path().toUtf8() + "::s", "p"));
        f.core->setSession(session);
        session->set("k:harga", "1");
        session->set("k:administrasi-dan-teknis", "2");
        session->set("k:other", "3");
        // Only the entries for the key's harga and administrasi-dan-teknis parts are removed;
        // k:other stays.
        f.core->clearData("k");
        QCOMPARE(session->keys(), QStringList { "k:other" });
    }

    void windowRelays()
    {
        CoreFixture f;
        QSignalSpy resized(f.core, &Core::mainWindowResizeIsRequested);
        // A resize is relayed unchanged as a request signal.
        f.core->mainWindowIsResized(QSize(800, 600));
        QCOMPARE(resized.first().first().toSize(), QSize(800, 600));
        // The page URL is set as the url property of the controller's parent.
        f.core->parentSetUrl({ { "url", "https://svc/page" } });
        QCOMPARE(f.host.property("url").toUrl(), QUrl("https://svc/page"));
    }
};

QTEST_MAIN(FilesTest)
#include "tst_files.moc"
