#pragma once

#include "Command.h"

// Opens a package with the tender's private key, one folder per category.
class OpenCommand : public Command {
public:
    QString name() const override { return QStringLiteral("open"); }
    QString summary() const override { return PackText::tr("open a package into a folder"); }
    QString usage() const override { return QStringLiteral("--key PRIVATE_KEY_FILE --out FOLDER PACKAGE"); }
    int run(const QStringList& args, CommandIo& io) override;
};
