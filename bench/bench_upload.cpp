// Uploads one large package through the real uploader plugin (loaded from plugins/bin) to the
// stand-in service in the same process, and samples the resident memory of the process while
// it runs. The package is a sparse file (no disk space is used) and the service keeps no copy,
// so nothing large is left behind.
//
//   build/bench_upload [SIZE_MB]      (default 1024)

#include "StandInService.h"
#include "UploadInterface.h"
#include "UploadReceiver.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Scans /proc/self/status for the VmRSS line and returns the first number after the label, which
// the kernel gives in kB. Returns -1 when the file cannot be read or the line is absent.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Hex MD5 of the file, or an empty string when the file cannot be opened or read.
QString md5Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 sizeMb = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    auto* plugin = qobject_cast<UploadInterface*>(Utils::loadPlugin(PluginKind::Upload));
    QTemporaryDir dir;
    StandInService service;
    auto receiver = std::make_shared<UploadReceiver>(dir.path());
    // Every upload gets a plan with keepFile false, so the receiver does not keep what it is sent.
    receiver->setPlanner([](const QString&) {
        UploadReceiver::Plan plan;
        plan.keepFile = false;
        return plan;
    });
    service.setUploadReceiver(QStringLiteral("/upload"), receiver);
    // Stops when the plugin is missing, the temporary folder was not created, or the service would
    // not start.
    if (!plugin || !dir.isValid() || !service.start()) {
        std::fprintf(stderr, "bench_upload: no plugin, folder or service\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("{b7}-{42}-{harga}.rhs"));
    QFile package(path);
    // resize grows the empty file to the full size without writing any data, so the package is all
    // zero bytes.
    if (!package.open(QIODevice::WriteOnly) || !package.resize(sizeMb * 1024 * 1024)) {
        std::fprintf(stderr, "bench_upload: cannot make the package\n");
        return 1;
    }
    package.close();
    // The hash is computed before the upload and passed in the context's "hash" entry.
    const QString hash = md5Of(path);
    // Units of 1048576 bytes, which is 1 MiB.
    plugin->setUnitSize(1048576);

    // The baseline is taken after hashing, just before the upload starts.
    const qint64 before = residentKiB();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentKiB()); });
    sampler.start(100);
    QElapsedTimer clock;
    QVariantMap result;
    // Keeps the finish context for the report and ends the event loop, so app.exec() returns.
    QObject::connect(plugin, &UploadInterface::uploadFinished, [&](const QVariantMap& ctx) {
        result = ctx;
        app.quit();
    });
    clock.start();
    plugin->append({ { QStringLiteral("uuid"), QStringLiteral("{bench}") }, { QStringLiteral("document"), path },
        { QStringLiteral("hash"), hash }, { QStringLiteral("isMultipart"), true },
        { QStringLiteral("url"), service.url(QStringLiteral("/upload?access_token=bench")) } });
    app.exec();
    // At least 1 ms, so the rate below never divides by zero. For example, 1024 MiB in 8000 ms
    // prints 128 MiB/s.
    const qint64 ms = std::max<qint64>(1, clock.elapsed());
    // A last sample after the loop, since the 100 ms timer can miss the final moments.
    peak = std::max(peak, residentKiB());

    std::printf("package        %lld MiB\n", sizeMb);
    std::printf("outcome        %s %s\n", result.value(QStringLiteral("success")).toBool() ? "sent" : "failed",
        qPrintable(result.value(QStringLiteral("reply")).toString()
            + result.value(QStringLiteral("errorMessage")).toString()));
    std::printf("time           %.1f s (%.0f MiB/s)\n", ms / 1000.0, sizeMb * 1000.0 / ms);
    std::printf("resident start %lld KiB\n", before);
    std::printf("resident peak  %lld KiB (+%lld KiB)\n", peak, peak - before);
    return result.value(QStringLiteral("success")).toBool() ? 0 : 1;
}
