#pragma once

#include <QObject>
#include <QVariantMap>

class FileHelpers;
class SessionContext;
class WorkspaceCleanup;

// Envelope records: the JSON text of each of a bidder's envelopes, kept in the session
// store under "owner:objId:envelope" (or an explicit key), with a second copy for the
// receipt pages under the same key followed by ":struk". The session store serializes its
// own use; the records keep no other state.
class EnvelopeRecords : public QObject {
    Q_OBJECT
public:
    EnvelopeRecords(SessionContext* context, FileHelpers* files, WorkspaceCleanup* cleanup, QObject* parent);

    void save(const QVariantMap& ctx);
    void checkSaved(const QVariantMap& ctx);
    void load(const QVariantMap& ctx);
    void loadForReceipt(const QVariantMap& ctx);

signals:
    void loaded(QVariantMap ctx);
    void loadedForStruk(QVariantMap ctx);
    void saved(QVariantMap ctx);
    void saveChecked(QVariantMap ctx);

private:
    // "" when every bundle was stored, else the text to refuse with.
    QString storeBundles(const QVariantList& bundles);
    QVariantMap savedEntry(const QVariantMap& ctx, const QString& name) const;
    QVariantMap readEnvelopes(const QVariantMap& ctx, bool forReceipt);

    SessionContext* m_context;
    FileHelpers* m_files;
    WorkspaceCleanup* m_cleanup;
};
