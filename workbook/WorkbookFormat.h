#pragma once

#include <QtGlobal>

// Fixed names and bounds of the .xlsx format as this program reads and writes it.
namespace WorkbookFormat {

// A price-offer workbook is a few hundred kilobytes; anything far larger is refused before it
// can fill the memory.
constexpr qint64 maxFileSize = 64 * 1024 * 1024;
// Worksheet and shared-string parts are read as a stream of cells into memory, bounded by this.
constexpr qint64 maxPartSize = 16 * 1024 * 1024;
// Relationship, workbook and style parts are held as element trees; they are always small.
constexpr qint64 maxSmallPartSize = 4 * 1024 * 1024;
// Element trees deeper than this are damaged input, not a style sheet.
constexpr int maxTreeDepth = 64;

constexpr int maxRow = 1048576;
constexpr int maxColumn = 16384;

// The first number format id a workbook may define for itself; lower ids are built in.
constexpr int firstCustomNumberFormat = 164;

inline const char* const rootRelationships = "_rels/.rels";
inline const char* const defaultWorkbookPart = "xl/workbook.xml";
inline const char* const defaultSheetPart = "xl/worksheets/sheet1.xml";
inline const char* const defaultSharedStringsPart = "xl/sharedStrings.xml";
inline const char* const defaultStylesPart = "xl/styles.xml";

// Relationship types end in these names, in both the transitional and the strict form.
inline const char* const officeDocumentType = "/officeDocument";
inline const char* const worksheetType = "/worksheet";
inline const char* const sharedStringsType = "/sharedStrings";
inline const char* const stylesType = "/styles";

} // namespace WorkbookFormat
