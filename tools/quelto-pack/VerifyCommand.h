#pragma once

#include "Command.h"

// Checks a package's whole-file digest and every category digest, without any key.
class VerifyCommand : public Command {
public:
    QString name() const override { return QStringLiteral("verify"); }
    QString summary() const override { return PackText::tr("check a package's digests"); }
    QString usage() const override { return QStringLiteral("PACKAGE"); }
    int run(const QStringList& args, CommandIo& io) override;
};
