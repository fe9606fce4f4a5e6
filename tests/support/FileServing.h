#pragma once

#include "FileRangeAnswer.h"
#include "StandInService.h"

#include <QString>

// Serves the file at filePath under the path the way the service answers file downloads
// (see answerFile), or with the faults that `how` asks for.
void serveFile(
    StandInService& service, const QString& path, const QString& filePath, const FileServing& how = FileServing());

// Writes `size` bytes of a repeatable pseudo-random pattern; returns the path or "".
QString writePatternFile(const QString& path, qint64 size, quint32 seed = 1);
