/*
 * Connects the price-offer workbook to the screen. generate() asks for a save path, fills a copy
 * of the matching template through PriceOfferBook::write() and hands the saved file to the
 * desktop. parse() asks for a file and returns what PriceOfferBook::read() makes of it.
 */
#include "PriceOfferSheets.h"
#include "CoreLogging.h"
#include "PriceOfferBook.h"
#include "Screen.h"
#include "Utils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kFilter = QStringLiteral("Berkas penawaran harga (*.xlsx)");

} // namespace

PriceOfferSheets::PriceOfferSheets(Screen* screen, QObject* parent)
    : QObject(parent)
    , m_screen(screen)
{
}

bool PriceOfferSheets::generate(const QVariantMap& meta, const QVariantList& data, bool fixed, bool showPDN)
{
    if (!m_screen)
        return false;
    // The current UTC time in milliseconds becomes part of the suggested name.
    const QString suggested
        = PriceOfferBook::suggestedFileName(meta, QDateTime::currentDateTimeUtc().toMSecsSinceEpoch());
    const QString target = m_screen->saveFileName(QStringLiteral("Simpan berkas penawaran harga"), suggested, kFilter);
    // An empty path means the dialog was cancelled; nothing is written.
    if (target.isEmpty())
        return false;
    const QString templatePath
        = Utils::resourcePath(QStringLiteral("html/xlsx/") + PriceOfferBook::templateName(fixed, showPDN));
    QString error;
    if (!PriceOfferBook::write(templatePath, target, meta, data, error)) {
        qCWarning(lcCore) << "Core::generateXlsx()" << error;
        return false;
    }
    return m_screen->openUrl(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
}

QVariantMap PriceOfferSheets::parse(const QVariantMap& meta, const QVariantList& data, bool fixed)
{
    // A missing screen and a cancelled dialog both give an empty map, which is distinct from the
    // error map of a refused file.
    if (!m_screen)
        return QVariantMap();
    const QString path = m_screen->openFileName(QStringLiteral("Buka berkas penawaran harga"), kFilter);
    if (path.isEmpty())
        return QVariantMap();
    return PriceOfferBook::read(path, meta, data, fixed);
}
