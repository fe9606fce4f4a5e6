#pragma once

#include <QString>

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
    // QUELTO_ALLOW_PLAIN_HTTP: "1" lets the service page (and its access token) travel
    // unencrypted to another machine; loopback is always allowed.
    static bool allowPlainHttp();
    static QString version();

private:
    static QString value(const char* name, const char* buildDefault);
};
