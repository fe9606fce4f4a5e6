/*
 * Reads every setting from an environment variable of the same name when it is set, and otherwise
 * from a default compiled into the build. Numeric settings parse the trimmed text and map bad
 * input to -1, so the shape checks can report it. The language must be empty or one of the
 * built-in list. shapeProblems runs every check and collects translated messages, and an empty
 * list means every setting is usable.
 */
#include "Settings.h"

#include "SettingsDefaults.h"

#include <QCoreApplication>
#include <QtGlobal>

QString Settings::value(const char* name, const char* buildDefault)
{
    // A variable that is set but empty still wins over the build default.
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

qint64 Settings::categoryExpansionLimit()
{
    bool ok = false;
    // For example, " 4096 " gives 4096. Zero, negative or non-numeric text gives -1.
    const qint64 bytes = value("QUELTO_CATEGORY_LIMIT_BYTES", QUELTO_DEFAULT_CATEGORY_LIMIT).trimmed().toLongLong(&ok);
    return ok && bytes > 0 ? bytes : -1;
}

int Settings::packThreads()
{
    // Empty text gives 0, which shapeProblems accepts. Non-numeric text, 0 and negative values
    // give -1.
    const QString text = value("QUELTO_PACK_THREADS", QUELTO_DEFAULT_PACK_THREADS).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int threads = text.toInt(&ok);
    return ok && threads > 0 ? threads : -1;
}

bool Settings::allowPlainHttp()
{
    // Only the exact text "1" enables it; "true" or "yes" does not.
    return value("QUELTO_ALLOW_PLAIN_HTTP", QUELTO_DEFAULT_ALLOW_PLAIN_HTTP).trimmed() == QLatin1String("1");
}

QString Settings::serviceUrl()
{
    // There is no build default, so an unset variable gives an empty string.
    return value("QUELTO_SERVICE_URL", "").trimmed();
}

QString Settings::serviceToken()
{
    return value("QUELTO_SERVICE_TOKEN", "").trimmed();
}

QString Settings::language()
{
    return value("QUELTO_LANG", QUELTO_DEFAULT_LANG).trimmed();
}

QStringList Settings::languages()
{
    // Split on commas without trimming, so the build's list must have no spaces after its commas.
    return QStringLiteral(QUELTO_LANGUAGES_TEXT).split(QLatin1Char(','));
}

QString Settings::languageProblem()
{
    // An empty language is accepted, and so is any listed one.
    if (language().isEmpty() || languages().contains(language()))
        return QString();
    return QCoreApplication::translate("Settings", "QUELTO_LANG must be one of %1, or empty for the system's language.")
        .arg(languages().join(QStringLiteral(", ")));
}

QString Settings::version()
{
    return QStringLiteral(QUELTO_VERSION_TEXT);
}

bool Settings::isStorePassphraseShape(const QString& value)
{
    // Exactly 13 characters, each printable ASCII from 0x21 to 0x7E, which excludes the space.
    if (value.size() != 13)
        return false;
    for (const QChar c : value) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

bool Settings::isReceiptSaltShape(const QString& value)
{
    // Exactly 11 characters, only A-Z and digits, with exactly one digit. "ABCDEFGHIJ1" passes;
    // "ABCDEFGHI12" fails.
    if (value.size() != 11)
        return false;
    int digits = 0;
    for (const QChar c : value) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return false;
    }
    return digits == 1;
}

QStringList Settings::shapeProblems()
{
    // Each check runs on its own, so every problem is reported at once, not just the first.
    QStringList problems;
    if (!isStorePassphraseShape(storePassphrase()))
        problems << QCoreApplication::translate("Settings",
            "QUELTO_STORE_PASSPHRASE must be 13 characters (letters, digits or punctuation, no spaces); the "
            "application store cannot be opened with it.");
    if (!isReceiptSaltShape(receiptSalt()))
        problems << QCoreApplication::translate("Settings",
            "QUELTO_RECEIPT_SALT must be 11 characters: capital letters A-Z and exactly one digit; receipts made "
            "with it could never be verified.");
    if (categoryExpansionLimit() < 0)
        problems << QCoreApplication::translate(
            "Settings", "QUELTO_CATEGORY_LIMIT_BYTES must be a positive whole number of bytes.");
    if (packThreads() < 0)
        problems << QCoreApplication::translate("Settings",
            "QUELTO_PACK_THREADS must be a positive whole number of threads (1 for one); leave it unset for every "
            "core of the machine.");
    if (!languageProblem().isEmpty())
        problems << languageProblem();
    return problems;
}
