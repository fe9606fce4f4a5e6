/*
 * Keeps one transfer's part file and the decision about how the server's answer is used. Download
 * calls openPart before the request, judge once headers are there, takeAvailable for each chunk,
 * then isComplete and moveToTarget on success or discard on failure. Download finds the instance
 * through of(), as a direct child of the reply.
 */
#include "Transfer.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>

Transfer::Transfer(const QVariantMap& task, const QString& key, int redirects)
    : m_task(task)
    , m_key(key)
    , m_target(task.value(QStringLiteral("filePath")).toString())
    , m_part(partPath(m_target))
    , m_redirects(redirects)
{
}

Transfer* Transfer::of(const QNetworkReply* reply)
{
    // Only direct children are searched, and the first Transfer found is returned; a null reply
    // gives null.
    return reply ? reply->findChild<Transfer*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool Transfer::openPart(QString* error)
{
    // The part file sits beside the target, so this makes the target's folder.
    const QString folder = QFileInfo(m_part.fileName()).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("The folder %1 could not be made").arg(folder);
        return false;
    }
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("The part file could not be opened: %1").arg(m_part.errorString());
        return false;
    }
    // Append mode keeps earlier bytes, e.g. 1000 bytes left from an earlier run give a heldAtStart
    // of 1000.
    m_heldAtStart = m_part.size();
    return true;
}

const AnswerPlan& Transfer::judge(const QNetworkReply* reply)
{
    // Later calls return the stored plan unchanged, so a Restart empties the part file only once.
    if (m_judged)
        return m_plan;
    m_judged = true;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A missing status is passed as 0 and a missing Content-Length as -1.
    m_plan = AnswerPlan::judge(status.isValid() ? status.toInt() : 0, reply->rawHeader("Content-Range"),
        length.isValid() ? length.toLongLong() : -1, m_heldAtStart);
    if (m_plan.kind == AnswerPlan::Restart && m_heldAtStart > 0) {
        // The server sent the whole file instead of the rest: start the part file again.
        m_part.resize(0);
    }
    // An Append plan without a total gets held plus this answer's length, e.g. 1000 held and 4000
    // sent make 5000.
    if (m_plan.kind == AnswerPlan::Append && m_plan.total < 0 && length.isValid())
        m_plan.total = m_heldAtStart + length.toLongLong();
    return m_plan;
}

bool Transfer::takeAvailable(QNetworkReply* reply, QString* error)
{
    // Everything is read even when it is dropped, so the reply's buffer is drained.
    const QByteArray data = reply->readAll();
    if (!m_plan.writesBody() || m_failed || data.isEmpty())
        return true;
    if (m_part.write(data) != data.size()) {
        *error = QStringLiteral("The downloaded data could not be written: %1").arg(m_part.errorString());
        return false;
    }
    return true;
}

double Transfer::percent(qint64 bytesReceived, qint64 bytesTotal) const
{
    const qint64 base = m_plan.kind == AnswerPlan::Append ? m_heldAtStart : 0;
    qint64 total = m_plan.total;
    if (total <= 0 && bytesTotal > 0)
        total = base + bytesTotal;
    if (total <= 0)
        return -1;
    // For example an Append plan with 1000 held, total 5000 and 1500 received gives 2500 * 100 /
    // 5000 = 50.
    return static_cast<double>(base + bytesReceived) * 100.0 / static_cast<double>(total);
}

bool Transfer::isComplete(QString* problem)
{
    if (!m_part.flush()) {
        *problem = QStringLiteral("The downloaded data could not be written: %1").arg(m_part.errorString());
        return false;
    }
    const qint64 held = m_part.size();
    // A total of -1 means unknown, and any size is then accepted.
    if (m_plan.total >= 0 && held != m_plan.total) {
        *problem = QStringLiteral("The transfer ended after %1 of %2 bytes").arg(held).arg(m_plan.total);
        return false;
    }
    return true;
}

bool Transfer::moveToTarget(QString* error)
{
    m_part.close();
    // QFile::rename fails when the target already exists.
    if (!m_part.rename(m_target)) {
        *error = QStringLiteral("The downloaded file could not be put in place: %1").arg(m_part.errorString());
        return false;
    }
    return true;
}

void Transfer::discard()
{
    m_part.close();
    m_part.remove();
}
