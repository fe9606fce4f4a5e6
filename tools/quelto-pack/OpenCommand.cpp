#include "OpenCommand.h"

#include "CommandSupport.h"
#include "DuvezAPI.h"

#include <QFileInfo>

int OpenCommand::run(const QStringList& args, CommandIo& io)
{
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("key"), QStringLiteral("Private key text file."), QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("out"), QStringLiteral("Folder to restore into."), QStringLiteral("FOLDER") });
    if (!CommandSupport::parse(parser, *this, args, io))
        return ExitUsage;
    const QString out = parser.value(QStringLiteral("out"));
    if (parser.value(QStringLiteral("key")).isEmpty() || out.isEmpty() || parser.positionalArguments().size() != 1) {
        io.err << "quelto-pack open: --key, --out and one PACKAGE are needed\n"
               << "Usage: quelto-pack open " << usage() << '\n';
        return ExitUsage;
    }
    const QFileInfo package(parser.positionalArguments().first());
    if (!package.isFile()) {
        io.err << "quelto-pack open: " << package.filePath() << " is not a file\n";
        return ExitFailed;
    }
    QString keyText;
    if (!CommandSupport::readKeyFile(parser.value(QStringLiteral("key")), keyText, io))
        return ExitFailed;
    DuvezAPI engine(DuvezAPI::Opening);
    engine.setThreadCount(CommandSupport::threadCount(parser));
    if (engine.setKey(keyText) != 0) {
        io.err << "quelto-pack: Kunci yang digunakan tidak sesuai. (code 1)\n";
        return ExitFailed;
    }
    // Packages keep their name when they travel; the suffix is not checked here.
    engine.setSourceFile(package.absoluteFilePath());
    engine.setOutputDir(QFileInfo(out).absoluteFilePath());
    const QVariantMap ctx { { QStringLiteral("filename"), package.fileName() },
        { QStringLiteral("sourcePath"), package.absoluteFilePath() },
        { QStringLiteral("resultDirPath"), QFileInfo(out).absoluteFilePath() } };
    const int status = CommandSupport::runEngine(engine, ctx, io);
    if (status == ExitOk && !CommandSupport::isQuiet(parser))
        io.out << "opened " << package.filePath() << " into " << out << '\n';
    return status;
}
