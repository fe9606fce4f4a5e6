#pragma once

#include "DownloadInterface.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QSslError>
#include <QVariantMap>

class Nam;
class QFile;
class Transfer;

// The download queue of the plugin: tasks wait in order, at most four transfers run at once
// (started 50 ms apart), each writes into a part file beside its target that becomes the
// target once the whole file is there. A part file left from an earlier run is continued.
class Download : public DownloadInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID DownloadInterface_iid FILE "download.json")
    Q_INTERFACES(DownloadInterface)
public:
    explicit Download(QObject* parent = nullptr);
    ~Download() override;

    void setOptionA(int value) override { m_optionA = value; }
    void setOptionB(int value) override { m_optionB = value; }
    int optionA() const override { return m_optionA; }
    int optionB() const override { return m_optionB; }

signals:
    void toCreateTask(QVariantMap map);
    void toResumeTask(QVariantMap map);
    void toCheckOffset(QVariantMap map);
    void toStopTask(QVariantMap map);

public slots:
    void append(QVariantMap task) override;
    void stop(QVariantMap task) override;

private slots:
    void prepareTask(QVariantMap task);
    void startNextTask();
    void createTask(QVariantMap task);
    void resumeTask(QVariantMap task);
    void onTaskMetaData();
    void onTaskProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onTaskFinished();
    void onTaskReadyRead();
    void onNetworkError(QNetworkReply::NetworkError error);
    void onSslErrors(QList<QSslError> errors);

private:
    static QString transferKey(const QVariantMap& task);
    QFile* getFileHandle(const QNetworkReply* reply) const;

    static bool isRedirect(const QNetworkReply* reply);
    // Decides once how the answer's body is used; false when the transfer has failed.
    bool judgeAnswer(QNetworkReply* reply, Transfer* transfer);
    void startTransfer(const QVariantMap& task, bool resume, int redirects);
    bool followRedirect(QNetworkReply* reply, Transfer* transfer);
    void finishTransfer(QNetworkReply* reply, Transfer* transfer);
    void reportError(QNetworkReply* reply, Transfer* transfer, int code, const QString& message);
    void failWithoutReply(const QVariantMap& task, const QString& message);
    void scheduleNextStart();

    Nam* m_nam = nullptr;
    QList<QVariantMap> m_queue;
    QMap<QString, QNetworkReply*> m_running;
    QMap<QString, bool> m_started;
    int m_optionA = 0;
    int m_optionB = 0;
    int m_startLimit = 4;
};
