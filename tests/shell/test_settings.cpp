// Settings of the wrong shape: the build defaults fit, a wrong value from the environment
// keeps the program from starting, with a message that names the setting but not its value.
#include "Settings.h"
#include "Translations.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void defaultsFit();
    void shapes_data();
    void shapes();
    void packThreads_data();
    void packThreads();
    void wrongShapeStopsStartUp_data();
    void wrongShapeStopsStartUp();
    void languageFollowsTheSettingOrTheSystem_data();
    void languageFollowsTheSettingOrTheSystem();
};

void TestSettings::defaultsFit()
{
    // Both are unset so that the build defaults are read.
    qunsetenv("QUELTO_STORE_PASSPHRASE");
    qunsetenv("QUELTO_RECEIPT_SALT");
    QVERIFY(Settings::isStorePassphraseShape(Settings::storePassphrase()));
    QVERIFY(Settings::isReceiptSaltShape(Settings::receiptSalt()));
    QVERIFY(Settings::shapeProblems().isEmpty());
}

void TestSettings::shapes_data()
{
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<bool>("passphraseFits");
    QTest::addColumn<QString>("salt");
    QTest::addColumn<bool>("saltFits");
    // The rows show the pass phrase fits at exactly 13 ASCII characters without spaces,
    // punctuation allowed. The salt fits at 11 characters of uppercase letters with one digit, and
    // fails with none or two.
    QTest::newRow("usual") << "abcdefghij123" << true << "ABCDEFGHIJ1" << true;
    QTest::newRow("too short") << "abcdefghij12" << false << "ABCDEFGHI1" << false;
    QTest::newRow("too long") << "abcdefghij1234" << false << "ABCDEFGHIJK1" << false;
    QTest::newRow("space, lowercase") << "abcdefghij 12" << false << "ABCDEFGHIj1" << false;
    QTest::newRow("non-ASCII, two digits")
        << QString::fromUtf8("abcdefghij12\xc3\xa9") << false << "ABCDEFGHI12" << false;
    QTest::newRow("punctuation, no digit") << "Qlt#Store5151" << true << "ABCDEFGHIJK" << false;
}

void TestSettings::shapes()
{
    QFETCH(QString, passphrase);
    QFETCH(bool, passphraseFits);
    QFETCH(QString, salt);
    QFETCH(bool, saltFits);
    QCOMPARE(Settings::isStorePassphraseShape(passphrase), passphraseFits);
    QCOMPARE(Settings::isReceiptSaltShape(salt), saltFits);
}

void TestSettings::packThreads_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("threads");
    // A null value means the variable is unset, which must read as 0, every core. A positive whole
    // number reads as itself, and anything else reads as -1 with a shape problem naming the
    // variable.
    QTest::newRow("not given: every core") << QByteArray() << 0;
    QTest::newRow("one: the serial path") << QByteArray("1") << 1;
    // Blanks around the number are trimmed before it is parsed.
    QTest::newRow("four, with blanks") << QByteArray(" 4 ") << 4;
    QTest::newRow("zero") << QByteArray("0") << -1;
    QTest::newRow("negative") << QByteArray("-2") << -1;
    QTest::newRow("not a number") << QByteArray("all") << -1;
    QTest::newRow("fraction") << QByteArray("1.5") << -1;
}

void TestSettings::packThreads()
{
    QFETCH(QByteArray, value);
    QFETCH(int, threads);
    // isNull, not isEmpty, separates unset from set; no row sets an empty value.
    if (value.isNull())
        qunsetenv("QUELTO_PACK_THREADS");
    else
        qputenv("QUELTO_PACK_THREADS", value);
    const int read = Settings::packThreads();
    const bool refused
        = Settings::shapeProblems().join(QLatin1Char(' ')).contains(QStringLiteral("QUELTO_PACK_THREADS"));
    // Unset before the comparisons, so a failing QCOMPARE does not leave the value set for later
    // tests.
    qunsetenv("QUELTO_PACK_THREADS");
    QCOMPARE(read, threads);
    // A problem must be reported exactly when the value is refused.
    QCOMPARE(refused, threads < 0);
}

void TestSettings::wrongShapeStopsStartUp_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::newRow("store pass phrase") << "QUELTO_STORE_PASSPHRASE"
                                       << "shortsecret";
    // Each value breaks only its own variable's rule, so exactly one problem is expected per row.
    QTest::newRow("receipt salt") << "QUELTO_RECEIPT_SALT"
                                  << "QltRcpt2021";
    QTest::newRow("pack threads") << "QUELTO_PACK_THREADS"
                                  << "several";
    QTest::newRow("language") << "QUELTO_LANG"
                              << "fr_FR";
}

void TestSettings::wrongShapeStopsStartUp()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    // Set in this process only to check shapeProblems, then unset again before the child is
    // started.
    qputenv(qPrintable(variable), value.toUtf8());
    const QStringList problems = Settings::shapeProblems();
    qunsetenv(qPrintable(variable));
    QCOMPARE(problems.size(), 1);
    // The problem line must start with the variable's name.
    QVERIFY(problems.first().startsWith(variable));

    // The program itself refuses before it builds its window.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A scratch HOME, also used as the working folder, so the program starts in an empty home.
    env.insert(QStringLiteral("HOME"), home.path());
    // offscreen lets the GUI program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The refusal in English, whatever the machine's language.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QUELTO_LANG"), QStringLiteral("en"));
    // Inserted last, so the tested value overrides anything set above, including QUELTO_LANG in
    // the language row.
    env.insert(variable, value);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(QUELTO_PROGRAM), QStringList());
    QVERIFY(program.waitForFinished(60000));
    // Exit code 2 is the code the refusal must produce.
    QCOMPARE(program.exitCode(), 2);
    const QString message = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(message.contains(QStringLiteral("wrong shape")) && message.contains(variable), qPrintable(message));
    // The message names the variable but must not repeat its value.
    QVERIFY2(!message.contains(value), qPrintable(message));
}

void TestSettings::languageFollowsTheSettingOrTheSystem_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("language");
    // With an empty setting the system locale decides: Indonesian gives id, and every other locale
    // in these rows gives en.
    QTest::newRow("Indonesian system") << ""
                                       << "id_ID"
                                       << "id";
    QTest::newRow("English system") << ""
                                    << "en_US"
                                    << "en";
    QTest::newRow("other systems speak English") << ""
                                                 << "de_DE"
                                                 << "en";
    QTest::newRow("C locale") << ""
                              << "C"
                              << "en";
    QTest::newRow("setting id on an English system") << "id"
                                                     << "en_GB"
                                                     << "id";
    QTest::newRow("setting en on an Indonesian system") << "en"
                                                        << "id_ID"
                                                        << "en";
    // Refused at start-up; should it get this far, the system decides.
    QTest::newRow("unknown setting") << "fr"
                                     << "id_ID"
                                     << "id";
}

void TestSettings::languageFollowsTheSettingOrTheSystem()
{
    QFETCH(QString, setting);
    QFETCH(QString, system);
    QFETCH(QString, language);
    // A known setting wins over the locale; an unknown one falls back to the locale, as the last
    // row shows.
    QCOMPARE(Translations::languageFor(setting, QLocale(system)), language);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
