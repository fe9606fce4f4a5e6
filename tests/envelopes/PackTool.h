#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the command-line tool built beside the tests (build/quelto-pack), the independent
// way to make keys and to check what the controller sealed.
struct PackTool {
    static QString program() { return QStringLiteral(QUELTO_BINARY_DIR "/quelto-pack"); }

    // Exit status, or -1 when the tool did not run to its end; output goes to *output.
    static int run(const QStringList& args, QString* output = nullptr, int timeoutMs = 120000)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program(), args);
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        if (output)
            *output = QString::fromUtf8(process.readAll());
        return process.exitCode();
    }

    // A 2048-bit key pair into folder/public.key and folder/private.key (slow: once per
    // test program).
    static bool makeKeys(const QString& folder, QString* publicKey, QString* privateKey)
    {
        QDir().mkpath(folder);
        const QString pub = folder + QStringLiteral("/public.key");
        const QString priv = folder + QStringLiteral("/private.key");
        if (run({ QStringLiteral("keygen"), QStringLiteral("--bits"), QStringLiteral("2048"),
                QStringLiteral("--public-out"), pub, QStringLiteral("--private-out"), priv })
            != 0)
            return false;
        *publicKey = readText(pub);
        *privateKey = readText(priv);
        return !publicKey->isEmpty() && !privateKey->isEmpty();
    }

    static QString readText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
};
