/*
 * Resolves a cell's effective style by falling back from the cell to its row, then to the first
 * matching column range, then to 0.
 */
#include "SheetContent.h"

int SheetContent::styleAt(const CellRef& ref) const
{
    const auto cell = cells.constFind(ref.key());
    if (cell != cells.cend() && cell->style >= 0)
        return cell->style;
    const auto row = rowStyles.constFind(ref.row);
    if (row != rowStyles.cend())
        return *row;
    for (const ColumnStyle& c : columnStyles)
        if (ref.column >= c.first && ref.column <= c.last)
            return c.style;
    return 0;
}
