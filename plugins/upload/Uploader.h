#pragma once

#include "UploadInterface.h"

#include <QList>

class Nam;
class QNetworkReply;
class UploadTransfer;

// The upload plugin: a queue of package uploads to the service, at most two at a time, each
// one multipart POST streamed from disk through the signed network manager. Every appended
// task ends with exactly one `uploadFinished`; README.md describes the protocol and the maps.
class Uploader : public UploadInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID UploadInterface_iid FILE "upload.json")
    Q_INTERFACES(UploadInterface)
public:
    explicit Uploader(QObject* parent = nullptr);
    ~Uploader() override;

    // The last list the service gave through selectServer, as listServerRetrieved reported it.
    QVariantMap servers() const override { return m_servers; }
    // The number of transfers sending right now (never more than two).
    int activeCount() const override;
    // The size of the pieces in which a package is read and its progress reported.
    void setUnitSize(int bytes) override;

public slots:
    void append(QVariantMap task) override;
    void stop(QVariantMap task) override;
    void selectServer(QVariantMap ctx) override;

private:
    static constexpr int kMaxRunning = 2;

    UploadTransfer* findOpen(const QVariantMap& task) const;
    void resume(UploadTransfer* transfer, const QVariantMap& task);
    void pause(UploadTransfer* transfer);
    void cancel(UploadTransfer* transfer);
    void schedule();
    void startWaiting();
    void onProgress(UploadTransfer* transfer, qint64 sent, qint64 total);
    void finish(UploadTransfer* transfer, QVariantMap result);
    void onServerList(QNetworkReply* reply, QVariantMap ctx);

    Nam* m_nam;
    QList<UploadTransfer*> m_open;
    QList<UploadTransfer*> m_waiting;
    qint64 m_unitSize = 1048576;
    bool m_scheduled = false;
    QVariantMap m_servers;
};
