#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Workbooks for the spreadsheet tests: made from XML parts (zipped with libzip) or with
// openpyxl, and read back with openpyxl, an independent reader.
namespace WorkbookProbe {

// Why openpyxl cannot run here, or "" when it can.
QString unavailableReason();

// What openpyxl sees in the first sheet: {"cells": {ref: {"value", "type", "format", "font",
// "size", "bold", "border"}}, "merged", "widths", "hidden", "fullCalcOnLoad", "maxRow"}.
QJsonObject read(const QString& workbook, const QStringList& refs);

// Copies template to out with the cells set by openpyxl; false when openpyxl failed.
bool fill(const QString& templatePath, const QString& out, const QVariantMap& cells);

// Writes a zip archive of the parts; false when libzip failed.
bool writeZip(const QString& path, const QMap<QString, QByteArray>& parts);

// The parts of a one-sheet workbook around the sheet's <sheetData> content; with a shared
// string table when strings is not empty (the <si> items).
QMap<QString, QByteArray> workbookParts(const QByteArray& sheetData, const QByteArray& strings = QByteArray());

} // namespace WorkbookProbe
