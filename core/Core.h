#pragma once

#include <QList>
#include <QMap>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSharedPointer>
#include <QSize>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>

class Nam;
class PackInterface;
class QClipboard;
class QTimer;
class QWidget;
class Receipts;
class ServerNotices;
class Sorting;
class SortingTask;
class StorageInterface;
class DownloadInterface;
class UploadInterface;

// The native controller that the pages drive. The page host publishes it into every
// page's script context as "Quelto"; the pages call its public slots or emit its request
// signals, and every answer goes back as one emission of a result signal with a map that
// holds "success" and, on a refusal, "errorMessage".
//
// Worker tasks (session loading, logins, proxy checks, ...) call into it from pool
// threads: the task table and the queues are guarded by m_taskLock, the store handles
// and the small text fields by m_fieldLock; the stores serialize their own use.
class Core : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userActive READ userActive WRITE setUserActive NOTIFY userActiveChanged)
    Q_PROPERTY(QString userWorkspace READ userWorkspace WRITE setUserWorkspace NOTIFY userWorkspaceChanged)
    Q_PROPERTY(QString proxyJson READ proxyJson WRITE setProxyJson NOTIFY proxyJsonChanged)
    Q_PROPERTY(QString userSessionName READ userSessionName WRITE setUserSessionName NOTIFY userSessionNameChanged)
    Q_PROPERTY(QString accessToken READ accessToken WRITE setAccessToken NOTIFY accessTokenChanged)

public:
    Core(QObject* parent, QWidget* dialogParent);
    ~Core() override;

    // Properties.
    QString userActive() const;
    void setUserActive(const QString& name);
    QString userWorkspace();
    void setUserWorkspace(const QString& folder);
    QString proxyJson() const;
    void setProxyJson(const QString& json);
    QString userSessionName() const;
    void setUserSessionName(const QString& name);
    QString accessToken() const;
    void setAccessToken(const QString& token);

    // Stores. Each is taken once: a later call with another store leaves the first in
    // place (the caller keeps the one that was not taken).
    void setStorage(StorageInterface* store);
    void setStorage(const QSharedPointer<StorageInterface>& store);
    void setSession(StorageInterface* store);
    void setSession(const QSharedPointer<StorageInterface>& store);
    QSharedPointer<StorageInterface> storage() const;
    QSharedPointer<StorageInterface> session() const;

    // The stored password entry of the active user, as it is stored.
    QByteArray activeUserPassword() const;
    static QString valFromStorageVal(const QByteArray& stored);

    // Task table of multi-item requests.
    void registerTask(const QString& uuid, int total, const QStringList& keys);
    void addTaskData(const QString& uuid, const QVariantMap& item);
    QVariantMap taskEntry(const QString& uuid) const;
    // Records the outcome of one finished item and counts it, in one step under the task
    // lock: true for exactly one caller, the one that finishes the task's last item; then
    // *entry holds the task entry.
    bool finishTaskItem(const QString& uuid, const QString& key, bool status, QVariantMap* entry);

    // The guard of every session operation: "" when the session store is set and the
    // open session is the one the request names (explicitKey when not empty, else
    // "owner:objId"); otherwise the text to refuse with.
    QString sessionRefusal(const QVariantMap& ctx, const QString& explicitKey, const QString& notLoadedMessage) const;
    // True when every named value of ctx may become one folder name below ours.
    static bool hasSafeNames(const QVariantMap& ctx, const QStringList& names);

    // Applies the system's proxy process-wide and to the page; the proxy type number,
    // or -1 when the system reports no proxy entry at all. Safe on any thread.
    int applySystemProxy();
    // Applies a direct connection process-wide and to the page without storing it.
    void applyNoProxy();

    // Texts of the document size checks.
    static QString sizeText(qint64 bytes);
    static QString documentEntry(const QString& fileName, qint64 bytes);
    // The URL that fileOpenExternally hands to the desktop.
    static QUrl externalUrl(const QString& href);

    static const QString& autoProxyJson();
    static const QString& noProxyJson();

signals:
    // Requests from the page; the handlers arrive with the operations that answer them.
    void load(QVariantMap ctx);
    void loadForStruk(QVariantMap ctx);
    void save(QVariantMap ctx);
    void saveCheck(QVariantMap ctx);
    void pack(QVariantMap ctx);
    void packCheck(QVariantMap ctx);
    void packCategory(QVariantMap ctx);
    void unpack(QVariantMap ctx);
    void upload(QVariantMap ctx);
    void download(QVariantMap ctx);
    void sort(QVariantMap ctx);
    void sortApply(QNetworkRequest request, QString serialized);
    void prepare(QVariantMap ctx);

    // Asks the page host or the page bridge object to act.
    void filesSelect(QVariantMap ctx);
    void dirSelect(QVariantMap ctx);
    void pasteLink();
    void showMaximized();
    void loadPage(QVariantMap ctx);
    void reloadRequested();
    void pageNeedProxy(QNetworkProxy proxy);
    void mainWindowResizeIsRequested(QSize size);

    // Results and notifications.
    void userLoggedIn(QVariantMap ctx);
    void userLoggedOut(QVariantMap ctx);
    void userRegistered(QVariantMap ctx);
    void userActiveChanged();
    void userWorkspaceChanged();
    void userSessionNameChanged();
    void proxyJsonChanged();
    void accessTokenChanged();
    void prepared(QVariantMap ctx);
    void checkingProxy();
    void checkingProxyDone(int type);
    void systemProxyChecked(int proxyType);
    void clipboardHasValidUrl(bool flag);
    void linkDropped(QVariantMap ctx);
    void linkEntered(QVariantMap ctx);
    void linkLeaved(QVariantMap ctx);
    void filesSelected(QVariantMap ctx);
    void dirSelected(QVariantMap ctx);

    // Envelope records (CoreEnvelopes.cpp).
    void loaded(QVariantMap ctx);
    void loadedForStruk(QVariantMap ctx);
    void saved(QVariantMap ctx);
    void saveChecked(QVariantMap ctx);

    // Sealing (CoreSealing.cpp).
    void packed(QVariantMap ctx);
    void packStarted(QVariantMap ctx);
    void packProgress(QVariantMap ctx);
    void packFinished(QVariantMap ctx);
    void packChecked(QVariantMap ctx);

    // Opening (CoreOpening.cpp).
    void unpacked(QVariantMap ctx);
    void unpackStarted(QVariantMap ctx);
    void unpackProgress(QVariantMap ctx);
    void unpackFinished(QVariantMap ctx);

    // Declared for the page, which emits and observes them through this object.
    void sessionRequest(QVariantMap ctx);
    void sessionRequested(QVariantMap ctx);
    void packInit(QVariantMap ctx);
    void categoryPacked(QVariantMap ctx);
    void unpackingCheck(QVariantMap ctx);
    void unpackingChecked(QVariantMap ctx);
    void sortFromObject(QVariantMap ctx);
    void linkLoaded(QVariantMap ctx);
    void started(QVariantMap ctx);
    void updated(QVariantMap ctx);
    void finished(QVariantMap ctx, bool status);

public slots:
    // Accounts and workspace (CoreAccounts.cpp).
    void userLogin(QVariantMap ctx);
    void userLogout(QVariantMap ctx);
    void userRegister(QVariantMap ctx);
    void userPrepareWorkspace(QVariantMap ctx);
    QString checkingSessions();

    // Page and window (Core.cpp).
    void parentAcceptDrops(QVariantMap ctx);
    void parentSetUrl(QVariantMap ctx);
    void log(QString str);
    void logEvent(QString log, bool isError);
    void logEvent(QString log);
    void onFilesSelected(QVariantMap ctx);
    void sessionApplyExec(QVariantMap ctx);
    void reload();
    void mainWindowIsResized(QSize size);

    // Task table (CoreTasks.cpp).
    bool isTaskDone(QString uuid);
    void setTaskStatus(QString uuid, QString key, bool status);

    // Proxy settings (CoreProxy.cpp).
    void setPageProxy(QNetworkProxy proxy);
    void notifyCheckingProxy();
    void notifyCheckingProxyDone(int type);
    void setAutoProxy();
    bool setManualProxy(QVariantMap ctx);
    bool setNoProxy();

    // Document checks and file helpers (CoreFiles.cpp, CoreLinks.cpp, CoreCleanup.cpp).
    void linkDrop(QVariantMap ctx);
    void linkEnter(QVariantMap ctx);
    void linkLeave(QVariantMap ctx);
    void fileOpenExternally(QVariantMap ctx);
    QString fileHashSync(QVariantMap ctx);
    QString onFileSaveAs(QVariantMap ctx);
    QString fileNameFromCtx(QVariantMap ctx, QString ext);
    QString fileNameFromCtx(QVariantMap ctx);
    QVariantList checkRelatedDocs(QVariantMap ctx);
    QVariantList checkSizeDocs(QString path);
    QVariantList checkSizeDocsHarga(QString path);
    QString readFilesExtention();
    void removeFileBukaPenawaran(QVariantMap ctx);
    void removeFileRHS();
    void removeFileQlt();
    void clearData(QString key);
    QString readFileKey();
    QString getMacAddress();

    // Sealing and opening (CorePackQueue.cpp, CoreOpening.cpp).
    void packStart();
    QVariantMap checkUnpacked(QString userId, QString lelangId, QString pesertaId);

private slots:
    void onSessionLoaded(QVariantMap ctx);
    void onSessionLoad(QVariantMap ctx);
    void onSslErrors(QList<QSslError> errors);
    void onCheckAndSetProxy();
    void onClipboardDataChanged();
    void removeVqzLog();
    void removeGbgFiles();
    bool checkDirHarga(QVariantMap ctx);

    // Envelope records (CoreEnvelopes.cpp).
    void onEnvelopeSave(QVariantMap ctx);
    void onEnvelopeSaveCheck(QVariantMap ctx);
    void onEnvelopeLoad(QVariantMap ctx);
    void onEnvelopeLoadForStruk(QVariantMap ctx);

    // Sealing (CoreSealing.cpp; the queue and the plugin in CorePackQueue.cpp).
    void packing();
    void onPackStarted(QVariantMap ctx);
    void onPackUpdated(QVariantMap ctx);
    void onPackFinished(QVariantMap ctx, bool status);
    void onEnvelopeEncrypt(QVariantMap ctx);
    void onCategoryEncrypt(QVariantMap ctx);
    void onEnvelopeEncryptionCheck(QVariantMap ctx);

    // Opening (CoreOpening.cpp).
    void unpackStart();
    void unpacking();
    void onUnpackStarted(QVariantMap ctx);
    void onUnpackUpdated(QVariantMap ctx);
    void onUnpackFinished(QVariantMap ctx, bool status);
    void onEnvelopeDecrypt(QVariantMap ctx);

    // The pack plugin announces a request it refuses on its generic finished signal.
    void onPackPluginRefused(QVariantMap ctx, bool status);

private:
    // Connects the request signals to the handlers of the operations that answer them.
    void connectRequestHandlers();
    QByteArray storeValue(const QByteArray& key) const;
    int storeSet(const QByteArray& key, const QByteArray& value);
    void applyProxy(const QNetworkProxy& proxy);
    void writeBiddingsList(const QString& envelopeKey);
    void removeProgramTemporaries();
    void clearTasksAndQueues();

    // Envelope records.
    QVariantMap readEnvelopes(const QVariantMap& ctx, bool forStruk);
    // Sealing and opening.
    QString prepareSealRequest(const QVariantMap& ctx, const QString& name, const QString& packages,
        QVariantMap* request, QVariantMap* answer);
    PackInterface* packPluginFor(PackInterface*& slot, bool sealing);
    void submitNextPack();
    void failPackage(QVariantMap request, const QString& message);
    void failUnpackage(QVariantMap request, const QString& message);
    void startPackFinishedTask(const QVariantMap& ctx, bool status);
    QString pluginRefusalText(const QString& fallback);

    QVariantMap m_tasks;
    QSharedPointer<StorageInterface> m_storage;
    QSharedPointer<StorageInterface> m_session;
    PackInterface* m_packPlugin = nullptr;
    QTimer* m_packTimer = nullptr;
    QList<QVariantMap> m_packQueue;
    PackInterface* m_unpackPlugin = nullptr;
    QTimer* m_unpackTimer = nullptr;
    QList<QVariantMap> m_unpackQueue;
    UploadInterface* m_uploadPlugin = nullptr;
    DownloadInterface* m_downloadPlugin = nullptr;
    Nam* m_nam = nullptr;
    QClipboard* m_clipboard = nullptr;
    QString m_userSessionName;
    QString m_accessToken;
    QWidget* m_dialogParent = nullptr;
    // The message of the plugin's last synchronous refusal (GUI thread only).
    QString m_pluginRefusal;

    mutable std::mutex m_taskLock;
    mutable std::mutex m_fieldLock;

    // ---- Service exchanges (CoreExchanges.cpp) ---------------------------------------------
    // Sorting (Sorting): the request signals `sort` and `sortApply` are declared above. Each
    // sort request gets one `sorted`; a failed e-mail or history request is answered there too.
signals:
    void serializeObjectForSorting(QVariantMap ctx);
    void sorted(QVariantMap ctx);

public slots:
    void serializeObjectForSortingExec(QVariantMap ctx);
    void sortApplyExec(QVariantMap ctx);

public:
    // "sorting" -> the most recent sorting task, until the service has answered its post.
    QMap<QString, QSharedPointer<SortingTask>> sortingTasks() const;

private slots:
    void onEnvelopeSort(QVariantMap ctx);
    void onEnvelopeSortApply(QNetworkRequest request, QString serialized);
    void onEnvelopeSorted();
    void onEnvelopeSortNetworkError(QNetworkReply::NetworkError error);

    // Receipts (Receipts): success is true when the PDF and "hash.txt" were both written.
signals:
    void receiptCreated(QString path, bool success);

public slots:
    void createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix,
                       QString period, QString priceTotal, QString filesNameAdministrasiTeknis,
                       QString filesNamePenawaranHarga);
    void createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix,
                       QString period, QString priceTotal, QString filesNameAdministrasiTeknis);
    void createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix,
                       QString period, QString priceTotal);
    void createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix,
                       QString period);
    void createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix);
    void createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate);
    void createReceipt(QString url, QString text, QString lelangId, QString owner);

    // Server notices (ServerNotices): the receipt e-mail, technical information, history.
signals:
    void notifyEmailSent(QVariantMap ctx);
    void history(QVariantMap ctx);

public slots:
    void sendInfo(QString url, int id, QString path);
    void apiHistory(QString url, int id);
    QString encriptStatus(QString content);

private slots:
    void prepareEmail(QString content);
    void sendEmail(QString url, QString content);
    void onEmailSent();
    void onInfoSent();
    void onReqHistory();
    void onSendInfoNetworkError(QNetworkReply::NetworkError error);

private:
    void makeExchanges();
    Sorting* m_sorting = nullptr;
    Receipts* m_receipts = nullptr;
    ServerNotices* m_notices = nullptr;
    // ---- end of the service exchanges ------------------------------------------------------
};
