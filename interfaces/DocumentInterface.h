#pragma once

#include <QObject>
#include <QVariantMap>

// Declared for completeness of the plugin family; no plugin implements it.
class DocumentInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DocumentInterface() override = default;

signals:
    void started(QVariantMap ctx);
    void finished(QVariantMap ctx, bool status);
    void updated(QVariantMap ctx);
};
