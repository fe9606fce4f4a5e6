#pragma once

#include "CellEdit.h"
#include "SheetContent.h"
#include "WorkbookParts.h"
#include "ZipArchive.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// An .xlsx workbook: the cells of its first worksheet can be read by reference, and values,
// formulas, number formats and fonts can be written into a copy that keeps everything else of
// the original (styles, other cells, column widths, merged cells, other sheets).
//
// Reading shows the workbook as it was opened; writes are collected and go into the file that
// saveAs() writes. Damaged or hostile files (not a zip, no worksheet, not XML, entity
// declarations, parts that unpack to more than a few megabytes) fail open() quickly.
class Workbook {
public:
    enum class Failure {
        None,
        FileError, // the file could not be read or written
        BadFormat, // the file is not a workbook this program can handle
    };

    [[nodiscard]] bool open(const QString& path);
    Failure failure() const { return m_failure; }
    QString errorString() const { return m_error; }

    // The value as the workbook stores it: a number (double), a text, a truth value, or an
    // invalid QVariant for an empty cell or a reference that is not one.
    QVariant value(const QString& ref) const;

    // Numbers and truth values are written as such, anything else as text (never as a
    // formula); an invalid value empties the cell. A number format such as "#,##0.00" is
    // applied when given. False for a reference that is not one.
    bool writeValue(const QString& ref, const QVariant& value, const QString& numberFormat = QString());
    // A formula, with or without its leading "=", computed by the program that opens the file.
    bool writeFormula(const QString& ref, const QString& formula, const QString& numberFormat = QString());
    bool setFont(const QString& ref, const QString& family, double pointSize);

    // Writes the workbook with every write applied, atomically: the path holds the old file or
    // the whole new one.
    [[nodiscard]] bool saveAs(const QString& path);

private:
    bool fail(Failure failure, const QString& error);
    CellEdit* edit(const QString& ref);
    bool applyEdits(QMap<QString, QByteArray>& parts);
    bool resolveStyles(QMap<QString, QByteArray>& parts);
    bool markForRecalculation(QMap<QString, QByteArray>& parts);
    bool readPart(const QString& name, qint64 limit, QByteArray& out);

    QString m_path;
    ZipArchive m_archive;
    QByteArray m_bytes;
    WorkbookParts m_parts;
    QStringList m_sharedStrings;
    SheetContent m_content;
    CellEdits m_edits;
    Failure m_failure = Failure::None;
    QString m_error;
};
