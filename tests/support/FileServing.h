#pragma once

#include "StandInService.h"

#include <QString>

// How the stand-in service serves a file: like a good server, or like the servers and
// proxies that ignore Range, send a range nobody asked for, are slow or hang up early.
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

// Serves the file at filePath under the path, streamed from disk, so that packages of any
// size can be served. A Range "bytes=N-" beyond the file's end gets 416 with the total.
void serveFile(
    StandInService& service, const QString& path, const QString& filePath, const FileServing& how = FileServing());

// Writes `size` bytes of a repeatable pseudo-random pattern; returns the path or "".
QString writePatternFile(const QString& path, qint64 size, quint32 seed = 1);
