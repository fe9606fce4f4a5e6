// quelto-service: the procurement service on this machine, for running a whole tender
// locally and for end-to-end tests.
#include "DemoSetup.h"
#include "ServiceLog.h"
#include "ServiceServer.h"
#include "Settings.h"
#include "Utils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// The application folder is known only once QCoreApplication exists, so this runs after it is
// constructed.
QString besideProgram(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

bool parseOptions(QCoreApplication& app, ServiceOptions* options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Quelto procurement service on this machine."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        { QStringLiteral("data"), QStringLiteral("Data folder (database, packages, keys, receipts)."),
            QStringLiteral("DIR") },
        { QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one."), QStringLiteral("N"),
            QStringLiteral("0") },
        { QStringLiteral("bind"), QStringLiteral("Address to listen on."), QStringLiteral("ADDR"),
            QStringLiteral("127.0.0.1") },
        { QStringLiteral("pages"), QStringLiteral("Folder of the workflow pages."), QStringLiteral("DIR") },
        { QStringLiteral("demo"), QStringLiteral("Create the demo tenders and users in an empty data folder.") },
        { QStringLiteral("quelto-pack"), QStringLiteral("The quelto-pack program that makes the demo's keys."),
            QStringLiteral("PATH") },
    });
    parser.process(app);
    bool numeric = false;
    // toInt leaves numeric false on non-numbers; "--port abc" and "--port 70000" both make main
    // return 2.
    options->port = parser.value(QStringLiteral("port")).toInt(&numeric);
    if (!numeric || options->port < 0 || options->port > 65535) {
        std::fprintf(stderr, "quelto-service: --port needs a number from 0 to 65535\n");
        return false;
    }
    options->dataDir = parser.value(QStringLiteral("data"));
    // --data has no default, so leaving it out gives an empty string here.
    if (options->dataDir.isEmpty()) {
        std::fprintf(stderr, "quelto-service: --data DIR is needed (try --help)\n");
        return false;
    }
    options->bindAddress = parser.value(QStringLiteral("bind"));
    options->demo = parser.isSet(QStringLiteral("demo"));
    options->pagesDir = parser.isSet(QStringLiteral("pages"))
        ? parser.value(QStringLiteral("pages"))
        : Utils::resourcePath(QStringLiteral("tools/quelto-service/pages"));
    options->queltoPack = parser.isSet(QStringLiteral("quelto-pack")) ? parser.value(QStringLiteral("quelto-pack"))
                                                                      : besideProgram(QStringLiteral("quelto-pack"));
    return true;
}

// Opens the data folder and its database, creating the demo when asked and still missing.
bool prepareData(const ServiceOptions& options, ServiceStore& store, const DataFolder& folder)
{
    QString error;
    // The folder is prepared before the database at its databasePath() is opened; the first error
    // from either is printed.
    if (!folder.prepare(&error) || !store.open(folder.databasePath(), &error)) {
        std::fprintf(stderr, "quelto-service: %s\n", qPrintable(error));
        return false;
    }
    // The demo is created only while the database has no users, so --demo on a filled folder
    // changes nothing.
    if (options.demo && !store.hasUsers()) {
        qCInfo(lcService).noquote() << "creating the demo in" << folder.root();
        if (!DemoSetup::create(store, folder, options.queltoPack, &error)) {
            std::fprintf(stderr, "quelto-service: the demo cannot be created: %s\n", qPrintable(error));
            return false;
        }
    }
    if (!store.hasUsers())
        qCWarning(lcService) << "this data folder has no users yet: nobody can sign in (start with --demo)";
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quelto-service"));
    QCoreApplication::setApplicationVersion(Settings::version());
    ServiceOptions options;
    // Exit code 2 marks bad options; 1 marks a failure to prepare the data or to listen.
    if (!parseOptions(app, &options))
        return 2;

    // SIGINT and SIGTERM are taken by a thread of their own, which stops the server cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before any other thread starts, and threads inherit it, so SIGINT and
    // SIGTERM stay pending for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ServiceStore store;
    const DataFolder folder(options.dataDir);
    if (!prepareData(options, store, folder))
        return 1;
    // A missing pages folder only logs a warning; the service still starts.
    if (!QFileInfo(options.pagesDir).isDir())
        qCWarning(lcService).noquote() << "no pages folder at" << options.pagesDir;
    ServiceContext context(options, store, folder);
    ServiceServer server(context);
    // The port is printed after bind, so with --port 0 the line shows the port actually chosen.
    if (!server.bind()) {
        std::fprintf(
            stderr, "quelto-service: cannot listen on %s port %d\n", qPrintable(options.bindAddress), options.port);
        return 1;
    }
    std::printf("listening on http://%s:%d/\n", qPrintable(options.bindAddress), server.port());
    std::fflush(stdout);
    // stopSignals is copied into the thread, which waits for one SIGINT or SIGTERM and then asks
    // the server to stop.
    std::thread stopper([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });
    server.listen();
    // The server may also stop on its own; the waiting thread is then released by a signal.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return 0;
}
