/*
 * Reads a streamed request body into a copy of the request, as plain body text or as multipart
 * parts stored in files, under an optional byte limit; part then looks up one stored part by name.
 */
#include "FormBody.h"

#include <httplib.h>

httplib::Request FormBody::readWhole(
    const httplib::Request& request, const httplib::ContentReader& reader, qint64 limit, bool* complete)
{
    httplib::Request whole = request;
    qint64 total = 0;
    // The limit counts bytes over all parts together; a negative limit means none, and going past
    // it stops the reader and reports the body incomplete.
    auto withinLimit = [&](size_t length) {
        total += static_cast<qint64>(length);
        return limit < 0 || total <= limit;
    };
    bool ok = false;
    if (request.is_multipart_form_data()) {
        // Content pieces are appended to the part whose header came last.
        auto current = whole.files.end();
        ok = reader(
            [&](const httplib::MultipartFormData& part) {
                current = whole.files.emplace(part.name, part);
                return true;
            },
            [&](const char* data, size_t length) {
                if (!withinLimit(length))
                    return false;
                current->second.content.append(data, length);
                return true;
            });
    } else {
        ok = reader([&](const char* data, size_t length) {
            if (!withinLimit(length))
                return false;
            whole.body.append(data, length);
            return true;
        });
    }
    if (complete)
        *complete = ok;
    return whole;
}

QByteArray FormBody::part(const httplib::Request& request, const char* name, bool* found)
{
    const auto it = request.files.find(name);
    if (found)
        *found = it != request.files.end();
    return it == request.files.end() ? QByteArray() : QByteArray::fromStdString(it->second.content);
}
