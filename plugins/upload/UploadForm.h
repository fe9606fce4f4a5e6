#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// What one upload sends, worked out from its task map before any byte goes out. The package
// itself is not read here: the head and tail frame it, and UploadBody streams it between them.
struct UploadRequest {
    QUrl url;
    QString filePath;
    QByteArray contentType;
    QByteArray head;
    QByteArray tail;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// The two forms an upload takes (see README.md): a multipart form with the task's fields, the
// part "hash" and the part "file"; or, with "isMultipart" false, the bare package as the body
// with its name and checksum in headers.
class UploadForm {
public:
    // False with a reason the person can act on when the task cannot be sent.
    static bool build(const QVariantMap& task, UploadRequest* out, QString* error);

    // A name inside a part header: UTF-8, with '"', CR and LF percent-encoded as browsers
    // do, so that no name can end the header or add one of its own.
    static QByteArray headerName(const QString& name);
    // The body of a field part: text as UTF-8, lists and maps as compact JSON.
    static QByteArray fieldValue(const QVariant& value);
    static QByteArray newBoundary();

private:
    static bool buildMultipart(const QVariantMap& task, const QString& fileName, UploadRequest* out, QString* error);
    static void buildRaw(const QVariantMap& task, const QString& fileName, UploadRequest* out);
};
