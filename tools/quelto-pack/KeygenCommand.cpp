/*
 * Generates an RSA pair with KeyWrap, then writes the private key text and then the public one
 * through QSaveFile. The private file gets owner-only permissions; the public file can also be
 * read by group and others. Each text is written as Latin-1 followed by a newline, which
 * readKeyFile trims off again.
 */
#include "KeygenCommand.h"

#include "CommandSupport.h"
#include "KeyWrap.h"

#include <QSaveFile>

namespace {

// QSaveFile writes to a temporary file and replaces path only on commit, so a step that fails
// leaves any earlier file at path in place. The && chain stops at the first step that fails. The
// length check expects text.size() + 1 bytes, since toLatin1 gives one byte per character.
bool writeText(const QString& path, const QString& text, QFileDevice::Permissions permissions, CommandIo& io)
{
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && file.setPermissions(permissions)
        && file.write(text.toLatin1() + '\n') == text.size() + 1 && file.commit();
    if (!ok)
        io.err << "quelto-pack: " << PackText::tr("cannot write %1: %2").arg(path, file.errorString()) << '\n';
    return ok;
}

} // namespace

int KeygenCommand::run(const QStringList& args, CommandIo& io)
{
    QCommandLineParser parser;
    parser.addOption(
        { QStringLiteral("bits"), PackText::tr("Modulus size."), QStringLiteral("N"), QStringLiteral("2048") });
    parser.addOption({ QStringLiteral("public-out"), PackText::tr("Public key text file."), QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("private-out"), PackText::tr("Private key text file."), QStringLiteral("FILE") });
    if (!CommandSupport::parse(parser, *this, args, io))
        return ExitUsage;
    bool numeric = false;
    const int bits = parser.value(QStringLiteral("bits")).toInt(&numeric);
    const QString publicOut = parser.value(QStringLiteral("public-out"));
    const QString privateOut = parser.value(QStringLiteral("private-out"));
    // The range 1024 to 16384 is inclusive; for example, "--bits 512" and "--bits 4k" are both
    // refused as usage errors.
    if (!numeric || bits < 1024 || bits > 16384 || publicOut.isEmpty() || privateOut.isEmpty()) {
        io.err << "quelto-pack keygen: "
               << PackText::tr("--bits between 1024 and 16384, --public-out and --private-out are needed") << '\n'
               << PackText::tr("Usage:") << " quelto-pack keygen " << usage() << '\n';
        return ExitUsage;
    }
    const KeyWrap::KeyPair pair = KeyWrap::generatePair(bits);
    // An empty public text marks a failed generation, and pair.error holds the reason that is
    // printed.
    if (pair.publicText.isEmpty()) {
        io.err << "quelto-pack: " << PackText::tr("key generation failed: %1").arg(pair.error) << '\n';
        return ExitFailed;
    }
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The private file is written first. If that fails, the public file is not attempted; if the
    // public write fails, the private file already written stays on disk.
    if (!writeText(privateOut, pair.privateText, owner, io)
        || !writeText(publicOut, pair.publicText, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther, io))
        return ExitFailed;
    if (!CommandSupport::isQuiet(parser))
        io.out << PackText::tr("wrote %1 and %2 (%3 bits)").arg(publicOut, privateOut).arg(bits) << '\n';
    return ExitOk;
}
