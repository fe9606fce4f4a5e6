#pragma once

#include "RequestQueue.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

class PackInterface;
class SessionContext;
class TaskTable;

// Opening a tender's packages on the committee's side: one open request per bidder, fed to
// the pack plugin strictly one at a time, each bidder's package opened into its own folder
// of the workspace, and one summary with every bidder's outcome. The queue has its own
// lock.
class OpenQueue : public QObject {
    Q_OBJECT
public:
    OpenQueue(SessionContext* context, TaskTable* tasks, QObject* parent);

    void openPackages(const QVariantMap& ctx);
    // Whether the bidder's technical envelope was opened into the workspace already.
    QVariantMap checkOpened(const QString& owner, const QString& objId, const QString& bidder);
    void clear();

signals:
    void unpacked(QVariantMap ctx);
    void unpackStarted(QVariantMap ctx);
    void unpackProgress(QVariantMap ctx);
    void unpackFinished(QVariantMap ctx);

private slots:
    // Reached by name from the plugin, a separate library.
    void onPluginStarted(QVariantMap ctx);
    void onPluginUpdated(QVariantMap ctx);
    void onPluginFinished(QVariantMap ctx, bool status);
    void onPluginRefused(QVariantMap ctx, bool status);
    void openNext();

private:
    QString refusalOf(const QVariantMap& ctx) const;
    // The open request of every bidder; "" or the refusal of the whole opening.
    QString buildRequests(
        const QVariantMap& ctx, const QString& uuid, QList<QVariantMap>* requests, QVariantMap* answer);
    QString tenderFolder(const QVariantMap& ctx);
    void start();
    PackInterface* plugin();
    void failOpening(QVariantMap request, const QString& message);
    void sendSummary(QVariantMap result, QVariantMap entry);

    SessionContext* m_context;
    TaskTable* m_tasks;
    PackInterface* m_plugin = nullptr;
    // The message of the plugin's last synchronous refusal (GUI thread only).
    QString m_pluginRefusal;
    RequestQueue m_queue;
};
