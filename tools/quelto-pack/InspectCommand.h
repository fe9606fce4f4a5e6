#pragma once

#include "Command.h"

// Prints what a package's header says, without any key.
class InspectCommand : public Command {
public:
    QString name() const override { return QStringLiteral("inspect"); }
    QString summary() const override { return PackText::tr("show a package's header"); }
    QString usage() const override { return QStringLiteral("[--json] PACKAGE"); }
    int run(const QStringList& args, CommandIo& io) override;
};
