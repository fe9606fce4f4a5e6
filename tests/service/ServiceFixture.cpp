/*
 * Builds a throwaway service for the tests over two temporary folders: one for data, one for three
 * small pages written at construction. start() prepares the data folder, opens the store, seeds
 * the demo only when the store has no users, reads the demo users to pick up a bidder and a
 * committee token, then builds the context and the server. stop() releases them in reverse order,
 * so restart() reopens the same folders and database. getJson and upload wrap SignedClient calls
 * that carry the token in the query.
 */
#include "ServiceFixture.h"

#include "DemoSetup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Parent folders are made first so nested paths such as css/site.css can be written; if the open
// fails, the file is simply not written.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

ServiceFixture::ServiceFixture()
{
    // The landing page holds "landing" and the role page "peserta", the texts tst_service looks
    // for in answers.
    writeFile(m_pages.filePath(QStringLiteral("index.html")), "<title>Quelto</title>landing");
    writeFile(m_pages.filePath(QStringLiteral("peserta.html")), "<title>Quelto - peserta</title>");
    writeFile(m_pages.filePath(QStringLiteral("css/site.css")), "body { color: black; }");
}

ServiceFixture::~ServiceFixture()
{
    stop();
}

bool ServiceFixture::start(QString* error)
{
    ServiceOptions options;
    options.dataDir = m_data.path();
    options.pagesDir = m_pages.path();
    options.demo = true;
    options.queltoPack = QStringLiteral(QUELTO_PACK_PROGRAM);
    const DataFolder folder(options.dataDir);
    // A fresh store on each start; on restart() the earlier one has already been released by
    // stop().
    m_store = std::make_unique<ServiceStore>();
    // The folder must be prepared before its database path is opened; on either failure the callee
    // fills error and no context or server is built.
    if (!folder.prepare(error) || !m_store->open(folder.databasePath(), error))
        return false;
    // Seeding runs only on an empty store, so a restart over the same data keeps the earlier
    // users, tokens and uploads.
    if (!m_store->hasUsers() && !DemoSetup::create(*m_store, folder, options.queltoPack, error))
        return false;
    const std::optional<QJsonArray> users = DemoSetup::users(folder, error);
    if (!users)
        return false;
    // Any role other than "peserta" counts as committee; if several users share a role, the last
    // one read wins.
    for (const QJsonValue& user : *users) {
        const QString token = user.toObject().value(QStringLiteral("token")).toString();
        if (user.toObject().value(QStringLiteral("role")).toString() == QLatin1String("peserta"))
            m_bidderToken = token;
        else
            m_committeeToken = token;
    }
    // The context is built after the store and folder, and the server after the context, because
    // each takes a reference to the one before.
    m_context = std::make_unique<ServiceContext>(options, *m_store, folder);
    m_server = std::make_unique<ServiceServer>(*m_context);
    if (!m_server->start()) {
        *error = QStringLiteral("the server does not listen");
        return false;
    }
    return true;
}

bool ServiceFixture::restart(QString* error)
{
    stop();
    return start(error);
}

void ServiceFixture::stop()
{
    // The server goes first, then the context, then the store, so nothing outlives what it refers
    // to.
    m_server.reset();
    m_context.reset();
    m_store.reset();
}

QJsonObject ServiceFixture::getJson(const QString& path, const QString& token, int* status) const
{
    // Example: "/api/x?a=1" gets "&access_token=…" and "/api/me" gets "?access_token=…". The token
    // is appended as it stands, without percent-encoding.
    const QString separator = path.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    const SignedClient::Answer answer = client().get(path + separator + QStringLiteral("access_token=") + token);
    if (status)
        *status = answer.status;
    // A body that is not a JSON object gives an empty object, so callers tell failures apart
    // through status.
    return QJsonDocument::fromJson(answer.body).object();
}

SignedClient::Answer ServiceFixture::upload(const QString& tenderId, const QString& token, const QByteArray& package,
    const QString& fileName, const QByteArray& hash) const
{
    // Sends three form parts: envelope fixed to "harga", the caller's hash, and the package under
    // the given file name. The empty third member marks a plain field with no file name.
    return client().postForm(QStringLiteral("/api/tenders/%1/packages?access_token=%2").arg(tenderId, token),
        { { "envelope", "harga", {} }, { "hash", hash, {} }, { "file", package, fileName.toUtf8() } });
}
