#pragma once

#include <QString>

#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// How a file is served: like a good server by default; the other values make it behave like
// the servers and proxies that ignore Range, send a range nobody asked for, are slow or hang
// up early (tests use them to see that the program copes).
struct FileServing {
    // false: every answer is 200 with the whole file, whatever Range asked for.
    bool honourRange = true;
    // A 206 answer that starts this many bytes after the byte that was asked for.
    qint64 wrongRangeShift = 0;
    // Closes the connection after this many bytes of each answer's body (-1: never).
    qint64 cutAfter = -1;
    int chunkSize = 64 * 1024;
    // A pause after every chunk: a slow server.
    int chunkDelayMs = 0;
    // false: the body is sent chunked, without Content-Length, so no total is known.
    bool announceLength = true;
};

// Answers a GET of the file at filePath, streamed from disk so that packages of any size can
// be served. "Range: bytes=N-" and "bytes=N-M" get 206 with that range; a range that starts
// beyond the file's end gets 416 with the total; a missing file gets 404.
void answerFile(const httplib::Request& request, httplib::Response& response, const QString& filePath,
    const FileServing& how = FileServing(), const std::string& contentType = "application/octet-stream");
