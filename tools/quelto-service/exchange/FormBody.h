#pragma once

#include <QByteArray>

namespace httplib {
struct Request;
class ContentReader;
} // namespace httplib

// Request bodies of small forms and notices, read whole.
class FormBody {
public:
    // The request with its body read the way the server reads bodies of plain handlers:
    // into "body", or into "files" for a multipart form. Reading stops, and *complete turns
    // false, when the body grows past the limit.
    static httplib::Request readWhole(const httplib::Request& request, const httplib::ContentReader& reader,
        qint64 limit = -1, bool* complete = nullptr);
    // The body of the first part of that name; *found tells whether there was one.
    static QByteArray part(const httplib::Request& request, const char* name, bool* found = nullptr);
};
