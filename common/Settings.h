#pragma once

#include <QString>
#include <QStringList>

// The program's built-in values that must not be fixed in the code: each has a build
// default and can be replaced at run time by the environment variable of the same name.
// Never log what these return.
class Settings {
public:
    static QString signingKey(); // QUELTO_SIGNING_KEY
    static QString storePassphrase(); // QUELTO_STORE_PASSPHRASE
    static QString contentPassphrase(); // QUELTO_CONTENT_PASSPHRASE
    static QString receiptSalt(); // QUELTO_RECEIPT_SALT
    static QString crashGuideUrl(); // QUELTO_CRASH_GUIDE_URL
    static QString crashReportUrl(); // QUELTO_CRASH_REPORT_URL
    // The most bytes one category of a package may expand to when opened; -1 when the
    // value given is not a positive whole number.
    static qint64 categoryExpansionLimit(); // QUELTO_CATEGORY_LIMIT_BYTES
    // Threads for sealing and opening packages: 0 (nothing given) for every core of the
    // machine, 1 for the one-thread path; -1 when the value given is not a positive whole number.
    static int packThreads(); // QUELTO_PACK_THREADS
    // QUELTO_ALLOW_PLAIN_HTTP: "1" lets the service page (and its access token) travel
    // unencrypted to another machine; loopback is always allowed.
    static bool allowPlainHttp();
    // The service the start page offers when its fields are empty: its page address and the
    // access token to open it with (set by scripts/run for the local service). Empty unless
    // given; the token is a secret like the others.
    static QString serviceUrl(); // QUELTO_SERVICE_URL
    static QString serviceToken(); // QUELTO_SERVICE_TOKEN
    // QUELTO_LANG: the language the program speaks, one of languages(); empty follows the
    // system's language (see Translations).
    static QString language();
    // The languages the program has translations for; the first is the pages' fallback.
    static QStringList languages();
    // Why QUELTO_LANG cannot be used, naming the setting but not its value; empty when it fits.
    static QString languageProblem();
    static QString version();

    // The shapes a value must have: stores and receipts made with any other could never be
    // opened or verified again.
    static bool isStorePassphraseShape(const QString& value); // 13 printable ASCII characters
    static bool isReceiptSaltShape(const QString& value); // 11: capital letters and one digit
    // One message per setting whose current value (environment or build default) has the
    // wrong shape, naming the variable but never the value; empty when all fit.
    static QStringList shapeProblems();

private:
    static QString value(const char* name, const char* buildDefault);
};
