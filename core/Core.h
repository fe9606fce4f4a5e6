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

class AccountService;
class DownloadService;
class EnvelopeRecords;
class FileHelpers;
class Nam;
class OpenQueue;
class PackageUploads;
class ProxySettings;
class Receipts;
class Screen;
class SealQueue;
class ServerNotices;
class ServiceLinks;
class SessionContext;
class Sorting;
class SortingTask;
class StorageInterface;
class TaskTable;
class WorkspaceCleanup;

// The native controller that the pages drive. The page host publishes it into every
// page's script context as "Quelto"; the pages call its public slots or emit its request
// signals, and every answer goes back as one emission of a result signal with a map that
// holds "success" and, on a refusal, "errorMessage".
//
// Core is the pages' facade and nothing more: its signals, slots and properties are the
// contract with the page scripts. Each area behind it (the task table, the seal and open
// queues, envelope records, file helpers, accounts, proxy settings, ...) is a class of its
// own with its own state and lock; Core owns them, forwards its slots and request signals
// to them and re-emits their answers. See CONTRIBUTING.md for how an area is added.
class Core : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userActive READ userActive WRITE setUserActive NOTIFY userActiveChanged)
    Q_PROPERTY(QString userWorkspace READ userWorkspace WRITE setUserWorkspace NOTIFY userWorkspaceChanged)
    Q_PROPERTY(QString proxyJson READ proxyJson WRITE setProxyJson NOTIFY proxyJsonChanged)
    Q_PROPERTY(QString userSessionName READ userSessionName WRITE setUserSessionName NOTIFY userSessionNameChanged)
    Q_PROPERTY(QString accessToken READ accessToken WRITE setAccessToken NOTIFY accessTokenChanged)
    // The language the program speaks ("id" or "en"); the pages pick their texts by it.
    Q_PROPERTY(QString language READ language CONSTANT)

public:
    // screen: the window's side of the clipboard, drops, the desktop and dialogs; null in
    // a program without a window. Not owned; it must outlive the controller.
    explicit Core(QObject* parent, Screen* screen = nullptr);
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
    QString language() const;

    // The owner's side (page host, worker tasks, tests); not reachable from a page.
    // Each store is taken once: a later call with another store leaves the first in place.
    void setStorage(StorageInterface* store);
    void setStorage(const QSharedPointer<StorageInterface>& store);
    void setSession(StorageInterface* store);
    void setSession(const QSharedPointer<StorageInterface>& store);
    QSharedPointer<StorageInterface> storage() const;
    QSharedPointer<StorageInterface> session() const;
    // The stored password entry of the active user, as it is stored.
    QByteArray activeUserPassword() const;
    SessionContext* context() const { return m_context; }
    TaskTable* tasks() const { return m_tasks; }
    ProxySettings* proxy() const { return m_proxy; }
    AccountService* accounts() const { return m_accounts; }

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
    // The page host's answer when it will not open the service address of loadPage:
    // {"message": why}.
    void loadPageRefused(QVariantMap ctx);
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

    // Envelope records (EnvelopeRecords).
    void loaded(QVariantMap ctx);
    void loadedForStruk(QVariantMap ctx);
    void saved(QVariantMap ctx);
    void saveChecked(QVariantMap ctx);

    // Sealing (SealQueue).
    void packed(QVariantMap ctx);
    void packStarted(QVariantMap ctx);
    void packProgress(QVariantMap ctx);
    void packFinished(QVariantMap ctx);
    void packChecked(QVariantMap ctx);

    // Opening (OpenQueue).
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
    // Accounts and workspace.
    void userLogin(QVariantMap ctx);
    void userLogout(QVariantMap ctx);
    void userRegister(QVariantMap ctx);
    void userPrepareWorkspace(QVariantMap ctx);
    QString checkingSessions();

    // Page and window.
    void parentAcceptDrops(QVariantMap ctx);
    void parentSetUrl(QVariantMap ctx);
    void log(QString str);
    void logEvent(QString log, bool isError);
    void logEvent(QString log);
    void onFilesSelected(QVariantMap ctx);
    void sessionApplyExec(QVariantMap ctx);
    void reload();
    void mainWindowIsResized(QSize size);
    // The service the start page offers: {"url": page address, "token": access token}, both
    // "" unless the program was started with them (see Settings::serviceUrl).
    QVariantMap serviceDefaults();

    // Task table.
    bool isTaskDone(QString uuid);
    void setTaskStatus(QString uuid, QString key, bool status);

    // Proxy settings.
    void setPageProxy(QNetworkProxy proxy);
    void notifyCheckingProxy();
    void notifyCheckingProxyDone(int type);
    void setAutoProxy();
    bool setManualProxy(QVariantMap ctx);
    bool setNoProxy();
    void onCheckAndSetProxy();

    // Links, document checks and file helpers.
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

    // Sealing and opening.
    void packStart();
    QVariantMap checkUnpacked(QString userId, QString lelangId, QString pesertaId);

private slots:
    // Reached by name by the page host (a session opened on the worker pool) and by the
    // network side.
    void onSessionLoaded(QVariantMap ctx);
    void onSslErrors(QList<QSslError> errors);
    void removeVqzLog();
    void removeGbgFiles();
    bool checkDirHarga(QVariantMap ctx);

private:
    // Connects the request signals and the areas' answers.
    void connectAreas();
    void writeBiddingsList(const QString& envelopeKey);

    Screen* m_screen;
    SessionContext* m_context;
    TaskTable* m_tasks;
    ProxySettings* m_proxy;
    AccountService* m_accounts;
    FileHelpers* m_files;
    WorkspaceCleanup* m_cleanup;
    ServiceLinks* m_links;
    EnvelopeRecords* m_records;
    SealQueue* m_sealQueue;
    OpenQueue* m_openQueue;
    Nam* m_nam;

    // ---- uploads: the bidder's packages to the service (PackageUploads, CoreUploads.cpp) ----
signals:
    void uploaded(QVariantMap ctx);
    void uploadFinished(QVariantMap ctx);
    void uploadProgress(QVariantMap ctx);
    void uploadStarted(QVariantMap ctx);
    void uploadStopped(QVariantMap ctx);
    void uploadError(QVariantMap ctx);
    void uploadGotServer(QVariantMap servers);

public slots:
    bool setupUploadPlugin();
    void uploadStart(QVariantMap task);
    void uploadPause(QVariantMap task);
    void uploadCancel(QVariantMap task);
    void uploadResume(QVariantMap ctx);
    void uploadSelectServer(QVariantMap ctx);
    // The suffix is accepted for the pages' sake and changes nothing.
    QVariantMap uploadReceiptCheck(QString lelangId, QString owner, QString suffix);
    QVariantMap uploadReceiptCheck(QString lelangId, QString owner);

private slots:
    void onEnvelopeUpload(QVariantMap ctx);
    void onUploadGotServer(QVariantMap servers);
    void onUploadProgress(QVariantMap ctx);
    void onUploadFinished(QVariantMap ctx);

private:
    void connectUploads();
    PackageUploads* m_uploads = nullptr;
    // ---- end of uploads ----
    // Spreadsheets: price-offer workbooks written from the templates and read back.
public slots:
    bool generateXlsx(QVariantMap meta, QVariantList data, bool fixed, bool showPDN);
    bool generateXlsx(QVariantMap meta, QVariantList data, bool fixed);
    bool generateXlsx(QVariantMap meta, QVariantList data);
    QVariantMap parseXlsx(QVariantMap meta, QVariantList data, bool fixed);
    QVariantMap parseXlsx(QVariantMap meta, QVariantList data);

private:
    class PriceOfferSheets* m_sheets = nullptr;

    // ---- Downloads: the committee's package downloads, answered by DownloadService ----
signals:
    void downloaded(QVariantMap ctx);
    void downloadFinished(QVariantMap ctx);
    void downloadProgress(QVariantMap ctx);
    void downloadStarted(QVariantMap ctx);
    void downloadStopped(QVariantMap ctx);
    void downloadError(QVariantMap ctx);

public slots:
    bool setupDownloadPlugin();
    void onEnvelopeDownload(QVariantMap ctx);
    QVariantMap prepareDownloadCtx(QVariantMap ctx);
    void downloadStart(QVariantMap ctx);

private slots:
    void onDownloaded(QVariantMap ctx);

private:
    void connectDownloads();
    DownloadService* m_downloads = nullptr;
    // ---- end of downloads ----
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
        QString period, QString priceTotal, QString filesNameAdministrasiTeknis, QString filesNamePenawaranHarga);
    void createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix,
        QString period, QString priceTotal, QString filesNameAdministrasiTeknis);
    void createReceipt(QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix,
        QString period, QString priceTotal);
    void createReceipt(
        QString url, QString text, QString lelangId, QString owner, QString sentDate, QString suffix, QString period);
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
