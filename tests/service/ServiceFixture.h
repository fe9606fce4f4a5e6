#pragma once

#include "ServiceServer.h"
#include "SignedClient.h"

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// One local service with the demo, its server running in this process on a free loopback
// port, over a data folder that outlives restart().
class ServiceFixture {
public:
    ServiceFixture();
    ~ServiceFixture();

    bool start(QString* error);
    // Stops the server and opens the same data folder again with a new store and server.
    bool restart(QString* error);
    void stop();

    int port() const { return m_server ? m_server->port() : 0; }
    QString dataPath() const { return m_data.path(); }
    QString pagesPath() const { return m_pages.path(); }
    QString bidderToken() const { return m_bidderToken; }
    QString committeeToken() const { return m_committeeToken; }

    SignedClient client() const { return SignedClient(port()); }
    // A GET with the token in the query, its answer parsed as a JSON object.
    QJsonObject getJson(const QString& path, const QString& token, int* status = nullptr) const;
    SignedClient::Answer upload(const QString& tenderId, const QString& token, const QByteArray& package,
        const QString& fileName, const QByteArray& hash) const;

private:
    QTemporaryDir m_data;
    QTemporaryDir m_pages;
    std::unique_ptr<ServiceStore> m_store;
    std::unique_ptr<ServiceContext> m_context;
    std::unique_ptr<ServiceServer> m_server;
    QString m_bidderToken;
    QString m_committeeToken;
};
