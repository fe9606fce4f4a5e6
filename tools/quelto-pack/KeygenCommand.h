#pragma once

#include "Command.h"

// Makes an RSA key pair and writes its two key texts.
class KeygenCommand : public Command {
public:
    QString name() const override { return QStringLiteral("keygen"); }
    QString summary() const override { return PackText::tr("make a tender key pair as two key texts"); }
    QString usage() const override { return QStringLiteral("--bits N --public-out FILE --private-out FILE"); }
    int run(const QStringList& args, CommandIo& io) override;
};
