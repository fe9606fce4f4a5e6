#pragma once

#include "PackInterface.h"

// Entry of the pack plugin. Sealing and opening arrive with the sealing engine.
class PackPlugin : public PackInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PackInterface_iid FILE "packplugin.json")
    Q_INTERFACES(PackInterface)
public:
    explicit PackPlugin(QObject* parent = nullptr);

    QString name() const override;
    QString title() const override;
    QString version() const override;
    void configure(const QVariant& options) override;
    bool pack(QVariantMap ctx) override;
    bool unpack(QVariantMap ctx) override;
    bool isBusy() const override;
    QVariantMap encryptContent(QString content) override;
};
