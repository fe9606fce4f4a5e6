#pragma once

#include <QString>

class ZipArchive;

// Where the parts of a workbook lie in its archive, found through the package relationships
// (the workbook, its first worksheet, the shared strings and the styles), with the usual names
// as the fallback when a relationship part is missing.
struct WorkbookParts {
    QString workbook;
    QString sheet;
    QString sharedStrings; // "" when the workbook has none
    QString styles; // "" when the workbook has none

    // False with error when the archive holds no workbook or no first worksheet.
    [[nodiscard]] bool locate(const ZipArchive& archive, QString& error);

    // "xl/worksheets/sheet1.xml" for the target "worksheets/sheet1.xml" of a relationship of
    // "xl/workbook.xml"; "" when the target leaves the archive.
    static QString resolve(const QString& source, const QString& target);
};
