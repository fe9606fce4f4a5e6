/*
 * Opens one package into a folder. It checks the arguments, reads the private key text, configures
 * a DuvezAPI in Opening mode and runs it through runEngine. The package and output paths are made
 * absolute before the engine sees them, and they are passed both through the setters and in the
 * ctx map.
 */
#include "OpenCommand.h"

#include "CommandSupport.h"
#include "DuvezAPI.h"

#include <QFileInfo>

int OpenCommand::run(const QStringList& args, CommandIo& io)
{
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("key"), PackText::tr("Private key text file."), QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("out"), PackText::tr("Folder to restore into."), QStringLiteral("FOLDER") });
    if (!CommandSupport::parse(parser, *this, args, io))
        return ExitUsage;
    const QString out = parser.value(QStringLiteral("out"));
    // All three are required: --key, --out, and exactly one package path.
    if (parser.value(QStringLiteral("key")).isEmpty() || out.isEmpty() || parser.positionalArguments().size() != 1) {
        io.err << "quelto-pack open: " << PackText::tr("--key, --out and one PACKAGE are needed") << '\n'
               << PackText::tr("Usage:") << " quelto-pack open " << usage() << '\n';
        return ExitUsage;
    }
    const QFileInfo package(parser.positionalArguments().first());
    // isFile is false both for a missing path and for a folder, so either one fails before the key
    // file is read.
    if (!package.isFile()) {
        io.err << "quelto-pack open: " << PackText::tr("%1 is not a file").arg(package.filePath()) << '\n';
        return ExitFailed;
    }
    QString keyText;
    if (!CommandSupport::readKeyFile(parser.value(QStringLiteral("key")), keyText, io))
        return ExitFailed;
    DuvezAPI engine(DuvezAPI::Opening);
    engine.setThreadCount(CommandSupport::threadCount(parser));
    // A key that setKey does not accept is reported with the engine's fixed message and code 1,
    // before any file is touched.
    if (engine.setKey(keyText) != 0) {
        io.err << "quelto-pack: Kunci yang digunakan tidak sesuai. " << PackText::tr("(code %1)").arg(1) << '\n';
        return ExitFailed;
    }
    // Packages keep their name when they travel; the suffix is not checked here.
    engine.setSourceFile(package.absoluteFilePath());
    // The output folder is only made absolute here; whether it exists is not checked at this
    // point.
    engine.setOutputDir(QFileInfo(out).absoluteFilePath());
    const QVariantMap ctx { { QStringLiteral("filename"), package.fileName() },
        { QStringLiteral("sourcePath"), package.absoluteFilePath() },
        { QStringLiteral("resultDirPath"), QFileInfo(out).absoluteFilePath() } };
    const int status = CommandSupport::runEngine(engine, ctx, io);
    // The success line is printed only when the engine succeeded and --quiet was not given.
    if (status == ExitOk && !CommandSupport::isQuiet(parser))
        io.out << PackText::tr("opened %1 into %2").arg(package.filePath(), out) << '\n';
    return status;
}
