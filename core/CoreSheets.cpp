// Core's spreadsheet slots: forwarded to PriceOfferSheets, with the page's overloads.
#include "Core.h"

#include "PriceOfferSheets.h"

// Full form: each argument goes straight to the sheets object, and its result tells whether the
// workbook was produced.
bool Core::generateXlsx(QVariantMap meta, QVariantList data, bool fixed, bool showPDN)
{
    return m_sheets->generate(meta, data, fixed, showPDN);
}

// Without showPDN, that flag is passed as false.
bool Core::generateXlsx(QVariantMap meta, QVariantList data, bool fixed)
{
    return m_sheets->generate(meta, data, fixed, false);
}

// Both flags take their defaults here: fixed is true and showPDN is false.
bool Core::generateXlsx(QVariantMap meta, QVariantList data)
{
    return m_sheets->generate(meta, data, true, false);
}

QVariantMap Core::parseXlsx(QVariantMap meta, QVariantList data, bool fixed)
{
    return m_sheets->parse(meta, data, fixed);
}

// Parsing defaults fixed to true, the same as the short generateXlsx overload.
QVariantMap Core::parseXlsx(QVariantMap meta, QVariantList data)
{
    return m_sheets->parse(meta, data, true);
}
