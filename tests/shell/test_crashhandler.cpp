/*
 * Runs crash_probe in a child process, once per signal, with TEMP pointed at a scratch workspace.
 * Each run must leave exactly one .dmp report that names the signal and holds a backtrace, and
 * must print the report's path to stderr. dumpFolderFollowsTemp checks that dumpFolder reads TEMP
 * and falls back to the system temp path.
 */
#include "CrashHandler.h"
#include "TestWorkspace.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>

class TestCrashHandler : public QObject {
    Q_OBJECT

private slots:
    void crashWritesAReportAndTellsWhereItIs_data();
    void crashWritesAReportAndTellsWhereItIs();
    void dumpFolderFollowsTemp();
};

void TestCrashHandler::crashWritesAReportAndTellsWhereItIs_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("segmentation fault") << int(SIGSEGV);
    QTest::newRow("abort") << int(SIGABRT);
    QTest::newRow("arithmetic") << int(SIGFPE);
}

void TestCrashHandler::crashWritesAReportAndTellsWhereItIs()
{
    QFETCH(int, signalNumber);
    TestWorkspace ws;
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The probe's dump folder follows TEMP, so its report lands in the workspace.
    env.insert(QStringLiteral("TEMP"), ws.path());
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(QUELTO_BINARY_DIR "/tests/crash_probe"), { QString::number(signalNumber) });
    QVERIFY(probe.waitForFinished(30000));
    // The child must still end as a crash after the handler has run.
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);

    const QStringList reports = QDir(ws.path()).entryList({ QStringLiteral("*.dmp") }, QDir::Files);
    QCOMPARE(reports.size(), 1);
    const QByteArray report = ws.readFile(reports.first());
    QVERIFY(report.contains("signal: " + QByteArray::number(signalNumber)));
    QVERIFY(report.contains("backtrace:"));

    const QString err = QString::fromUtf8(probe.readAllStandardError());
    const QString path = ws.path() + QLatin1Char('/') + reports.first();
    // crashMessage must be followed directly by the report's full path.
    QVERIFY2(err.contains(CrashHandler::crashMessage() + path), qPrintable(err));
    QVERIFY(err.contains(QStringLiteral("Utils::exceptionHandler ")));
}

void TestCrashHandler::dumpFolderFollowsTemp()
{
    const QByteArray old = qgetenv("TEMP");
    qputenv("TEMP", "/some/folder");
    QCOMPARE(CrashHandler::dumpFolder(), QStringLiteral("/some/folder"));
    qunsetenv("TEMP");
    QCOMPARE(CrashHandler::dumpFolder(), QDir::tempPath());
    // TEMP is restored only if it had a non-empty value; otherwise it stays unset.
    if (!old.isEmpty())
        qputenv("TEMP", old);
}

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "test_crashhandler.moc"
