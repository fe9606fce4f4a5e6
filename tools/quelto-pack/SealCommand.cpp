/*
 * Turns NAME=PATH arguments into ordered categories, loads a public key, and has EngineSealRequest
 * build a configured engine. The engine is then run through runEngine with the target file name
 * and path, plus the company and unit when they are given. Categories keep the order in which
 * their names first appear, even though the map used for grouping sorts by name.
 */
#include "SealCommand.h"

#include "CommandSupport.h"
#include "DuvezAPI.h"
#include "EngineSealRequest.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace {

// NAME=PATH arguments: categories in the order their names first appear, each with its
// paths in order.
int parseCategories(const QStringList& args, QVector<EngineSealRequest::Category>& categories, CommandIo& io)
{
    // names keeps the order of first appearance, since iterating the QMap would give alphabetical
    // order; paths collects each name's list.
    QStringList names;
    QMap<QString, QStringList> paths;
    for (const QString& arg : args) {
        const int eq = arg.indexOf(QLatin1Char('='));
        // Only the first '=' splits. For example, "=a" and "a" fail with eq <= 0, "a=" fails as
        // the last character, and "a=b=c" gives name "a" with path "b=c".
        if (eq <= 0 || eq == arg.size() - 1) {
            io.err << "quelto-pack seal: " << PackText::tr("\"%1\" is not NAME=PATH").arg(arg) << '\n';
            return ExitUsage;
        }
        const QString name = arg.left(eq);
        const QFileInfo path(arg.mid(eq + 1));
        // A missing path stops parsing at once with a failure status, not a usage status.
        if (!path.exists()) {
            io.err << "quelto-pack seal: " << PackText::tr("%1 does not exist").arg(path.filePath()) << '\n';
            return ExitFailed;
        }
        if (!paths.contains(name))
            names << name;
        // Example: "cv=a.pdf price=p.xls cv=b.pdf" gives cv with [a.pdf, b.pdf] first, then price
        // with [p.xls].
        paths[name] << path.absoluteFilePath();
    }
    for (const QString& name : names)
        categories.append({ name, paths.value(name) });
    return ExitOk;
}

} // namespace

int SealCommand::run(const QStringList& args, CommandIo& io)
{
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("key"), PackText::tr("Public key text file."), QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("out"), PackText::tr("Package to write."), QStringLiteral("PACKAGE") });
    parser.addOption({ QStringLiteral("company"), PackText::tr("Bidder's company."), QStringLiteral("TEXT") });
    parser.addOption({ QStringLiteral("unit"), PackText::tr("Procurement unit."), QStringLiteral("TEXT") });
    if (!CommandSupport::parse(parser, *this, args, io))
        return ExitUsage;
    const QString out = parser.value(QStringLiteral("out"));
    if (parser.value(QStringLiteral("key")).isEmpty() || out.isEmpty() || parser.positionalArguments().isEmpty()) {
        io.err << "quelto-pack seal: " << PackText::tr("--key, --out and at least one NAME=PATH are needed") << '\n'
               << PackText::tr("Usage:") << " quelto-pack seal " << usage() << '\n';
        return ExitUsage;
    }

    QVector<EngineSealRequest::Category> categories;
    // parseCategories prints its own message, so its status is passed straight back to the caller.
    const int parsed = parseCategories(parser.positionalArguments(), categories, io);
    if (parsed != ExitOk)
        return parsed;

    QString keyText;
    if (!CommandSupport::readKeyFile(parser.value(QStringLiteral("key")), keyText, io))
        return ExitFailed;
    const QFileInfo target(out);
    QString refusal;
    const std::unique_ptr<DuvezAPI> engine
        = EngineSealRequest::build(keyText, categories, target.absoluteFilePath(), &refusal);
    if (!engine) {
        io.err << "quelto-pack: " << refusal << '\n';
        return ExitFailed;
    }

    QVariantMap ctx { { QStringLiteral("filename"), target.fileName() },
        { QStringLiteral("resultPath"), target.absoluteFilePath() } };
    // druvoName is the context key that carries --unit; both keys are set only when their options
    // are given.
    if (parser.isSet(QStringLiteral("company")))
        ctx.insert(QStringLiteral("companyName"), parser.value(QStringLiteral("company")));
    if (parser.isSet(QStringLiteral("unit")))
        ctx.insert(QStringLiteral("druvoName"), parser.value(QStringLiteral("unit")));
    // threadCount gives 0 when --threads is absent; parse has already refused -1.
    engine->setThreadCount(CommandSupport::threadCount(parser));
    const int status = CommandSupport::runEngine(*engine, ctx, io);
    if (status == ExitOk && !CommandSupport::isQuiet(parser))
        io.out << PackText::tr("sealed %1 categories into %2").arg(categories.size()).arg(target.filePath()) << '\n';
    return status;
}
