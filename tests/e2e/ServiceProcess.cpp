/*
 * Starts the quelto-service program as a child process, learns the port it chose from what it
 * prints, and stops it on request or when destroyed. start() records the data folder and collects
 * the merged output into m_log until the listening line appears. url(), demoUsers() and log() then
 * rely on the port, folder and log that start() left behind. stop() asks the process to end and
 * kills it if it does not.
 */
#include "ServiceProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

ServiceProcess::~ServiceProcess()
{
    stop();
}

QString ServiceProcess::programPath()
{
    return QStringLiteral(QUELTO_BINARY_DIR "/quelto-service");
}

bool ServiceProcess::start(const QString& dataFolder, const QString& pagesFolder, QString* error)
{
    m_dataFolder = dataFolder;
    m_process.setProgram(programPath());
    // Port 0 lets the service choose its own port; the real one is read back from its output.
    m_process.setArguments({ QStringLiteral("--demo"), QStringLiteral("--data"), dataFolder, QStringLiteral("--port"),
        QStringLiteral("0"), QStringLiteral("--pages"), pagesFolder, QStringLiteral("--quelto-pack"),
        QStringLiteral(QUELTO_BINARY_DIR "/quelto-pack") });
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("quelto-service did not start: ") + m_process.errorString();
        return false;
    }
    // The first line names the port; making the demo tenders' keys may take a few seconds.
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    QElapsedTimer timer;
    timer.start();
    // Polls in steps of at most 100 ms for up to 60 s. The whole log is matched each time, so the
    // line is found even when it arrives split over several reads.
    while (timer.elapsed() < 60000) {
        m_process.waitForReadyRead(100);
        m_log += m_process.readAll();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_log));
        if (match.hasMatch()) {
            m_port = static_cast<quint16>(match.captured(1).toUInt());
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    *error = QStringLiteral("quelto-service did not say where it listens: ") + QString::fromUtf8(m_log);
    return false;
}

void ServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A service that has not ended within 10 s of terminate() is killed and given 5 s more.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_log += m_process.readAll();
}

QUrl ServiceProcess::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

QJsonArray ServiceProcess::demoUsers() const
{
    QFile file(m_dataFolder + QStringLiteral("/demo-users.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Accepts either a bare array or an object holding a users array; an unreadable file or any
    // other shape gives an empty array.
    return document.isArray() ? document.array() : document.object().value(QStringLiteral("users")).toArray();
}

QByteArray ServiceProcess::log()
{
    m_log += m_process.readAll();
    return m_log;
}
