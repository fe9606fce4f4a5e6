/*
 * Checks two text helpers used for logging. LogRedaction replaces the value of an access_token
 * query item, and of secret-named keys inside maps and lists at any depth, with
 * LogRedaction::hidden(). JsonText::singleLine renders a QVariant as one-line JSON with spaces
 * around separators. Each data-driven test pairs a _data slot that fills rows with a slot that
 * QFETCHes one row per run.
 */
#include "JsonText.h"
#include "LogRedaction.h"

#include <QtTest>

class TestTexts : public QObject {
    Q_OBJECT

private slots:
    void urlHidesTheAccessToken_data();
    void urlHidesTheAccessToken();
    void mapHidesSecretsAtEveryDepth();
    void singleLineJsonLayout_data();
    void singleLineJsonLayout();
};

void TestTexts::urlHidesTheAccessToken_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("logged");
    // Other query items and their order stay as they were; only the token value changes, whether
    // it is the sole item or sits between others.
    QTest::newRow("only item") << "https://s.example/a?access_token=SECRET"
                               << "https://s.example/a?access_token=<hidden>";
    QTest::newRow("between items") << "https://s.example/a?x=1&access_token=SECRET&y=2"
                                   << "https://s.example/a?x=1&access_token=<hidden>&y=2";
    QTest::newRow("no token") << "https://s.example/a?x=1"
                              << "https://s.example/a?x=1";
}

void TestTexts::urlHidesTheAccessToken()
{
    QFETCH(QString, url);
    QFETCH(QString, logged);
    QCOMPARE(LogRedaction::url(QUrl(url)), logged);
}

void TestTexts::mapHidesSecretsAtEveryDepth()
{
    // Keys are judged by name: "owner" must pass unchanged, while "password2", "privateKey" and
    // the "key" inside a list element are hidden. The "url" value is redacted as a URL rather than
    // hidden whole.
    const QVariantMap ctx {
        { "owner", "u1" },
        { "password", "p" },
        { "password2", "p" },
        { "accessToken", "t" },
        { "token", "t" },
        { "privateKey", "k" },
        { "key", "k" },
        { "url", "http://h/x?access_token=t" },
        { "nested",
            QVariantMap { { "password", "p" }, { "list", QVariantList { QVariantMap { { "key", "k" } }, "plain" } } } },
    };
    const QVariantMap out = LogRedaction::map(ctx);
    QCOMPARE(out.value("owner").toString(), QStringLiteral("u1"));
    for (const char* name : { "password", "password2", "accessToken", "token", "privateKey", "key" })
        QCOMPARE(out.value(QLatin1String(name)).toString(), LogRedaction::hidden());
    QCOMPARE(out.value("url").toString(), QStringLiteral("http://h/x?access_token=<hidden>"));
    const QVariantMap nested = out.value("nested").toMap();
    QCOMPARE(nested.value("password").toString(), LogRedaction::hidden());
    // Lists are walked too: a map inside a list is redacted, and a plain string element is left as
    // it is.
    QCOMPARE(nested.value("list").toList().at(0).toMap().value("key").toString(), LogRedaction::hidden());
    QCOMPARE(nested.value("list").toList().at(1).toString(), QStringLiteral("plain"));
}

void TestTexts::singleLineJsonLayout_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("object") << QVariant(QVariantMap { { "a", 1 }, { "b", QVariantList { 1, 2 } }, { "c", "x\"y" } })
                            << QByteArray("{ \"a\" : 1, \"b\" : [ 1, 2 ], \"c\" : \"x\\\"y\" }");
    // The expected text lists keys in sorted order, l before m, as QVariantMap orders them, and
    // writes empty containers as "[ ]" and "{ }" with one space.
    QTest::newRow("nested empty") << QVariant(QVariantMap { { "m", QVariantMap() }, { "l", QVariantList() } })
                                  << QByteArray("{ \"l\" : [ ], \"m\" : { } }");
    // Non-ASCII text is written as raw UTF-8 bytes, not escaped, and an invalid QVariant becomes
    // null.
    QTest::newRow("scalars") << QVariant(QVariantList { true, QVariant(), 1.5, QStringLiteral("\u00e9") })
                             << QByteArray("[ true, null, 1.5, \"\xc3\xa9\" ]");
}

void TestTexts::singleLineJsonLayout()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, text);
    QCOMPARE(JsonText::singleLine(value), text);
}

QTEST_GUILESS_MAIN(TestTexts)
#include "test_texts.moc"
