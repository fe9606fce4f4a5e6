#pragma once

#include <QString>

// A cell position such as "C8": column and row, both counted from 1.
struct CellRef {
    int row = 0;
    int column = 0;

    bool isValid() const { return row > 0 && column > 0; }
    // One number that sorts cells row by row, then column by column.
    qint64 key() const { return qint64(row) << 16 | column; }
    QString toString() const;

    // "A1" to "XFD1048576", upper or lower case; anything else gives an invalid reference.
    static CellRef parse(const QString& text);
    static QString columnName(int column);
};

inline bool operator==(const CellRef& a, const CellRef& b)
{
    return a.row == b.row && a.column == b.column;
}
