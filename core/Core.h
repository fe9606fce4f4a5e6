#pragma once

#include <QList>
#include <QNetworkProxy>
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
class EnvelopeRecords;
class FileHelpers;
class Nam;
class OpenQueue;
class ProxySettings;
class Screen;
class SealQueue;
class ServiceLinks;
class SessionContext;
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
};
