#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#define PackInterface_iid "com.tpra.app.packager/1.0"

// Sealing and opening of packages, implemented by the pack plugin.
class PackInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PackInterface() override = default;

    virtual QString name() const = 0;
    virtual QString title() const = 0;
    virtual QString version() const = 0;
    virtual void configure(const QVariant& options) = 0;
    // Starts sealing; false when the request is refused.
    virtual bool pack(QVariantMap ctx) = 0;
    // Starts opening; false when the request is refused.
    virtual bool unpack(QVariantMap ctx) = 0;
    virtual bool isBusy() const = 0;
    // Seals a short text at once.
    virtual QVariantMap encryptContent(QString content) = 0;

signals:
    void started(QVariantMap ctx);
    void finished(QVariantMap ctx, bool status);
    void updated(QVariantMap ctx);
};

Q_DECLARE_INTERFACE(PackInterface, PackInterface_iid)
