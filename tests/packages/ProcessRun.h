#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs another program to completion and gives its standard output; stderr goes to the
// test log. Empty with ok = false when it could not run or failed.
struct ProcessRun {
    bool ok = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProcessRun runProcess(
    const QString& program, const QStringList& args, const QByteArray& input = QByteArray(), int timeoutMs = 120000)
{
    ProcessRun r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitCode();
    r.ok = p.exitStatus() == QProcess::NormalExit && r.exitCode == 0;
    return r;
}
