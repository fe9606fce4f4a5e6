/*
 * Computes a receipt's MD5 hashes, each over a fact joined to the receipt salt, and lays out the
 * e-mail body with those hashes. It writes the PDF of the main hash and "hash.txt" through
 * QSaveFile, so a failed write leaves any earlier file in place. All methods are static and keep
 * no state.
 */
#include "Receipt.h"

#include "ServiceUrls.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace {

// The notice every receipt carries: the receipt shows what was sent, not whether the
// service has it.
const char kNotice[] = "Perhatikan status pengiriman Dokumen Penawaran Anda di ZEPA(Sudah dikirim atau Belum "
                       "dikirim). Struk pengiriman saat ini hanya menginformasikan isi dari Dokumen Penawaran Anda.";

// The text plus the salt is converted to Latin-1 bytes and hashed with MD5, giving 32 lowercase
// hex digits.
QString md5(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((text + Settings::receiptSalt()).toLatin1(), QCryptographicHash::Md5).toHex());
}

} // namespace

QString Receipt::datePart(const QString& sentDate)
{
    // split yields a single part when there is no ", ", and value(1) then gives "".
    return sentDate.split(QStringLiteral(", ")).value(1);
}

Receipt::Hashes Receipt::hashes(const Facts& facts)
{
    Hashes out;
    out.h1 = md5(facts.period);
    out.h2 = md5(facts.filesNameAdministrasiTeknis);
    out.h3 = md5(facts.priceTotal + facts.filesNamePenawaranHarga);
    // h chains the three part hashes with the date part, owner and lelangId, so a change in any
    // fact changes h. Only the text after the first ", " of sentDate enters it.
    out.h = md5(out.h1 + out.h2 + out.h3 + datePart(facts.sentDate) + facts.owner + facts.lelangId);
    return out;
}

QString Receipt::body(const QString& text, const Hashes& hashes)
{
    QString body = text + QStringLiteral("\nHASH \n") + hashes.h + QLatin1Char('\n') + hashes.h1 + QLatin1Char('\n')
        + hashes.h2 + QLatin1Char('\n') + hashes.h3 + QLatin1Char('\n') + QStringLiteral("\nPERHATIAN! \n")
        + QString::fromUtf8(kNotice);
    // Existing CR LF pairs are first reduced to LF so the second replace does not produce CR CR
    // LF; "a\r\nb\n" ends as "a\r\nb\r\n".
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return body;
}

QString Receipt::fileName(const Facts& facts, const Hashes& hashes)
{
    // The braces are literal: owner "u1" and lelangId "L9" give "{u1}-{L9}-" followed by h.
    return QStringLiteral("{%1}-{%2}-{%3}").arg(facts.owner, facts.lelangId, hashes.h);
}

QUrl Receipt::emailEndpoint(const QUrl& url)
{
    // The query is kept fully encoded so it is not decoded again in the new URL.
    return QUrl(ServiceUrls::folderOf(url) + QStringLiteral("/send_emailCBC?") + url.query(QUrl::FullyEncoded));
}

bool Receipt::writePdf(const QString& path, const QString& hash, QString* error)
{
    // Laying out text needs the fonts of a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        *error = QStringLiteral("no GUI application to lay out the receipt");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    {
        // The writer and the document live in this block so the PDF is finished before the file is
        // committed.
        QPdfWriter pdf(&file);
        pdf.setResolution(96);
        QTextDocument document;
        QFont font = document.defaultFont();
        font.setPointSize(10);
        document.setDefaultFont(font);
        document.setHtml(QStringLiteral("<pre style=\"font-size: 10px;\">") + hash + QStringLiteral("</pre>"));
        document.print(&pdf);
    }
    // commit() replaces the target only when every write succeeded; otherwise the old file stays.
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool Receipt::writeHashFile(const QString& path, const QString& hash, QString* error)
{
    QSaveFile file(path);
    const QByteArray bytes = hash.toLatin1();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool Receipt::writeFiles(const QString& folder, const QString& name, const Hashes& hashes, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // hash.txt is written only after the PDF succeeds. Its name is fixed, so each new receipt in
    // the folder replaces it.
    return writePdf(folder + QLatin1Char('/') + name, hashes.h, error)
        && writeHashFile(folder + QStringLiteral("/hash.txt"), hashes.h, error);
}
