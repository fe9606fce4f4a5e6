#include "Core.h"

#include "CoreLogging.h"
#include "LogRedaction.h"
#include "Nam.h"
#include "StorageInterface.h"
#include "UserAccounts.h"
#include "Utils.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

Q_LOGGING_CATEGORY(lcCore, "quelto.core")

namespace {

using Lock = std::lock_guard<std::mutex>;

const char kBiddingsListName[] = "biddings-peserta-lelang.txt";
const char kBiddingsListType[] = "daftar-peserta-lelang";

} // namespace

Core::Core(QObject* parent, QWidget* dialogParent)
    : QObject(parent)
    , m_dialogParent(dialogParent)
{
    setObjectName(QStringLiteral("QueltoCore"));
    m_nam = new Nam(this);
    makeExchanges();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_clipboard = QGuiApplication::clipboard();
        m_clipboard->clear(QClipboard::Clipboard);
        connect(m_clipboard, &QClipboard::dataChanged, this, &Core::onClipboardDataChanged);
    }
    connectRequestHandlers();
    qRegisterMetaType<QNetworkProxy>("QNetworkProxy");
    qCDebug(lcCore) << "Core::Core()" << "ideal thread count:" << QThread::idealThreadCount();
    removeVqzLog();
}

Core::~Core()
{
    // A worker task still running would use the stores released below.
    QThreadPool::globalInstance()->waitForDone();
    removeVqzLog();
    if (const auto store = storage())
        store->del(UserAccounts::activeKey());
    {
        Lock lock(m_fieldLock);
        m_storage.reset();
        m_session.reset();
    }
    removeProgramTemporaries();
    QThreadPool::globalInstance()->waitForDone();
}

void Core::connectRequestHandlers()
{
    // The upload, download and sorting operations connect their request signals here too
    // (upload, download, sort, sortApply). `prepare` is answered by the page host's
    // session loading.
    connect(this, &Core::load, this, &Core::onEnvelopeLoad, Qt::DirectConnection);
    connect(this, &Core::loadForStruk, this, &Core::onEnvelopeLoadForStruk, Qt::DirectConnection);
    connect(this, &Core::save, this, &Core::onEnvelopeSave, Qt::DirectConnection);
    connect(this, &Core::saveCheck, this, &Core::onEnvelopeSaveCheck, Qt::DirectConnection);
    connect(this, &Core::pack, this, &Core::onEnvelopeEncrypt, Qt::DirectConnection);
    connect(this, &Core::packCheck, this, &Core::onEnvelopeEncryptionCheck, Qt::DirectConnection);
    connect(this, &Core::packCategory, this, &Core::onCategoryEncrypt, Qt::DirectConnection);
    connect(this, &Core::unpack, this, &Core::onEnvelopeDecrypt, Qt::DirectConnection);
}

// Sealing leaves temporary package files in the program's folder (and, for a build in a
// "release" folder, in its parent); none of them may outlive the run.
void Core::removeProgramTemporaries()
{
    const QStringList patterns = {QStringLiteral("*.filerhs"), QStringLiteral("*.bz"), QStringLiteral("*.rhs"),
                                  QStringLiteral("*.gbg")};
    QDir appDir(QCoreApplication::applicationDirPath());
    QList<QDir> folders{appDir};
    if (appDir.dirName() == QLatin1String("release")) {
        QDir parentDir = appDir;
        if (parentDir.cdUp())
            folders.append(parentDir);
    }
    for (const QDir& folder : folders) {
        for (const QFileInfo& file : folder.entryInfoList(patterns, QDir::Files))
            QFile::remove(file.absoluteFilePath());
    }
}

// ---- session rule -------------------------------------------------------------------

QString Core::sessionRefusal(const QVariantMap& ctx, const QString& explicitKey,
                             const QString& notLoadedMessage) const
{
    if (!session())
        return notLoadedMessage;
    const QString current = userSessionName();
    if (current.isEmpty() || current != Utils::sessionKey(ctx, explicitKey))
        return tr("Wrong session key");
    return QString();
}

bool Core::hasSafeNames(const QVariantMap& ctx, const QStringList& names)
{
    for (const QString& name : names) {
        if (!Utils::isSafePathComponent(ctx.value(name).toString())) {
            qCDebug(lcCore) << "Core: refused an unsafe folder name in" << name;
            return false;
        }
    }
    return true;
}

// ---- page and window ----------------------------------------------------------------

void Core::parentAcceptDrops(QVariantMap ctx)
{
    if (auto* widget = qobject_cast<QWidget*>(parent()))
        widget->setAcceptDrops(ctx.value(QStringLiteral("acceptDrops")).toBool());
}

void Core::parentSetUrl(QVariantMap ctx)
{
    // The parent is the page host's web view; its "url" property loads the address.
    if (QObject* view = parent())
        view->setProperty("url", ctx.value(QStringLiteral("url")).toUrl());
}

void Core::log(QString str)
{
    qCDebug(lcCore).noquote() << "Core::log::fromPage()" << LogRedaction::text(str);
}

void Core::logEvent(QString log, bool isError)
{
    const auto store = session();
    if (!store)
        return;
    const QByteArray key = "event-" + QDateTime::currentDateTime().toString(Qt::TextDate).toLatin1();
    const QByteArray value = (isError ? QByteArrayLiteral("error: ") : QByteArrayLiteral("info: ")) + log.toLatin1();
    store->set(key, value);
}

void Core::logEvent(QString log)
{
    logEvent(log, false);
}

void Core::onFilesSelected(QVariantMap ctx)
{
    emit filesSelected(ctx);
    logEvent(QStringLiteral("Core::onFilesSelected;")
             + ctx.value(QStringLiteral("files")).toStringList().join(QStringLiteral(", ")));
}

void Core::sessionApplyExec(QVariantMap ctx)
{
    Q_UNUSED(ctx)
}

void Core::reload()
{
    removeFileQlt();
    emit reloadRequested();
}

void Core::mainWindowIsResized(QSize size)
{
    emit mainWindowResizeIsRequested(size);
}

void Core::onSslErrors(QList<QSslError> errors)
{
    Q_UNUSED(errors)
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->abort();
    qCDebug(lcCore) << "SSL Error " << LogRedaction::text(reply->errorString());
}

// ---- session preparation ------------------------------------------------------------

void Core::onSessionLoaded(QVariantMap ctx)
{
    removeFileBukaPenawaran(ctx);
    if (const auto store = storage())
        store->del(UserAccounts::activeKey());
    const QString key = Utils::envelopeKey(ctx, QString::fromLatin1(kBiddingsListType));
    if (const auto store = session()) {
        store->del((key + QStringLiteral(":administrasi-dan-teknis")).toLatin1());
        store->del((key + QStringLiteral(":harga")).toLatin1());
    }
    writeBiddingsList(key);
    emit prepared(ctx);
    QObject* from = sender();
    if (from && from->objectName() != QLatin1String("QueltoPage"))
        from->deleteLater();
}

void Core::writeBiddingsList(const QString& envelopeKey)
{
    if (envelopeKey.split(QLatin1Char(':')).value(2) != QLatin1String(kBiddingsListType))
        return;
    const QString folder = userWorkspace() + QStringLiteral("/data/biddings/");
    QDir().mkpath(folder);
    QSaveFile file(folder + QLatin1String(kBiddingsListName));
    if (!file.open(QIODevice::WriteOnly) || file.write(folder.toLatin1()) != folder.toLatin1().size()
        || !file.commit())
        qCDebug(lcCore) << "Core::onSessionLoaded()" << "bidding list not written:" << file.errorString();
}

void Core::onSessionLoad(QVariantMap ctx)
{
    // Not connected: builds the refusal of a request without a "key" and answers nothing.
    QVariantMap answer;
    if (ctx.value(QStringLiteral("key")).toString().isEmpty()) {
        answer[QStringLiteral("success")] = false;
        answer[QStringLiteral("errorMessage")] = QStringLiteral("key is empty");
    }
    Q_UNUSED(answer)
}
