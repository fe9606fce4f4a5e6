#pragma once

#include "CellEdit.h"
#include "CellRef.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// Writes a worksheet part with edited cells merged in: every element of the original (column
// widths, merged cells, other cells and rows, page setup, extensions) goes out as it came,
// cells and rows that did not exist are inserted in their place.
class SheetWriter {
public:
    [[nodiscard]] static bool write(const QByteArray& sheet, const CellEdits& edits, QByteArray& out, QString& error);

private:
    SheetWriter(const QByteArray& sheet, const CellEdits& edits, QByteArray& out);

    bool run(QString& error);
    void copyToken();
    void copyElementRest();
    void writeDimension();
    void processSheetData();
    void processRow(int row);
    void flushRowsBefore(int row);
    void flushCellsBefore(int row, int column);
    void writeCell(const CellRef& ref, const CellEdit& edit, const QXmlStreamAttributes* original);
    bool hasEditIn(int row) const;
    QString tag(const char* local) const { return m_prefix + QLatin1String(local); }

    QXmlStreamReader m_reader;
    QXmlStreamWriter m_writer;
    const CellEdits& m_edits;
    CellEdits::const_iterator m_next;
    QString m_prefix;
    bool m_seenCells = false;
};
