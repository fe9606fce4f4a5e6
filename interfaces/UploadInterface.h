#pragma once

#include <QObject>
#include <QVariantMap>

#define UploadInterface_iid "com.tpra.app.uploader/1.0"

// Transfers of sealed packages to the service, implemented by the upload plugin.
class UploadInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UploadInterface() override = default;

    // The two operations the program never calls: the list of servers the plugin knows,
    // and the number of transfers it runs at once.
    virtual QVariantMap servers() const = 0;
    virtual int activeCount() const = 0;
    // The size of one transfer unit in bytes; the program sets 1048576 after loading.
    virtual void setUnitSize(int bytes) = 0;

signals:
    void uploadError(QVariantMap ctx);
    void uploadFinished(QVariantMap ctx);
    void uploadProgress(QVariantMap ctx);
    void uploadStarted(QVariantMap ctx);
    void uploadStopped(QVariantMap ctx);
    void listServerRetrieved(QVariantMap servers);

public slots:
    virtual void append(QVariantMap task) = 0;
    virtual void stop(QVariantMap task) = 0;
    virtual void selectServer(QVariantMap ctx) = 0;
};

Q_DECLARE_INTERFACE(UploadInterface, UploadInterface_iid)
