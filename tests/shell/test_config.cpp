/*
 * Tests Config's load and save against a config.json that the tests write in the config folder one
 * level above the test binary, wiping that folder before and after each test. load reports through
 * the loaded signal with a status and a message, and its return value is checked separately from
 * that status. save emits saved and writes one line with the keys sorted, which a fresh Config
 * loads back into the same map.
 */
#include "Config.h"
#include "TestWorkspace.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

// The configuration file is found beside the program's folder, so these tests write
// "<build>/config/config.json" and remove it again.
class TestConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void missingFileIsReportedWithItsPath();
    void load_data();
    void load();
    void saveWritesOneLineThatLoadsBack();

private:
    void writeConfig(const QByteArray& text);
    QString m_folder;
};

void TestConfig::init()
{
    // The path is relative to the binary's folder; it is removed before each test so none sees a
    // file left by another.
    m_folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../config");
    QDir(m_folder).removeRecursively();
}

void TestConfig::cleanup()
{
    QDir(m_folder).removeRecursively();
}

void TestConfig::writeConfig(const QByteArray& text)
{
    QDir().mkpath(m_folder);
    QFile file(m_folder + QStringLiteral("/config.json"));
    // A failing QVERIFY here returns only from this helper, so the caller goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

void TestConfig::missingFileIsReportedWithItsPath()
{
    Config config;
    // qOverload picks the (bool, QString) form of loaded.
    QSignalSpy loaded(&config, qOverload<bool, QString>(&Config::loaded));
    QVERIFY(!config.load());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toBool(), false);
    // The expected path comes from Utils::resourcePath, the same lookup Config makes.
    QCOMPARE(loaded.at(0).at(1).toString(),
        QStringLiteral("Unable to open config: \"%1\"").arg(Utils::resourcePath(QStringLiteral("config/config.json"))));
}

void TestConfig::load_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariantMap>("settings");
    // Spaces and a newline around the object are accepted.
    QTest::newRow("object") << QByteArray("  {\"a\": 1, \"b\": \"x\"}\n") << true << "Loaded successfully"
                            << QVariantMap { { "a", 1 }, { "b", "x" } };
    QTest::newRow("only white space") << QByteArray(" \n\t ") << false << "Error parsing config data" << QVariantMap();
    // An array parses and reports success but gives empty settings.
    QTest::newRow("array") << QByteArray("[1, 2]") << true << "Loaded successfully" << QVariantMap();
    QTest::newRow("broken") << QByteArray("{\"a\": ") << false << "Error parsing config data" << QVariantMap();
}

void TestConfig::load()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, status);
    QFETCH(QString, message);
    QFETCH(QVariantMap, settings);
    writeConfig(text);
    Config config;
    // The stale entry must be gone after every row, even where parsing fails.
    config.setSettings({ { "stale", true } });
    QSignalSpy loaded(&config, qOverload<bool, QString>(&Config::loaded));
    // load returns true whenever the file opens, whatever the parse outcome; the outcome comes
    // only through the signal.
    QVERIFY(config.load());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(loaded.at(0).at(0).toBool(), status);
    QCOMPARE(loaded.at(0).at(1).toString(), message);
    QCOMPARE(config.settings(), settings);
}

void TestConfig::saveWritesOneLineThatLoadsBack()
{
    // A nested object, a mixed list and a bool give the writer more than flat values.
    writeConfig("{\"proxy\": {\"mode\": \"none\", \"port\": 8080}, \"list\": [1, \"two\"], \"on\": true}");
    Config config;
    QVERIFY(config.load());
    const QVariantMap before = config.settings();
    QSignalSpy saved(&config, qOverload<bool, QString>(&Config::saved));
    QVERIFY(config.save());
    QCOMPARE(saved.at(0).at(1).toString(), QStringLiteral("Saved successfully"));

    QFile file(m_folder + QStringLiteral("/config.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Keys in alphabetical order, spaces around colons and inside brackets, all on one line with
    // no trailing newline.
    QCOMPARE(file.readAll(),
        QByteArray(
            "{ \"list\" : [ 1, \"two\" ], \"on\" : true, \"proxy\" : { \"mode\" : \"none\", \"port\" : 8080 } }"));
    file.close();
    Config again;
    QVERIFY(again.load());
    QCOMPARE(again.settings(), before);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
