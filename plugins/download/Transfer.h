#pragma once

#include "AnswerPlan.h"

#include <QFile>
#include <QObject>
#include <QVariantMap>

class QNetworkReply;

// The state of one running transfer: the task it belongs to, its part file beside the
// target and how the server's answer is used. A child of the transfer's reply, so that the
// part file is closed when the reply goes; the bytes on disk stay for a later resume.
class Transfer : public QObject {
    Q_OBJECT
public:
    Transfer(const QVariantMap& task, const QString& key, int redirects);

    static Transfer* of(const QNetworkReply* reply);
    static QString partPath(const QString& target) { return target + QStringLiteral(".part"); }

    QVariantMap& task() { return m_task; }
    const QString& key() const { return m_key; }
    const QString& target() const { return m_target; }
    int redirects() const { return m_redirects; }
    qint64 heldAtStart() const { return m_heldAtStart; }
    QFile* partFile() { return &m_part; }

    // Makes the target's folder and opens the part file for appending.
    bool openPart(QString* error);

    // Decides once, when the answer's headers are there, how its body is used.
    const AnswerPlan& judge(const QNetworkReply* reply);
    bool isJudged() const { return m_judged; }
    const AnswerPlan& plan() const { return m_plan; }

    // Writes what the reply has to the part file, or drops it when the body is not the file.
    bool takeAvailable(QNetworkReply* reply, QString* error);

    // The share of the whole file held, in percent, or -1 when the total is not known.
    double percent(qint64 bytesReceived, qint64 bytesTotal) const;

    // True when the part file holds exactly the file the server announced.
    bool isComplete(QString* problem);
    // Renames the part file to the target.
    bool moveToTarget(QString* error);
    // Removes the part file.
    void discard();
    // Closes the part file and keeps it for the request that follows a redirect.
    void closePart() { m_part.close(); }

    bool failed() const { return m_failed; }
    bool errorReported() const { return m_errorReported; }
    void markFailed(bool reported)
    {
        m_failed = true;
        m_errorReported = m_errorReported || reported;
    }

private:
    QVariantMap m_task;
    QString m_key;
    QString m_target;
    QFile m_part;
    int m_redirects = 0;
    qint64 m_heldAtStart = 0;
    AnswerPlan m_plan;
    bool m_judged = false;
    bool m_failed = false;
    bool m_errorReported = false;
};
