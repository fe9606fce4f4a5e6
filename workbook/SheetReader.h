#pragma once

#include "SheetContent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QXmlStreamReader;

// Reads the shared-string table and the cells of a worksheet part as a stream: only the
// values and styles are kept, never the XML.
class SheetReader {
public:
    [[nodiscard]] static bool readSharedStrings(const QByteArray& part, QStringList& strings, QString& error);
    [[nodiscard]] static bool readSheet(
        const QByteArray& part, const QStringList& strings, SheetContent& content, QString& error);

private:
    explicit SheetReader(QXmlStreamReader& reader, const QStringList& strings, SheetContent& content);

    void readColumn();
    void readRow();
    void readCell(int row, int& lastColumn);
    QVariant cellValue(const QString& type, const QString& stored, bool hasStored, const QString& inlineText);
    static QString readStringItem(QXmlStreamReader& reader);

    QXmlStreamReader& m_reader;
    const QStringList& m_strings;
    SheetContent& m_content;
    int m_lastRow = 0;
};
