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
    // The whole-file digest is the first half of the bar, the category digests the second.
    const auto half = [&io](int from) {
        return [&io, from](qint64 done, qint64 total) {
            if (io.progress && total > 0)
                io.progress->show(from + static_cast<int>(50 * done / total), QStringLiteral("check"));
        };
    };
    if (!data.verifyWholeDigest(half(0)) || !data.locate(reader) || !data.verifyCategories(reader, half(50)))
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
