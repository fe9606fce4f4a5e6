/*
 * Drives one tender end to end against a real service. initTestCase starts the service, reads its
 * demo users, writes each bidder's document files, opens the window, and registers and logs in a
 * user with a workspace folder. QtTest runs the slots in declaration order, and they share state
 * through the members. Each bidder's offer fills m_tenderId, m_envelopes and the Bidder records,
 * which the committee slot uses to open and rank the offers. The last slot searches the log
 * gathered by keepLogLine and the service's log for secrets.
 */
#include "AppWindow.h"
#include "Core.h"
#include "Page.h"
#include "PageDriver.h"
#include "ServiceProcess.h"
#include "Settings.h"
#include "TestWorkspace.h"
#include "Workbook.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Everything the program logs while the test runs, every category switched on.
QMutex logLock;
// Logging may come from any thread, so every access goes through logLock.
QByteArray programLog;

void keepLogLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    const QByteArray category(context.category ? context.category : "default");
    const QByteArray line = category + ": " + message.toUtf8() + '\n';
    // The test's own notes, and with QUELTO_E2E_VERBOSE=1 everything, also reach stderr.
    static const bool verbose = qEnvironmentVariableIntValue("QUELTO_E2E_VERBOSE") == 1;
    // Only categories starting with quelto are held back from stderr, so the test's own qDebug
    // lines, filed as default, always show.
    if (verbose || !category.startsWith("quelto"))
        fputs(line.constData(), stderr);
    QMutexLocker locker(&logLock);
    programLog += line;
}

QByteArray randomBytes(qint64 size, quint32 seed)
{
    // Filled four bytes at a time from a seeded generator, so a file has the same content on every
    // run; every size used here is a multiple of four.
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), static_cast<qsizetype>(size / 4));
    return bytes;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below folder whose name is name.
QStringList findFiles(const QString& folder, const QString& name)
{
    QStringList found;
    // Searches recursively and includes hidden files; the name acts as a name filter on file names
    // at any depth.
    QDirIterator it(folder, { name }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

// A whole tender on one machine: the real window with its page host, controller and plugins,
// offscreen, against a real quelto-service with its demo data. Every step is taken with the
// workflow pages' own buttons and the file dialogs of the window; what came out is checked
// outside the program, in the files of both sides.
class TestE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void biddersSealAndSendTheirOffers();
    void committeeOpensAndRanksTheOffers();
    void noSecretReachesALog();

private:
    // What the test knows of one demo bidder: its service identity, the price it offered and what
    // it sealed, kept to check the copies on the service and on the committee side.
    struct Bidder {
        QString id;
        QString token;
        QString docs; // the folder of the bidder's own documents
        // Set from the bidder's position in the user list: 150,000,000 for the first, 125,000,000
        // for the second, 100,000,000 for the third.
        double unitPrice = 0;
        // unitPrice plus 11 percent, set once the page has read the workbook back.
        double total = 0;
        // The hash shown after sending; it must be 32 lowercase hex characters.
        QString receiptHash;
        QMap<QString, QStringList> documents; // envelope -> the documents sealed into it
    };

    // Thin forwards to PageDriver, so each step reads as the id of the page element it uses.
    Page* page() const { return m_window->page(); }
    QVariant js(const QString& script) const { return m_driver->js(script); }
    QString text(const QString& id) const { return m_driver->text(id); }
    bool exists(const QString& selector) const { return m_driver->exists(selector); }
    void click(const QString& id) { m_driver->click(id); }
    void enter(const QString& id, const QString& value, const QString& event = QStringLiteral("input"))
    {
        m_driver->enter(id, value, event);
    }
    bool waitForPage(const QString& path, const QString& token = QString())
    {
        return m_driver->waitForPage(path, token);
    }
    bool waitForMessage(const QString& id, const QString& kind, int timeoutMs)
    {
        return m_driver->waitForMessage(id, kind, timeoutMs);
    }
    bool pressWithDialog(const QString& buttonId, const QStringList& paths)
    {
        return m_driver->pressWithDialog(buttonId, paths);
    }
    void saveScreenshot(const QString& name, const QString& showId = QString())
    {
        m_driver->saveScreenshot(name, showId);
    }
    void openServiceAs(const Bidder& bidder);
    // Follows the demo link of the page to the other user.
    void switchTo(const QString& userId);
    void offerOf(Bidder& bidder);
    // The folder chosen as the user's workspace; the controller's packages, receipts and opened
    // documents are looked for below it.
    QString workspace() const { return m_ws->filePath(QStringLiteral("workspace")); }

    std::unique_ptr<TestWorkspace> m_ws;
    std::unique_ptr<ServiceProcess> m_service;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<PageDriver> m_driver;
    QString m_previousFolder;
    // Used to register and log in, and later searched for in the logs as a secret.
    QString m_password = QStringLiteral("Rahasia-e2e-7731");
    QList<Bidder> m_bidders;
    QString m_committeeId;
    QString m_committeeToken;
    QString m_tenderId;
    QStringList m_envelopes;
    // Null until keepLogLine is installed, so cleanupTestCase puts back a handler only when one
    // was replaced.
    QtMessageHandler m_previousHandler = nullptr;
};

void TestE2e::initTestCase()
{
    // Without the service program the whole test is skipped rather than failed.
    if (!QFile::exists(ServiceProcess::programPath()))
        QSKIP("quelto-service is not built in this tree");
    m_ws = std::make_unique<TestWorkspace>();
    m_previousFolder = QDir::currentPath();
    // The source html folder is reached through a link in the test workspace, which then becomes
    // the current folder, so a relative html path resolves there.
    QVERIFY(QFile::link(QStringLiteral(QUELTO_SOURCE_DIR "/html"), m_ws->filePath(QStringLiteral("html"))));
    QDir::setCurrent(m_ws->path());
    m_ws->makeDir(QStringLiteral("workspace"));

    QLoggingCategory::setFilterRules(QStringLiteral("quelto.*=true"));
    m_previousHandler = qInstallMessageHandler(keepLogLine);

    m_service = std::make_unique<ServiceProcess>();
    QString error;
    QVERIFY2(m_service->start(m_ws->filePath(QStringLiteral("service")),
                 QStringLiteral(QUELTO_SOURCE_DIR "/tools/quelto-service/pages"), &error),
        qPrintable(error));
    const QJsonArray users = m_service->demoUsers();
    // Each generated file takes the next seed, so no two files share content.
    quint32 seed = 21;
    for (const QJsonValue& value : users) {
        const QJsonObject user = value.toObject();
        const QString id = user.value(QStringLiteral("id")).toString();
        const QString token = user.value(QStringLiteral("token")).toString();
        // Only the first panitia user becomes the committee member. Every peserta user becomes a
        // bidder, in the order the file lists them.
        if (user.value(QStringLiteral("role")).toString() == QLatin1String("panitia") && m_committeeId.isEmpty()) {
            m_committeeId = id;
            m_committeeToken = token;
        } else if (user.value(QStringLiteral("role")).toString() == QLatin1String("peserta")) {
            Bidder bidder;
            bidder.id = id;
            bidder.token = token;
            // Each bidder offers less than the one before, so the ranking reverses the order
            // in which the offers arrived.
            bidder.unitPrice = 150000000.0 - 25000000.0 * m_bidders.size();
            bidder.docs = m_ws->makeDir(QStringLiteral("docs-") + id);
            // The sizes are 2 MiB, 1 MiB and 768 KiB (786,432 bytes). The 1 MiB file is the one
            // later expected to show as 1.00 MB.
            m_ws->writeFile(QStringLiteral("docs-%1/akta-pendirian.pdf").arg(id), randomBytes(2 << 20, ++seed));
            m_ws->writeFile(QStringLiteral("docs-%1/metode-kerja.pdf").arg(id), randomBytes(1 << 20, ++seed));
            m_ws->writeFile(QStringLiteral("docs-%1/surat-penawaran.pdf").arg(id), randomBytes(768 << 10, ++seed));
            m_bidders << bidder;
        }
    }
    QVERIFY2(!m_bidders.isEmpty() && !m_committeeId.isEmpty(), "the demo has a bidder and a committee member");

    m_window = std::make_unique<AppWindow>();
    m_window->resize(1180, 900);
    m_window->show();
    m_driver = std::make_unique<PageDriver>(m_window.get());
    QVERIFY(waitForPage(Page::localPageUrl(QStringLiteral("html/index.html")).path()));
    // The storage must exist, and background work in the global pool must be finished, before the
    // start page's forms are used.
    QTRY_VERIFY_WITH_TIMEOUT(page()->core()->storage() != nullptr, 15000);
    QThreadPool::globalInstance()->waitForDone();

    // The person registers, logs in and chooses a workspace folder on the start page.
    enter(QStringLiteral("register-username"), QStringLiteral("uji"));
    enter(QStringLiteral("register-password"), m_password);
    enter(QStringLiteral("register-password2"), m_password);
    click(QStringLiteral("register-button"));
    QTRY_VERIFY_WITH_TIMEOUT(text(QStringLiteral("register-message")).contains(QStringLiteral("registered")), 15000);
    enter(QStringLiteral("login-username"), QStringLiteral("uji"));
    enter(QStringLiteral("login-password"), m_password);
    click(QStringLiteral("login-button"));
    QTRY_VERIFY_WITH_TIMEOUT(page()->core()->userActive() == QLatin1String("uji"), 15000);
    // The button opens a folder dialog, which the driver answers with the workspace path.
    QVERIFY(pressWithDialog(QStringLiteral("workspace-button"), { workspace() }));
    // Compared as canonical paths, so that two spellings of the same folder still match.
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(page()->core()->userWorkspace()).canonicalPath(), QDir(workspace()).canonicalPath(), 5000);
}

void TestE2e::cleanupTestCase()
{
    // The driver goes before the window it drives, and background tasks finish before the service
    // is stopped. The handler and filter rules are restored last, once nothing is left to log.
    m_driver.reset();
    m_window.reset();
    QThreadPool::globalInstance()->waitForDone();
    if (m_service)
        m_service->stop();
    if (m_previousHandler)
        qInstallMessageHandler(m_previousHandler);
    QLoggingCategory::setFilterRules(QString());
    QDir::setCurrent(m_previousFolder);
}

void TestE2e::openServiceAs(const Bidder& bidder)
{
    // Only the first bidder enters the service this way; each later user arrives through a switch
    // link.
    enter(QStringLiteral("service-url"), m_service->url(QStringLiteral("/app/index.html")).toString());
    enter(QStringLiteral("service-token"), bidder.token);
    click(QStringLiteral("service-button"));
}

void TestE2e::switchTo(const QString& userId)
{
    // The link may not be there at once, so it is waited for for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(exists(QStringLiteral("#switch-") + userId), 10000);
    click(QStringLiteral("switch-") + userId);
}

// One bidder's offer, from the open tenders to the receipt and the history.
void TestE2e::offerOf(Bidder& bidder)
{
    // Takes the first listed tender. Its button id is choose- followed by the tender id, so
    // cutting off the prefix gives m_tenderId, which later checks and package names use.
    QTRY_VERIFY_WITH_TIMEOUT(exists(QStringLiteral("#tenders button")), 15000);
    const QString buttonId = js(QStringLiteral("document.querySelector('#tenders button').id")).toString();
    m_tenderId = buttonId.mid(QStringLiteral("choose-").size());
    click(buttonId);
    QVERIFY(waitForMessage(QStringLiteral("session-message"), QStringLiteral("ok"), 20000));
    m_envelopes
        = js(QStringLiteral("QueltoBidder.state.tender.envelopes.join(',')")).toString().split(QLatin1Char(','));
    // The tender must have exactly two envelopes, one of them harga; the other is treated as the
    // administrative one, whichever position it holds.
    QVERIFY2(
        m_envelopes.contains(QStringLiteral("harga")) && m_envelopes.size() == 2, qPrintable(m_envelopes.join(' ')));
    const QString administrative = m_envelopes.at(m_envelopes.at(0) == QLatin1String("harga") ? 1 : 0);

    // The administrative and technical documents, one dialog per category.
    const QString deed = bidder.docs + QStringLiteral("/akta-pendirian.pdf");
    const QString method = bidder.docs + QStringLiteral("/metode-kerja.pdf");
    // Category 0 gets the deed and category 1 the method file, each through its own dialog.
    QVERIFY(pressWithDialog(QStringLiteral("pick-%1-0").arg(administrative), { deed }));
    QVERIFY(pressWithDialog(QStringLiteral("pick-%1-1").arg(administrative), { method }));
    // The method file is 1<<20 bytes and must be listed as 1.00 MB.
    QTRY_VERIFY_WITH_TIMEOUT(
        text(QStringLiteral("files-%1-1").arg(administrative)).contains(QStringLiteral("1.00 MB")), 5000);
    QVERIFY(text(QStringLiteral("files-%1-0").arg(administrative)).contains(QStringLiteral("akta-pendirian.pdf")));
    // Kept so the committee slot can compare each opened copy with these originals.
    bidder.documents[administrative] = QStringList { deed, method };

    // The price offer: typed in, written to the template, priced in a spreadsheet program
    // and read back.
    enter(QStringLiteral("item-0-name"), QStringLiteral("Pembangunan gedung kantor"));
    enter(QStringLiteral("item-0-unit1"), QStringLiteral("paket"));
    enter(QStringLiteral("item-0-volume1"), QStringLiteral("1"));
    enter(QStringLiteral("item-0-price"), QStringLiteral("99"));
    enter(QStringLiteral("item-0-tax"), QStringLiteral("11"));
    const QString workbook = bidder.docs + QStringLiteral("/penawaran-harga.xlsx");
    QVERIFY(pressWithDialog(QStringLiteral("template-button"), { workbook }));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(workbook), 5000);
    {
        Workbook sheet;
        QVERIFY2(sheet.open(workbook), qPrintable(sheet.errorString()));
        QCOMPARE(sheet.value(QStringLiteral("A8")).toString(), QStringLiteral("Pembangunan gedung kantor"));
        // The typed price of 99 is not what counts: D8 gets unitPrice, and the page's total is
        // checked against the value read back.
        QVERIFY(sheet.writeValue(QStringLiteral("D8"), bidder.unitPrice, QStringLiteral("#,##0.00")));
        QVERIFY(sheet.saveAs(workbook));
    }
    QVERIFY(pressWithDialog(QStringLiteral("read-workbook-button"), { workbook }));
    QVERIFY(waitForMessage(QStringLiteral("price-message"), QStringLiteral("ok"), 5000));
    // For 150,000,000 this gives 150,000,000 + 16,500,000 = 166,500,000. QCOMPARE on doubles
    // allows for rounding.
    bidder.total = bidder.unitPrice + bidder.unitPrice * 11 / 100;
    QCOMPARE(js(QStringLiteral("QueltoPrice.total()")).toDouble(), bidder.total);

    const QString letter = bidder.docs + QStringLiteral("/surat-penawaran.pdf");
    // Both files of the harga category are chosen in a single dialog.
    QVERIFY(pressWithDialog(QStringLiteral("pick-harga-0"), { workbook, letter }));
    QTRY_VERIFY_WITH_TIMEOUT(
        text(QStringLiteral("files-harga-0")).contains(QStringLiteral("surat-penawaran.pdf")), 5000);
    QVERIFY(text(QStringLiteral("files-harga-0")).contains(QStringLiteral("penawaran-harga.xlsx")));
    bidder.documents[QStringLiteral("harga")] = QStringList { workbook, letter };
    saveScreenshot(QStringLiteral("bidder-offer.png"), QStringLiteral("offer-card"));

    // Sealing, then sending.
    click(QStringLiteral("seal-button"));
    QVERIFY(waitForMessage(QStringLiteral("seal-message"), QStringLiteral("ok"), 120000));
    click(QStringLiteral("upload-button"));
    QVERIFY(waitForMessage(QStringLiteral("upload-message"), QStringLiteral("ok"), 60000));
    QVERIFY(waitForMessage(QStringLiteral("receipt-message"), QStringLiteral("ok"), 30000));
    bidder.receiptHash = text(QStringLiteral("receipt-hash"));
    // The receipt hash must be exactly 32 lowercase hexadecimal characters.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(bidder.receiptHash).hasMatch(),
        qPrintable(bidder.receiptHash));
    // The history now tells of the packages received and the receipt kept.
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("document.querySelectorAll('#history tr').length")).toInt() >= 2, 15000);
    saveScreenshot(QStringLiteral("bidder-sent.png"), QStringLiteral("send-card"));
}

void TestE2e::biddersSealAndSendTheirOffers()
{
    for (int i = 0; i < m_bidders.size(); ++i) {
        Bidder& bidder = m_bidders[i];
        // The first bidder enters by URL and token; each later one uses the demo switch link on
        // the page of the bidder before.
        if (i == 0)
            openServiceAs(bidder);
        else
            switchTo(bidder.id);
        QVERIFY(waitForPage(QStringLiteral("/app/peserta.html"), bidder.token));
        offerOf(bidder);
        // A failed QVERIFY inside offerOf only leaves offerOf, so the failure is checked here
        // before going on.
        if (QTest::currentTestFailed())
            return;

        // The service holds each package byte for byte as the bidder sealed it.
        for (const QString& envelope : qAsConst(m_envelopes)) {
            // Bidder, tender and envelope are each wrapped in braces. The same name must exist in
            // the workspace and exactly once under the service's data folder, with equal bytes.
            const QString name = QStringLiteral("{%1}-{%2}-{%3}.rhs").arg(bidder.id, m_tenderId, envelope);
            const QByteArray sealed = fileBytes(workspace() + QStringLiteral("/data/packages/") + name);
            // Every envelope holds at least one random file of 768 KiB or more, so a sealed
            // package is expected to exceed 512 KiB (524,288 bytes).
            QVERIFY2(sealed.size() > (512 << 10), qPrintable(name));
            const QStringList held = findFiles(m_service->dataFolder(), name);
            QCOMPARE(held.size(), 1);
            QVERIFY2(fileBytes(held.first()) == sealed, qPrintable(held.first()));
        }
        // The receipt the bidder saw is the one kept on both sides.
        QCOMPARE(QString::fromLatin1(fileBytes(workspace() + QStringLiteral("/data/receipts/hash.txt"))).trimmed(),
            bidder.receiptHash);
        bool kept = false;
        // Any file below the service's data folder with receipt in its path counts if its bytes
        // contain the hash.
        QDirIterator receipts(m_service->dataFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (receipts.hasNext()) {
            const QString path = receipts.next();
            if (path.contains(QLatin1String("receipt")) && fileBytes(path).contains(bidder.receiptHash.toLatin1()))
                kept = true;
        }
        QVERIFY2(kept, "the service keeps the receipt text with the hash the bidder saw");
    }
}

void TestE2e::committeeOpensAndRanksTheOffers()
{
    // Needs the tender chosen in the bidders' slot.
    QVERIFY(!m_tenderId.isEmpty());
    switchTo(m_committeeId);
    QVERIFY(waitForPage(QStringLiteral("/app/panitia.html"), m_committeeToken));
    QTRY_VERIFY_WITH_TIMEOUT(exists(QStringLiteral("#choose-") + m_tenderId), 15000);
    click(QStringLiteral("choose-") + m_tenderId);
    QVERIFY(waitForMessage(QStringLiteral("session-message"), QStringLiteral("ok"), 20000));

    // The price envelope last: ranking reads the opened price offers.
    QStringList envelopes = m_envelopes;
    std::sort(envelopes.begin(), envelopes.end(), [](const QString& a, const QString& b) {
        return (a == QLatin1String("harga")) < (b == QLatin1String("harga"));
    });
    for (const QString& envelope : qAsConst(envelopes)) {
        enter(QStringLiteral("envelope"), envelope, QStringLiteral("change"));
        QVERIFY(waitForMessage(QStringLiteral("packages-message"), QStringLiteral("ok"), 15000));
        // Every bidder's package must be listed for the chosen envelope.
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('#packages tr').length")).toInt(), m_bidders.size());
        click(QStringLiteral("download-button"));
        QVERIFY(waitForMessage(QStringLiteral("download-message"), QStringLiteral("ok"), 60000));
        click(QStringLiteral("open-button"));
        QVERIFY(waitForMessage(QStringLiteral("open-message"), QStringLiteral("ok"), 120000));
        if (envelope != QLatin1String("harga"))
            saveScreenshot(QStringLiteral("committee-opened.png"), QStringLiteral("documents-card"));

        // Every document the bidders sealed comes out of the opened package unchanged.
        for (const Bidder& bidder : qAsConst(m_bidders)) {
            QVERIFY(exists(QStringLiteral("#documents-") + bidder.id));
            // Opened documents are looked for per committee member, tender, bidder and envelope
            // below the workspace.
            const QString opened = workspace()
                + QStringLiteral("/data/biddings/%1/%2/%3/unpacked/%4")
                      .arg(m_committeeId, m_tenderId, bidder.id, envelope);
            // value() gives an empty list for an envelope with no recorded documents, and then
            // nothing is compared.
            for (const QString& original : bidder.documents.value(envelope)) {
                const QStringList copies = findFiles(opened, QFileInfo(original).fileName());
                QCOMPARE(copies.size(), 1);
                QVERIFY2(fileBytes(copies.first()) == fileBytes(original), qPrintable(copies.first()));
            }
        }
    }

    click(QStringLiteral("sort-button"));
    QVERIFY(waitForMessage(QStringLiteral("sort-message"), QStringLiteral("ok"), 30000));
    saveScreenshot(QStringLiteral("committee-ranking.png"), QStringLiteral("ranking-card"));
    // Reads the data-bidder attribute of each ranking row, in table order, into a list of ids.
    const QStringList ranked
        = js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#ranking tr'),"
                            " function (row) { return row.getAttribute('data-bidder'); }).join(',')"))
              .toString()
              .split(QLatin1Char(','));
    // Sorted by total, so with falling unit prices the expected order is the reverse of the order
    // of sending.
    QList<Bidder> cheapestFirst = m_bidders;
    std::sort(
        cheapestFirst.begin(), cheapestFirst.end(), [](const Bidder& a, const Bidder& b) { return a.total < b.total; });
    QStringList expected;
    for (const Bidder& bidder : qAsConst(cheapestFirst))
        expected << bidder.id;
    QCOMPARE(ranked, expected);
}

void TestE2e::noSecretReachesALog()
{
    // The settings values, the password and every token are sought whole; the private key is added
    // below in pieces.
    QStringList secrets { m_password, Settings::signingKey(), Settings::storePassphrase(),
        Settings::contentPassphrase(), m_committeeToken };
    for (const Bidder& bidder : qAsConst(m_bidders))
        secrets << bidder.token;
    // The tender's private key, line by line, as the committee member's page receives it.
    const QString keyScript = QStringLiteral(
        "(function(){var x=new XMLHttpRequest();x.open('GET',QueltoPages.apiUrl('/api/tenders/%1/private-key'),false);"
        "x.send();return JSON.parse(x.responseText).privateKey||'';})()")
                                  .arg(m_tenderId);
    const QString privateKey = js(keyScript).toString();
    QVERIFY2(privateKey.size() > 100, "the committee member gets the tender's private key");
    // Any piece of it in a log is a leak: it is looked for in pieces of 32 characters. The
    // key text begins with the public key's fields, which may be shown; those pieces are not.
    const QString publicKey = js(QStringLiteral("QueltoCommittee.state.tender.publicKey")).toString();
    QVERIFY(!publicKey.isEmpty());
    for (const QString& line : privateKey.split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        // For example, a trimmed line of 70 characters gives pieces at 0 and 32, and its last 6
        // characters are not sought.
        for (int at = 0; at + 32 <= text.size(); at += 32) {
            const QString piece = text.mid(at, 32);
            // Pieces that also occur in the public key text are left out, because that key may
            // appear in a log.
            if (!publicKey.contains(piece))
                secrets << piece;
        }
    }

    const QByteArray serviceLog = m_service->log();
    QByteArray ownLog;
    {
        // The copy is taken under the lock because logging threads may still be appending.
        QMutexLocker locker(&logLock);
        ownLog = programLog;
    }
    // More than 10,000 bytes shows that logging was really on, so finding no secret in it means
    // something.
    QVERIFY2(ownLog.size() > 10000, "the program logged the workflow");
    for (const QString& secret : qAsConst(secrets)) {
        // An empty secret would be found in any log, so each one must have content.
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!ownLog.contains(secret.toUtf8()), "a secret reached the program's log");
        QVERIFY2(!serviceLog.contains(secret.toUtf8()), "a secret reached the service's log");
    }
}

QTEST_MAIN(TestE2e)
#include "test_e2e.moc"
