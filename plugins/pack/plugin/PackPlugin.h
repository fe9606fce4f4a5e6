#pragma once

#include "PackInterface.h"

#include <QMap>

class Task;

// Entry of the pack plugin: accepts sealing and opening requests, runs each as a Task on
// the process-wide worker pool, and seals short texts at once.
class PackPlugin : public PackInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PackInterface_iid FILE "packplugin.json")
    Q_INTERFACES(PackInterface)
public:
    explicit PackPlugin(QObject* parent = nullptr);
    ~PackPlugin() override;

    QString name() const override;
    QString title() const override;
    QString version() const override;
    void configure(const QVariant& options) override;
    bool pack(QVariantMap ctx) override;
    bool unpack(QVariantMap ctx) override;
    bool isBusy() const override;
    QVariantMap encryptContent(QString content) override;

    // File names of the requests in progress.
    QStringList runningFiles() const { return runningTasks.keys(); }

signals:
    void packStarted(QVariantMap ctx);
    void packFinished(QVariantMap ctx, bool status);
    void packUpdated(QVariantMap ctx);
    void unpackStarted(QVariantMap ctx);
    void unpackFinished(QVariantMap ctx, bool status);
    void unpackUpdated(QVariantMap ctx);

private slots:
    void onPackFinished(QVariantMap ctx, bool status);
    void onUnpackFinished(QVariantMap ctx, bool status);
    QString adjustPath(QString path);
    void onCleanup();

private:
    bool refuse(QVariantMap ctx, const QString& message);
    Task* takeTask(const QVariantMap& ctx);

    QMap<QString, Task*> runningTasks;
};
