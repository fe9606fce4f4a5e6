// The controller in a program folder without plugins: an upload request is answered at once,
// and the page's controls do nothing.
#include "EnvelopeFixture.h"

#include <QtTest>

class TestUploadNoPlugin : public QObject {
    Q_OBJECT

private slots:
    void requestIsAnsweredAndControlsDoNothing();
};

void TestUploadNoPlugin::requestIsAnsweredAndControlsDoNothing()
{
    EnvelopeFixture f;
    // The package starts with the sealed magic, so the file checks are not what makes the request
    // fail.
    f.ws.writeFile(QStringLiteral("data/packages/{u1}-{t1}-{harga}.rhs"), QByteArray("\x02\x03QLT sealed"));
    const QVariantMap answer = f.ask("upload", "uploaded",
        EnvelopeFixture::tender({ { "url", "http://127.0.0.1:9/upload" }, { "accessToken", "t" },
            { "packages", QVariantList { QVariantMap { { "envelope", "harga" } } } } }));
    QCOMPARE(answer.value("success").toBool(), false);
    QCOMPARE(answer.value("errorMessage").toString(), QStringLiteral("Failed to load upload plugin"));
    // A uuid is still handed back although the request failed at once.
    QVERIFY(!answer.value("uuid").toString().isEmpty());

    QSignalSpy stopped(f.core, SIGNAL(uploadStopped(QVariantMap)));
    QSignalSpy servers(f.core, SIGNAL(uploadGotServer(QVariantMap)));
    // Without plugins, setting up the uploader reports failure.
    QVERIFY(!f.core->setupUploadPlugin());
    f.core->uploadPause({ { "uuid", "x" } });
    f.core->uploadCancel({ { "uuid", "x" } });
    f.core->uploadSelectServer({ { "url", "http://127.0.0.1:9/servers" } });
    // Waits briefly so that a queued signal would have time to arrive; none of the calls may emit
    // a stop or a server list.
    QTest::qWait(100);
    QCOMPARE(stopped.count() + servers.count(), 0);
}

QTEST_MAIN(TestUploadNoPlugin)
#include "tst_core_upload_noplugin.moc"
