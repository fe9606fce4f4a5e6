/*
 * Checks a package without a key. It reads the header first, then has PaketRHSData::verifyAll
 * check the package against that header, reporting progress as a percentage. Either failure is
 * printed by refuse with the package-failure message and code.
 */
#include "VerifyCommand.h"

#include "CommandSupport.h"
#include "DuvezCode.h"
#include "PaketRHSData.h"
#include "PaketRHSReader.h"
#include "ProgressBar.h"

int VerifyCommand::run(const QStringList& args, CommandIo& io)
{
    QCommandLineParser parser;
    if (!CommandSupport::parse(parser, *this, args, io))
        return ExitUsage;
    if (parser.positionalArguments().size() != 1) {
        io.err << PackText::tr("Usage:") << " quelto-pack verify " << usage() << '\n';
        return ExitUsage;
    }
    const QString path = parser.positionalArguments().first();
    // refuse returns ExitFailed, so each caller can return its result directly.
    const auto refuse = [&io](const QString& why) {
        io.err << "quelto-pack: " << DuvezCode::message(DuvezCode::PackageFailed) << ' '
               << PackText::tr("(code %1)").arg(int(DuvezCode::PackageFailed)) << ": " << why << '\n';
        return ExitFailed;
    };
    PaketRHSReader reader;
    QString tag;
    QByteArray wrapped;
    if (reader.readHeader(path, tag, wrapped) != PaketRHSReader::Read)
        return refuse(PackText::tr("header: %1").arg(reader.errorText()));
    PaketRHSData data(path);
    const auto progress = [&io](qint64 done, qint64 total) {
        // total > 0 guards against division by zero; for example, done 3 of total 4 shows 75.
        if (io.progress && total > 0)
            io.progress->show(static_cast<int>(100 * done / total), QStringLiteral("check"));
    };
    // On failure the bar is left as it is; runCommand's bar.finish then ends the line before the
    // process exits.
    if (!data.verifyAll(reader, progress))
        return refuse(data.errorText());
    if (io.progress)
        io.progress->finish();
    if (!CommandSupport::isQuiet(parser))
        io.out << PackText::tr("ok: %1: package digest and %2 category digests match")
                      .arg(path)
                      .arg(reader.fileCategories().size())
               << '\n';
    return ExitOk;
}
