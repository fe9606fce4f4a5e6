#pragma once

#include <QMap>
#include <QString>

// One change to a cell, collected until the workbook is saved.
struct CellEdit {
    enum class Content { Keep, Empty, Number, Text, Boolean, Formula };

    Content content = Content::Keep;
    QString text; // the text, or the formula without its leading "="
    double number = 0;
    bool boolean = false;

    QString numberFormat; // "" keeps the cell's number format
    QString fontFamily; // "" keeps the cell's font
    double fontSize = 0;

    int style = -1; // the cell format written, set when saving; -1 keeps the cell's own
};

// Edits by CellRef::key(), so that they come out row by row and column by column.
using CellEdits = QMap<qint64, CellEdit>;
