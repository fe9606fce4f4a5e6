/*
 * Tests Nam, the program's network access manager, against a local StandInService that records
 * each request and checks its signature header. send issues one request by verb and waits up to 15
 * s for it to end, collecting error, status, body and redirect target into an Outcome. The cases
 * check that every verb is signed and accepted, that signatures differ per request and are bound
 * to the URL, that the signing key stays out of the log, that untrusted certificates fail, and how
 * redirects are handled, including a refused step from HTTPS down to plain HTTP. initTestCase runs
 * first: it starts the shared service and registers /file and /echo.
 */
#include "Nam.h"
#include "Settings.h"
#include "SignalWait.h"
#include "StandInService.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QtTest>

namespace {

// What a test needs from a finished reply; status stays 0 when the reply carries no HTTP status,
// as after a failed handshake.
struct Outcome {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QUrl redirect;
};

// Sends one request and waits for its end.
Outcome send(QNetworkAccessManager& nam, const QByteArray& verb, const QNetworkRequest& request,
    const QByteArray& data = QByteArray())
{
    // The buffer is the upload device for POST, PUT and custom verbs; it lives on this stack
    // frame, which is one reason send waits for the reply to end before returning.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QNetworkReply* reply = nullptr;
    if (verb == "GET")
        reply = nam.get(request);
    else if (verb == "HEAD")
        reply = nam.head(request);
    else if (verb == "POST")
        reply = nam.post(request, &buffer);
    else if (verb == "PUT")
        reply = nam.put(request, &buffer);
    else if (verb == "DELETE")
        reply = nam.deleteResource(request);
    else
        reply = nam.sendCustomRequest(request, verb, data.isEmpty() ? nullptr : &buffer);
    QSignalSpy done(reply, &QNetworkReply::finished);
    // When the reply is already finished, the spy may have missed the signal, so the wait is
    // skipped rather than running into its timeout.
    if (!reply->isFinished())
        waitForSignals(done, 1, 15000);
    Outcome outcome;
    outcome.error = reply->error();
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.body = reply->readAll();
    outcome.redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // Freed on a later pass of the event loop; the Outcome already holds everything it needs.
    reply->deleteLater();
    return outcome;
}

} // namespace

class TestNam : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyVerbIsSignedAndAccepted_data();
    void everyVerbIsSignedAndAccepted();
    void twoRequestsCarryDifferentSignatures();
    void signatureDoesNotCoverAnotherUrl();
    void signingKeyNeverReachesTheLog();
    void untrustedCertificateFailsTheRequest();
    void standInServesRangesAndRedirects();
    void httpsRedirectToPlainHttpIsNotFollowed();

private:
    StandInService m_service;
};

void TestNam::initTestCase()
{
    QVERIFY(m_service.start());
    // Ten fixed bytes, used for HEAD, for the range check (bytes=4- gives 456789) and as a
    // redirect target.
    m_service.setContent(QStringLiteral("/file"), QByteArray("0123456789"));
    // Answers with the method, a space and the request body; a POST with payload gives "POST
    // payload".
    m_service.setHandler(QStringLiteral("/echo"), [](const StandInService::Request& request) {
        StandInService::Reply reply;
        reply.body = request.method.toUtf8() + ' ' + request.body;
        return reply;
    });
}

void TestNam::everyVerbIsSignedAndAccepted_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("target");
    // The service signs any verb other than the five standard ones as "?".
    QTest::newRow("GET") << QByteArray("GET") << "/echo?a=1&b=two";
    QTest::newRow("POST") << QByteArray("POST") << "/echo?x=%C3%A9";
    QTest::newRow("PUT") << QByteArray("PUT") << "/echo";
    QTest::newRow("DELETE") << QByteArray("DELETE") << "/echo?id=5";
    // HEAD goes to /file, the fixed-content path, rather than to the echo handler.
    QTest::newRow("HEAD") << QByteArray("HEAD") << "/file?q=a+b";
    QTest::newRow("custom verb") << QByteArray("PATCH") << "/echo?z=9";
}

void TestNam::everyVerbIsSignedAndAccepted()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, target);
    // A fresh Nam per row and a cleared record, so exactly one recorded request belongs to this
    // row.
    Nam nam;
    m_service.clearReceived();
    QNetworkRequest request(m_service.url(target));
    // A User-Agent set by the caller does not reach the service: the check below expects
    // Nam::userAgent(), not SomethingElse/1.0.
    request.setRawHeader("User-Agent", "SomethingElse/1.0");
    // Only these three verbs send a body; for PATCH, send hands the buffer to sendCustomRequest.
    const bool hasBody = verb == "POST" || verb == "PUT" || verb == "PATCH";
    const Outcome outcome = send(nam, verb, request, hasBody ? QByteArray("payload") : QByteArray());
    QCOMPARE(outcome.error, QNetworkReply::NoError);
    QCOMPARE(outcome.status, 200);

    const QList<StandInService::Request> received = m_service.received();
    QCOMPARE(received.size(), 1);
    const StandInService::Request& seen = received.first();
    // The service's own verdict on the signature; when it fails, its reason becomes the test
    // message.
    QVERIFY2(seen.signatureValid, qPrintable(seen.signatureProblem));
    QCOMPARE(seen.method, QString::fromLatin1(verb));
    QCOMPARE(seen.headers.value("user-agent"), Nam::userAgent());
}

void TestNam::twoRequestsCarryDifferentSignatures()
{
    Nam nam;
    m_service.clearReceived();
    const QNetworkRequest request(m_service.url(QStringLiteral("/file")));
    QCOMPARE(send(nam, "GET", request).status, 200);
    // Two milliseconds between the requests, so that no field of the signature may repeat just
    // because both were made at the same instant.
    QThread::msleep(2);
    QCOMPARE(send(nam, "GET", request).status, 200);
    const QList<StandInService::Request> received = m_service.received();
    QCOMPARE(received.size(), 2);
    // The signature header has three fields separated by '|', and each of the three must differ
    // between the two requests.
    const QList<QByteArray> first = received.at(0).headers.value("quelto-signature").split('|');
    const QList<QByteArray> second = received.at(1).headers.value("quelto-signature").split('|');
    QCOMPARE(first.size(), 3);
    QCOMPARE(second.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(first.at(i) != second.at(i));
}

void TestNam::signatureDoesNotCoverAnotherUrl()
{
    Nam nam;
    m_service.clearReceived();
    QCOMPARE(send(nam, "GET", QNetworkRequest(m_service.url(QStringLiteral("/file?part=1")))).status, 200);
    const QByteArray stolen = m_service.received().first().headers.value("quelto-signature");

    // The same header on a changed URL, sent without re-signing.
    QNetworkAccessManager plain;
    // Sent through a plain QNetworkAccessManager, which adds no signature of its own, so only the
    // copied header goes out.
    QNetworkRequest altered(m_service.url(QStringLiteral("/file?part=2")));
    altered.setRawHeader("Quelto-Signature", stolen);
    const Outcome outcome = send(plain, "GET", altered);
    // The service answers 403 and also records the request as not validly signed.
    QCOMPARE(outcome.status, 403);
    QVERIFY(!m_service.received().last().signatureValid);
}

void TestNam::signingKeyNeverReachesTheLog()
{
    // Static because qInstallMessageHandler takes a plain function pointer, so the handler lambda
    // cannot capture.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { lines.append(message); });
    // All quelto categories are switched on so that Nam's own output is caught; filter and handler
    // are put back before any check, so a failing check leaves them restored.
    QLoggingCategory::setFilterRules(QStringLiteral("quelto.*=true"));
    Nam nam;
    send(nam, "GET", QNetworkRequest(m_service.url(QStringLiteral("/file"))));
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    // At least one line must be caught; otherwise the loop below would pass without checking
    // anything.
    QVERIFY(!lines.isEmpty());
    for (const QString& line : qAsConst(lines))
        QVERIFY2(!line.contains(Settings::signingKey()), qPrintable(line));
}

void TestNam::untrustedCertificateFailsTheRequest()
{
    StandInService secure(StandInService::Transport::Https);
    QVERIFY(secure.start());
    secure.setContent(QStringLiteral("/file"), QByteArray("secret document"));
    Nam nam;
    const Outcome outcome = send(nam, "GET", QNetworkRequest(secure.url(QStringLiteral("/file"))));
    QCOMPARE(outcome.error, QNetworkReply::SslHandshakeFailedError);
    // Nothing of the document may come through after a failed handshake.
    QVERIFY(outcome.body.isEmpty());
}

void TestNam::standInServesRangesAndRedirects()
{
    Nam nam;
    QNetworkRequest ranged(m_service.url(QStringLiteral("/file")));
    ranged.setRawHeader("Range", "bytes=4-");
    const Outcome partial = send(nam, "GET", ranged);
    // 206 Partial Content, carrying the bytes from offset 4 to the end of 0123456789.
    QCOMPARE(partial.status, 206);
    QCOMPARE(partial.body, QByteArray("456789"));

    // The program follows a redirect with a new request, which is signed for its own URL.
    m_service.setRedirect(QStringLiteral("/moved"), QStringLiteral("/file"));
    const Outcome moved = send(nam, "GET", QNetworkRequest(m_service.url(QStringLiteral("/moved"))));
    QCOMPARE(moved.status, 302);
    // The relative target as the service sends it; it is resolved against the original URL below.
    QCOMPARE(moved.redirect, QUrl(QStringLiteral("/file")));
    const Outcome followed
        = send(nam, "GET", QNetworkRequest(m_service.url(QStringLiteral("/moved")).resolved(moved.redirect)));
    QCOMPARE(followed.status, 200);
    QCOMPARE(followed.body, QByteArray("0123456789"));

    // A 500 comes back as a status in the Outcome, the same way as any other answer.
    m_service.setStatus(QStringLiteral("/broken"), 500, "server fault");
    QCOMPARE(send(nam, "GET", QNetworkRequest(m_service.url(QStringLiteral("/broken")))).status, 500);
}

void TestNam::httpsRedirectToPlainHttpIsNotFollowed()
{
    StandInService secure(StandInService::Transport::Https);
    QVERIFY(secure.start());
    // Plain-HTTP URL on the shared service, used as the target of the downgrading redirect.
    const QUrl plain = m_service.url(QStringLiteral("/file"));
    secure.setRedirect(QStringLiteral("/down"), plain.toString());
    secure.setRedirect(QStringLiteral("/across"), QStringLiteral("/elsewhere"));
    secure.setContent(QStringLiteral("/elsewhere"), QByteArray("still secure"));
    Nam nam;
    // The stand-in's certificate is made up on the spot; trusting it is the test's business.
    const auto request = [](const QUrl& url) {
        QNetworkRequest secured(url);
        QSslConfiguration ssl = secured.sslConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        secured.setSslConfiguration(ssl);
        return secured;
    };

    // The browser of the page follows a redirect itself, with a new request for the target.
    const Outcome down = send(nam, "GET", request(secure.url(QStringLiteral("/down"))));
    QCOMPARE(down.status, 302);
    // Nam does not follow the redirect on its own: the 302 and its plain-HTTP target come back to
    // the caller.
    QCOMPARE(down.redirect, plain);
    m_service.clearReceived();
    const Outcome followed = send(nam, "GET", request(plain));
    // The follow-up to plain HTTP is refused with InsecureRedirectError, and the shared service
    // receives nothing.
    QCOMPARE(followed.error, QNetworkReply::InsecureRedirectError);
    QVERIFY(m_service.received().isEmpty());
    // Refused once, as the redirect's target; the address itself is not barred.
    QCOMPARE(send(nam, "GET", request(plain)).status, 200);

    // A redirect that stays on HTTPS can be followed like any other, and it yields the secure
    // content.
    const Outcome across = send(nam, "GET", request(secure.url(QStringLiteral("/across"))));
    QCOMPARE(across.status, 302);
    const Outcome secureTarget
        = send(nam, "GET", request(secure.url(QStringLiteral("/across")).resolved(across.redirect)));
    QCOMPARE(secureTarget.body, QByteArray("still secure"));

    // Where Qt follows redirects, it stops at the same step.
    QNetworkRequest automatic = request(secure.url(QStringLiteral("/down")));
    // NoLessSafeRedirectPolicy lets Qt follow redirects, except from HTTPS to HTTP.
    automatic.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_service.clearReceived();
    QCOMPARE(send(nam, "GET", automatic).error, QNetworkReply::InsecureRedirectError);
    // With Qt following the redirect as well, the plain service never sees a request.
    QVERIFY(m_service.received().isEmpty());
}

QTEST_GUILESS_MAIN(TestNam)
#include "test_nam.moc"
