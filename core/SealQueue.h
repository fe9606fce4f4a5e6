#pragma once

#include "RequestQueue.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

class PackInterface;
class SessionContext;
class TaskTable;

// The seal queue: each saved envelope of a bidder (or one document category) becomes one
// pack request, handed to the pack plugin one after the other. Each finished package is
// settled by a PackFinishedTask on the worker pool, which reports back by queued signals;
// a request the plugin cannot take is answered as a failed package so that the queue
// never stalls. The queue is read by the pool's tasks too and has its own lock.
class SealQueue : public QObject {
    Q_OBJECT
public:
    SealQueue(SessionContext* context, TaskTable* tasks, QObject* parent);

    void sealEnvelopes(const QVariantMap& ctx);
    void sealCategory(const QVariantMap& ctx);
    // Which of a tender's envelope packages exist, answered with packChecked.
    void checkPackages(const QVariantMap& ctx);
    // Starts handing the queue to the plugin shortly.
    void start();
    // Drops every queued request and its form data file (logout).
    void clear();

signals:
    void packed(QVariantMap ctx);
    void packStarted(QVariantMap ctx);
    void packProgress(QVariantMap ctx);
    void packFinished(QVariantMap ctx);
    void packChecked(QVariantMap ctx);

private slots:
    // Reached by name from the plugin, a separate library.
    void onPluginStarted(QVariantMap ctx);
    void onPluginUpdated(QVariantMap ctx);
    void onPluginFinished(QVariantMap ctx, bool status);
    void onPluginRefused(QVariantMap ctx, bool status);
    void packNext();

private:
    // "" when the seal may go ahead, else the text to refuse it with.
    QString refusalOf(const QVariantMap& ctx) const;
    // The requests of every named envelope; "" or the refusal of the whole seal.
    QString buildRequests(
        const QVariantMap& ctx, const QString& uuid, QList<QVariantMap>* requests, QVariantMap* answer);
    void enqueue(const QList<QVariantMap>& requests);
    PackInterface* plugin();
    void submitNext();
    void failPackage(QVariantMap request, const QString& message);
    void startFinishedTask(const QVariantMap& ctx, bool status);

    SessionContext* m_context;
    TaskTable* m_tasks;
    PackInterface* m_plugin = nullptr;
    // The message of the plugin's last synchronous refusal (GUI thread only).
    QString m_pluginRefusal;
    RequestQueue m_queue;
};
