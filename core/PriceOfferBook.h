#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The price-offer table of a tender as a workbook: written into a copy of a shipped template,
// and read back with the checks that refuse another tender's workbook or a changed layout.
// No dialogs here; the controller asks for the paths.
namespace PriceOfferBook {

// The answer texts the page shows as they are (each begins with a blank).
inline const QString kNotFound = QStringLiteral(" Berkas tidak ditemukan");
inline const QString kUnreadable = QStringLiteral(" Berkas tidak dapat dibaca");
inline const QString kOtherTender = QStringLiteral(" Berkas bukan untuk lelang ini");
inline const QString kWrongFormat = QStringLiteral(" Berkas memiliki format yang salah");
inline const QString kRowCountChanged
    = QStringLiteral(" Mohon untuk tidak menambah atau mengurangi jumlah baris rincian");

// "fixed_pdn.xlsx", "fixed.xlsx", "dynamic_pdn.xlsx" or "dynamic.xlsx".
QString templateName(bool fixed, bool showPDN);

// lelangId-userId-<milliseconds since the epoch>.xlsx
QString suggestedFileName(const QVariantMap& meta, qint64 nowMs);

// The title in A1: the procurement unit, " - ", the tender.
QString title(const QVariantMap& meta);

// Writes the title and the item rows (from row 8, one element of data per row) into a copy of
// the template at target. False with a reason when the template cannot be used or the file
// cannot be written.
bool write(const QString& templatePath, const QString& target, const QVariantMap& meta, const QVariantList& data,
    QString& error);

// Reads the items of a filled workbook: {"detail": list of item maps} or {"error": text}.
QVariantMap read(const QString& path, const QVariantMap& meta, const QVariantList& data, bool fixed);

} // namespace PriceOfferBook
