#pragma once

#include "Command.h"

// Seals documents into a package: NAME=PATH arguments with the same NAME form one category.
class SealCommand : public Command {
public:
    QString name() const override { return QStringLiteral("seal"); }
    QString summary() const override { return PackText::tr("seal documents into a package"); }
    QString usage() const override
    {
        return QStringLiteral("--key PUBLIC_KEY_FILE --out PACKAGE [--company TEXT] [--unit TEXT] NAME=PATH...");
    }
    int run(const QStringList& args, CommandIo& io) override;
};
