#pragma once

#include <QString>
#include <QVariant>

// JSON text in the single-line layout our stored files use:
// { "a" : 1, "b" : [ 1, 2 ] } — one space inside braces and brackets, around every
// colon and after every comma.
class JsonText {
public:
    static QByteArray singleLine(const QVariant& value);
};
