/*
 * Reads only a package's header, through PaketRHSReader::readHeader, and prints it either as one
 * compact JSON object or as numbered text; no key is involved. Both printers list the file
 * categories first, then the text ones, then the boolean ones, so the numbering in text mode
 * follows the same order as the JSON arrays. The sender block is printed only when the header
 * marks a sender as present.
 */
#include "InspectCommand.h"

#include "CommandSupport.h"
#include "DuvezCode.h"
#include "PaketRHSReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject asJson(const QString& tag, const PaketRHSReader& reader)
{
    // "categories" holds the file categories only, while "categoryCount" adds up all three lists.
    // For example, 2 files, 1 text and 1 boolean give a categoryCount of 4 but only 2 entries in
    // "categories".
    QJsonArray files;
    for (const auto& c : reader.fileCategories())
        files.append(QJsonObject { { QStringLiteral("id"), c.id }, { QStringLiteral("fileName"), c.fileName },
            { QStringLiteral("offset"), c.offset }, { QStringLiteral("size"), c.size },
            { QStringLiteral("sha1"), QString::fromLatin1(c.sha1.toHex()) } });
    QJsonArray texts;
    for (const auto& c : reader.textCategories())
        texts.append(QJsonObject { { QStringLiteral("id"), c.id }, { QStringLiteral("value"), c.value } });
    QJsonArray booleans;
    for (const auto& c : reader.booleanCategories())
        booleans.append(QJsonObject { { QStringLiteral("id"), c.id }, { QStringLiteral("value"), c.value } });
    const auto& s = reader.sender();
    QJsonObject json { { QStringLiteral("kind"), tag },
        { QStringLiteral("categoryCount"), files.size() + texts.size() + booleans.size() },
        { QStringLiteral("categories"), files }, { QStringLiteral("textCategories"), texts },
        { QStringLiteral("booleanCategories"), booleans } };
    if (s.present)
        json.insert(QStringLiteral("sender"),
            QJsonObject { { QStringLiteral("company"), s.company }, { QStringLiteral("unit"), s.unitName },
                { QStringLiteral("hardwareAddress"), s.hardwareAddress } });
    return json;
}

void asText(const QString& tag, const PaketRHSReader& reader, QTextStream& out)
{
    const int count
        = reader.fileCategories().size() + reader.textCategories().size() + reader.booleanCategories().size();
    out << "kind: " << tag << "\ncategories: " << count << '\n';
    // n keeps counting across all three loops, so with 2 files, 1 text and 1 boolean the entries
    // are numbered 1 to 4.
    int n = 0;
    for (const auto& c : reader.fileCategories())
        out << "  " << ++n << ". id: " << c.id << "\n     file: " << c.fileName << "\n     offset: " << c.offset
            << "\n     size: " << c.size << "\n     sha1: " << c.sha1.toHex() << '\n';
    for (const auto& c : reader.textCategories())
        out << "  " << ++n << ". id: " << c.id << "\n     text: " << c.value << '\n';
    for (const auto& c : reader.booleanCategories())
        out << "  " << ++n << ". id: " << c.id << "\n     value: " << (c.value ? "true" : "false") << '\n';
    const auto& s = reader.sender();
    if (s.present)
        out << "sender:\n  company: " << s.company << "\n  unit: " << s.unitName
            << "\n  hardware address: " << s.hardwareAddress << '\n';
}

} // namespace

int InspectCommand::run(const QStringList& args, CommandIo& io)
{
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("json"), PackText::tr("Print one JSON object.") });
    if (!CommandSupport::parse(parser, *this, args, io))
        return ExitUsage;
    // Exactly one package path is accepted; zero or two paths give the usage line and status 2.
    if (parser.positionalArguments().size() != 1) {
        io.err << PackText::tr("Usage:") << " quelto-pack inspect " << usage() << '\n';
        return ExitUsage;
    }
    PaketRHSReader reader;
    QString tag;
    QByteArray wrapped;
    const int code = reader.readHeader(parser.positionalArguments().first(), tag, wrapped);
    // The failure is reported with the engine's package-failure message and code, so it looks like
    // the other commands' failures, followed by the reader's own text and numeric code.
    if (code != PaketRHSReader::Read) {
        io.err << "quelto-pack: " << DuvezCode::message(DuvezCode::PackageFailed) << ' '
               << PackText::tr("(code %1)").arg(int(DuvezCode::PackageFailed)) << ": "
               << PackText::tr("header: %1 (reader code %2)").arg(reader.errorText()).arg(code) << '\n';
        return ExitFailed;
    }
    // Without --json, the human-readable layout is written; tag goes out as the "kind" line in
    // both forms.
    if (parser.isSet(QStringLiteral("json")))
        io.out << QJsonDocument(asJson(tag, reader)).toJson(QJsonDocument::Compact) << '\n';
    else
        asText(tag, reader, io.out);
    return ExitOk;
}
