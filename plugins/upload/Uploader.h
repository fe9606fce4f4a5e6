#pragma once

#include "UploadInterface.h"

// Our own upload plugin. Transfers arrive with the uploads work.
class Uploader : public UploadInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID UploadInterface_iid FILE "upload.json")
    Q_INTERFACES(UploadInterface)
public:
    explicit Uploader(QObject* parent = nullptr);

    QVariantMap servers() const override { return {}; }
    int activeCount() const override { return 0; }
    void setUnitSize(int bytes) override { m_unitSize = bytes; }

public slots:
    void append(QVariantMap task) override;
    void stop(QVariantMap task) override;
    void selectServer(QVariantMap ctx) override;

private:
    int m_unitSize = 1048576;
};
