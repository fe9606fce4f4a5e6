#pragma once

#include <QByteArray>
#include <QString>

// What to do with the body of one answer, given the bytes of the file already held in the
// part file. A resumed request only continues the part file when the server really sent
// the rest of it; anything else would leave a corrupt package under the target name.
struct AnswerPlan {
    enum Kind {
        Append, // 206 starting exactly at the held size: the rest of the file
        Restart, // the whole file (200): the part file starts again at byte 0
        Complete, // 416 whose total equals the held size: the part file already is the file
        Refuse, // an answer that cannot be used; the transfer fails with `problem`
        ServerError, // an HTTP error status; the network layer reports it
    };

    Kind kind = Refuse;
    // The size of the whole file as the server announced it, or -1 when it said nothing.
    qint64 total = -1;
    QString problem;

    bool writesBody() const { return kind == Append || kind == Restart; }

    // status: the HTTP status, 0 when the answer was not HTTP. contentLength: -1 when absent.
    static AnswerPlan judge(int status, const QByteArray& contentRange, qint64 contentLength, qint64 held);
};
