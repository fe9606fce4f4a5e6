/*
 * Declares the download plugin's interface: tasks go in through the append and stop slots, and
 * every state change of a transfer comes back as a signal carrying its context map.
 */
#pragma once

#include <QObject>
#include <QVariantMap>

#define DownloadInterface_iid "com.tpra.app.downloader/1.0"

// The queue of resumable downloads, implemented by the download plugin.
class DownloadInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DownloadInterface() override = default;

    virtual void setOptionA(int value) = 0;
    virtual void setOptionB(int value) = 0;
    virtual int optionA() const = 0;
    virtual int optionB() const = 0;

signals:
    void downloadError(QVariantMap ctx);
    void downloadFinished(QVariantMap ctx);
    void downloadProgress(QVariantMap ctx);
    void downloadStarted(QVariantMap ctx);
    void downloadStopped(QVariantMap ctx);

public slots:
    // Queues one download described by task; its outcome comes later through the download signals,
    // not from the call.
    virtual void append(QVariantMap task) = 0;
    virtual void stop(QVariantMap task) = 0;
};

// Registers the interface id so that qobject_cast can find this interface on a loaded plugin
// object.
Q_DECLARE_INTERFACE(DownloadInterface, DownloadInterface_iid)
