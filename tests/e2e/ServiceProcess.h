#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QUrl>

// A real quelto-service on a data folder of the test's own, started with the demo data on a
// free loopback port. Everything it writes to stdout and stderr is kept as its log.
class ServiceProcess {
public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    static QString programPath();

    // Starts the program and waits for its "listening on" line; *error says what went wrong.
    bool start(const QString& dataFolder, const QString& pagesFolder, QString* error);
    void stop();

    QUrl url(const QString& path) const;
    QString dataFolder() const { return m_dataFolder; }
    // The demo users as the service wrote them for the person running it: id, name, role, token.
    QJsonArray demoUsers() const;
    // Everything the service wrote so far.
    QByteArray log();

private:
    QProcess m_process;
    QByteArray m_log;
    QString m_dataFolder;
    quint16 m_port = 0;
};
