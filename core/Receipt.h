#pragma once

#include <QString>
#include <QUrl>

// The sending receipt of an offer: its hashes over the offer's key facts, the text that is
// e-mailed, and the two files kept in the workspace (the PDF of the hash and "hash.txt").
// Every hashed text ends with the receipt salt setting; checking a receipt needs the same salt.
class Receipt {
public:
    struct Facts {
        QString lelangId;
        QString owner;
        QString sentDate = QStringLiteral("Jumat, 01-01-1970");
        QString period;
        QString priceTotal;
        QString filesNameAdministrasiTeknis;
        QString filesNamePenawaranHarga;
    };
    struct Hashes {
        QString h1;
        QString h2;
        QString h3;
        QString h;
    };

    static Hashes hashes(const Facts& facts);
    // The part of "Dayname, date" after the first ", " ("" when there is none).
    static QString datePart(const QString& sentDate);
    // The receipt text, the hash lines and the notice, with CR LF line ends.
    static QString body(const QString& text, const Hashes& hashes);
    // "{owner}-{lelangId}-{H}": the PDF's name, without extension.
    static QString fileName(const Facts& facts, const Hashes& hashes);
    // The e-mail endpoint beside a service page: the page URL's folder + "/send_emailCBC?"
    // + the page URL's query.
    static QUrl emailEndpoint(const QUrl& url);

    // Writes the PDF and "hash.txt" into folder (made when missing); each file is either
    // written completely or left as it was. False, with the reason, when either fails.
    static bool writeFiles(const QString& folder, const QString& name, const Hashes& hashes, QString* error);
    static bool writePdf(const QString& path, const QString& hash, QString* error);
    static bool writeHashFile(const QString& path, const QString& hash, QString* error);
};
