#include "PackPlugin.h"

PackPlugin::PackPlugin(QObject* parent)
    : PackInterface(parent)
{
}

QString PackPlugin::name() const
{
    return QStringLiteral("packer");
}

QString PackPlugin::title() const
{
    return QStringLiteral("Quelto Packer");
}

QString PackPlugin::version() const
{
    return QStringLiteral("1.0");
}

void PackPlugin::configure(const QVariant& options)
{
    Q_UNUSED(options)
}

bool PackPlugin::pack(QVariantMap ctx)
{
    Q_UNUSED(ctx)
    return false;
}

bool PackPlugin::unpack(QVariantMap ctx)
{
    Q_UNUSED(ctx)
    return false;
}

bool PackPlugin::isBusy() const
{
    return false;
}

QVariantMap PackPlugin::encryptContent(QString content)
{
    Q_UNUSED(content)
    return {{QStringLiteral("success"), false}};
}
