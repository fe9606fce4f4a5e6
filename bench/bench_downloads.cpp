// Load of the download plugin: many packages queued at once against the stand-in service on
// loopback. Prints the resident memory while the queue drains, the most transfers seen running
// at once and whether every file arrived whole.
// Usage: bench_downloads [COUNT [SIZE_MB]]   (default 200 packages of 1 MB)

#include "DownloadInterface.h"
#include "FileServing.h"
#include "PluginLoader.h"
#include "StandInService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

namespace {

// Reads the second field of /proc/self/statm, the resident size in pages, and converts it with the
// system page size. For example, 25600 pages of 4096 bytes gives 100 MB. Returns -1 when the file
// cannot be opened.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    const double pages = fields.size() > 1 ? fields.at(1).toDouble() : -1;
    return pages * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A file that cannot be opened gives the hash of no data, so it counts as not whole.
QByteArray md5Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A count argument that is not a number parses to 0.
    const int count = args.size() > 1 ? args.at(1).toInt() : 200;
    // The size argument is in MB and is scaled to bytes. With no argument it is 1 MB, which is
    // 1048576 bytes.
    const qint64 size = (args.size() > 2 ? args.at(2).toLongLong() : 1) * 1024 * 1024;
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString source = writePatternFile(dir.filePath(QStringLiteral("package.bin")), size);
    StandInService service;
    auto* plugin = qobject_cast<DownloadInterface*>(PluginLoader::load(PluginKind::Download, app.applicationDirPath()));
    // Stops when the pattern file could not be written (empty path), the service would not start,
    // or no download plugin was found.
    if (source.isEmpty() || !service.start() || !plugin) {
        out << "setup failed\n";
        return 1;
    }
    // Every package path serves the same source file, so a single hash checks every download.
    for (int i = 0; i < count; ++i)
        serveFile(service, QStringLiteral("/pkg/%1.rhs").arg(i), source);

    int running = 0, most = 0, finished = 0, failed = 0;
    double peak = residentMb();
    // Taken before anything is queued, so the later lines show growth over the idle process.
    const double baseline = peak;
    QObject::connect(
        plugin, &DownloadInterface::downloadStarted, [&](const QVariantMap&) { most = std::max(most, ++running); });
    QObject::connect(plugin, &DownloadInterface::downloadFinished, [&](const QVariantMap& ctx) {
        --running;
        failed += ctx.value(QStringLiteral("success")).toBool() ? 0 : 1;
        // Prints a line at each quarter of the count: 200 packages report at 50, 100, 150 and 200.
        // Below 4 packages the divisor falls back to 1, so the modulo never divides by zero.
        if (++finished % (count / 4 > 0 ? count / 4 : 1) == 0)
            out << "finished " << finished << ": resident " << QString::number(residentMb(), 'f', 1) << " MB\n";
        // Failed transfers count as finished too, so the loop ends even when some fail.
        if (finished == count)
            app.quit();
    });
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentMb()); });
    // Samples every 20 ms while the event loop runs, so peak catches the high point between the
    // progress lines.
    sampler.start(20);

    out << "queued " << count << " x " << size / (1024 * 1024) << " MB; resident before "
        << QString::number(baseline, 'f', 1) << " MB\n";
    out.flush();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        const QUrl url = service.url(QStringLiteral("/pkg/%1.rhs?access_token=bench").arg(i));
        // Each package has its own URL, carrying an access_token query, and its own output path
        // under out/.
        plugin->append({ { QStringLiteral("url"), url },
            { QStringLiteral("filePath"), dir.filePath(QStringLiteral("out/%1.rhs").arg(i)) } });
    }
    app.exec();
    const qint64 ms = clock.elapsed();

    const QByteArray expected = md5Of(source);
    int whole = 0;
    for (int i = 0; i < count; ++i)
        whole += md5Of(dir.filePath(QStringLiteral("out/%1.rhs").arg(i))) == expected ? 1 : 0;
    out << "done in " << ms << " ms; most running at once " << most << "; failed " << failed << "; whole files "
        << whole << "/" << count << "; peak resident " << QString::number(peak, 'f', 1) << " MB\n";
    // Succeeds only when no transfer reported failure and every output matches the source.
    return failed == 0 && whole == count ? 0 : 1;
}
