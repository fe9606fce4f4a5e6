#include "Settings.h"

#include "SettingsDefaults.h"

#include <QtGlobal>

QString Settings::value(const char* name, const char* buildDefault)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString::fromUtf8(buildDefault);
}

QString Settings::signingKey()
{
    return value("QUELTO_SIGNING_KEY", QUELTO_DEFAULT_SIGNING_KEY);
}

QString Settings::storePassphrase()
{
    return value("QUELTO_STORE_PASSPHRASE", QUELTO_DEFAULT_STORE_PASSPHRASE);
}

QString Settings::contentPassphrase()
{
    return value("QUELTO_CONTENT_PASSPHRASE", QUELTO_DEFAULT_CONTENT_PASSPHRASE);
}

QString Settings::receiptSalt()
{
    return value("QUELTO_RECEIPT_SALT", QUELTO_DEFAULT_RECEIPT_SALT);
}

QString Settings::crashGuideUrl()
{
    return value("QUELTO_CRASH_GUIDE_URL", QUELTO_DEFAULT_CRASH_GUIDE_URL);
}

QString Settings::crashReportUrl()
{
    return value("QUELTO_CRASH_REPORT_URL", QUELTO_DEFAULT_CRASH_REPORT_URL);
}

bool Settings::allowPlainHttp()
{
    return value("QUELTO_ALLOW_PLAIN_HTTP", QUELTO_DEFAULT_ALLOW_PLAIN_HTTP).trimmed() == QLatin1String("1");
}

QString Settings::version()
{
    return QStringLiteral(QUELTO_VERSION_TEXT);
}
