/*
 * Holds the store logging category and the separator helpers; for example, valuePart("abc%#%date")
 * gives "abc".
 */
#include "StorageInterface.h"
#include "StoreLogging.h"

Q_LOGGING_CATEGORY(lcStore, "quelto.store")

const QByteArray& StorageInterface::valueSeparator()
{
    static const QByteArray separator = QByteArrayLiteral("%#%");
    return separator;
}

QByteArray StorageInterface::valuePart(const QByteArray& stored)
{
    const int at = stored.indexOf(valueSeparator());
    return at < 0 ? stored : stored.left(at);
}
