/*
 * Decides what the download plugin does with a reply's body, based on the HTTP status, the
 * Content-Range header, the announced length and the bytes already in the part file. judge sends
 * 206 and 416 to the helpers. These parse Content-Range and accept the reply only when it fits the
 * held size exactly. Any other case becomes a refusal with a readable problem text.
 */
#include "AnswerPlan.h"

#include <QRegularExpression>

namespace {

struct ContentRange {
    bool valid = false;
    qint64 first = -1; // -1 for "bytes */total"
    qint64 last = -1;
    qint64 total = -1; // -1 for "bytes first-last/*"
};

ContentRange parseContentRange(const QByteArray& header)
{
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(?:(\\d+)-(\\d+)|\\*)/(\\d+|\\*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(header));
    ContentRange range;
    if (!match.hasMatch())
        return range;
    bool ok = true;
    // Group 1 is empty for the "*" form, so first and last stay -1 there.
    if (match.capturedLength(1) > 0) {
        range.first = match.captured(1).toLongLong(&ok);
        range.last = ok ? match.captured(2).toLongLong(&ok) : -1;
    }
    if (ok && match.captured(3) != QLatin1String("*"))
        range.total = match.captured(3).toLongLong(&ok);
    // A number too large for qint64 fails toLongLong and leaves the range invalid. "bytes
    // 100-199/1000" is valid; "bytes 200-100/1000" and "bytes 0-1000/1000" are not.
    range.valid = ok && range.first <= range.last && (range.total < 0 || range.last < range.total);
    return range;
}

AnswerPlan refuse(const QString& problem)
{
    AnswerPlan plan;
    plan.kind = AnswerPlan::Refuse;
    plan.problem = problem;
    return plan;
}

AnswerPlan judgePartial(const QByteArray& contentRange, qint64 held)
{
    const ContentRange range = parseContentRange(contentRange);
    if (!range.valid || range.first < 0)
        return refuse(QStringLiteral("The server sent part of the file with an unreadable Content-Range \"%1\"")
                          .arg(QString::fromLatin1(contentRange)));
    // Held 100 and "bytes 100-199/1000" appends; "bytes 0-199/1000" is refused because it would
    // duplicate bytes already in the part file.
    if (range.first != held)
        return refuse(QStringLiteral("The server sent the file from byte %1, but %2 bytes of it are already here")
                          .arg(range.first)
                          .arg(held));
    AnswerPlan plan;
    plan.kind = AnswerPlan::Append;
    plan.total = range.total;
    return plan;
}

AnswerPlan judgeUnsatisfiable(const QByteArray& contentRange, qint64 held)
{
    const ContentRange range = parseContentRange(contentRange);
    if (held > 0 && range.valid && range.first < 0 && range.total == held) {
        AnswerPlan plan;
        plan.kind = AnswerPlan::Complete;
        plan.total = held;
        return plan;
    }
    return refuse(QStringLiteral("The server refused to send the rest of the file after byte %1").arg(held));
}

} // namespace

AnswerPlan AnswerPlan::judge(int status, const QByteArray& contentRange, qint64 contentLength, qint64 held)
{
    // Status 0 means the answer was not HTTP. The body is then taken as the whole file, like a
    // 200, and the announced length, -1 when absent, becomes the total.
    if (status == 0 || status == 200) {
        AnswerPlan plan;
        plan.kind = Restart;
        plan.total = contentLength;
        return plan;
    }
    if (status == 206)
        return judgePartial(contentRange, held);
    if (status == 416)
        return judgeUnsatisfiable(contentRange, held);
    // Statuses from 400 up, other than 416, are left to the network layer to report.
    if (status >= 400) {
        AnswerPlan plan;
        plan.kind = ServerError;
        return plan;
    }
    // What remains, such as 1xx, other 2xx or 3xx, cannot be written into the part file.
    return refuse(QStringLiteral("The server answered with status %1 instead of the file").arg(status));
}
