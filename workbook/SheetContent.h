#pragma once

#include "CellRef.h"

#include <QHash>
#include <QVariant>
#include <QVector>

// The cells of one worksheet as stored: values (number, text, truth value, or none) and the
// style each cell, row or column carries.
struct SheetContent {
    struct Cell {
        QVariant value;
        int style = -1; // index into the style sheet's cell formats; -1 when the cell names none
    };
    struct ColumnStyle {
        int first = 0;
        int last = 0;
        int style = 0;
    };

    QHash<qint64, Cell> cells;
    QHash<int, int> rowStyles;
    QVector<ColumnStyle> columnStyles;

    QVariant value(const CellRef& ref) const { return cells.value(ref.key()).value; }
    // The style a spreadsheet program shows for the cell: its own, else its row's, else its
    // column's, else the default (0).
    int styleAt(const CellRef& ref) const;
};
