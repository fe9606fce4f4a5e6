#pragma once

#include "XmlTree.h"

#include <QHash>

// The style part of a workbook, changed only by adding: a cell that needs another number
// format or font gets a new cell format copied from its old one, so borders, fills and
// alignment of the template stay as they were.
class StyleSheet {
public:
    [[nodiscard]] bool parse(const QByteArray& part, QString& error);
    QByteArray toBytes() const { return m_document.toBytes(); }

    // The index of a cell format like base but with the number format (when not empty) and the
    // font family and size (when family is not empty); -1 with error when the part lacks the
    // lists of fonts or cell formats.
    int derive(int base, const QString& numberFormat, const QString& fontFamily, double fontSize, QString& error);

private:
    int numberFormatId(const QString& code);
    int fontWith(int base, const QString& family, double size);

    XmlDocument m_document;
    QHash<QString, int> m_derived;
};
