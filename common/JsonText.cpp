/*
 * Turns a QVariant into one line of JSON. Maps and lists are walked recursively by write, which
 * adds the spacing itself. Each scalar and each map key goes to Qt's JSON writer for escaping and
 * number form. An invalid variant becomes null.
 */
#include "JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// Lets Qt's own writer produce a scalar's text (escapes and number form).
QByteArray scalarText(const QVariant& value)
{
    QJsonArray holder;
    holder.append(QJsonValue::fromVariant(value));
    const QByteArray text = QJsonDocument(holder).toJson(QJsonDocument::Compact);
    // Strips the brackets of the one-element array, so ["a"] becomes "a".
    return text.mid(1, text.size() - 2);
}

QByteArray write(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        if (map.isEmpty())
            return QByteArrayLiteral("{ }");
        QByteArray out("{ ");
        bool first = true;
        // QVariantMap iterates in key order, so keys always come out sorted.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out += ", ";
            first = false;
            out += scalarText(it.key()) + " : " + write(it.value());
        }
        return out + " }";
    }
    case QMetaType::QVariantList:
    // A string list becomes a variant list, and each string is then written as a scalar.
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return QByteArrayLiteral("[ ]");
        QByteArray out("[ ");
        for (int i = 0; i < list.size(); ++i) {
            if (i)
                out += ", ";
            out += write(list.at(i));
        }
        return out + " ]";
    }
    case QMetaType::UnknownType:
        return QByteArrayLiteral("null");
    default:
        // Any other type is left to QJsonValue::fromVariant and written by Qt.
        return scalarText(value);
    }
}

} // namespace

QByteArray JsonText::singleLine(const QVariant& value)
{
    return write(value);
}
