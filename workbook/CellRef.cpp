/*
 * Converts between column letters plus row numbers and numeric CellRef positions, within
 * WorkbookFormat's largest row and column.
 */
#include "CellRef.h"
#include "WorkbookFormat.h"

QString CellRef::columnName(int column)
{
    QString name;
    // Bijective base 26: column 28 gives 'B' from 27 % 26 = 1, then c = 1 puts 'A' in front,
    // giving "AB"; column 0 or less gives "".
    for (int c = column; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

QString CellRef::toString() const
{
    return columnName(column) + QString::number(row);
}

CellRef CellRef::parse(const QString& text)
{
    int i = 0;
    int column = 0;
    // At most three ASCII letters are read; a fourth letter then fails the digit check below.
    while (i < text.size() && i < 3 && text.at(i).isLetter() && text.at(i).unicode() < 128) {
        column = column * 26 + (text.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    if (i == 0 || column > WorkbookFormat::maxColumn)
        return {};
    const int digits = text.size() - i;
    if (digits < 1 || digits > 7 || text.at(i) == QLatin1Char('0'))
        return {};
    int row = 0;
    for (; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return {};
        row = row * 10 + (ch.unicode() - '0');
    }
    if (row > WorkbookFormat::maxRow)
        return {};
    CellRef ref;
    ref.row = row;
    ref.column = column;
    return ref;
}
