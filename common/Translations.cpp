/*
 * Picks the program's language from the QUELTO_LANG setting and the system locale, then installs
 * that language's translation for the whole process. install() needs the application object to
 * exist and may be called again to swap languages, each call first dropping the translator it
 * installed before.
 */
#include "Translations.h"

#include "Logging.h"
#include "Settings.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace {

// The translation installed now; owned by the application object.
QTranslator* g_installed = nullptr;

} // namespace

QString Translations::language()
{
    return languageFor(Settings::language(), QLocale::system());
}

QString Translations::languageFor(const QString& setting, const QLocale& system)
{
    const QStringList ours = Settings::languages();
    if (ours.contains(setting))
        return setting;
    // "id_ID" -> "id"; a system language we have no translation for gets English.
    const QString systemLanguage = system.name().section(QLatin1Char('_'), 0, 0);
    // A setting outside languages(), such as "fr", falls through to the system: for "id_ID" the
    // part before "_" is "id", kept only when it is one of ours.
    return ours.contains(systemLanguage) ? systemLanguage : QStringLiteral("en");
}

bool Translations::install()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    // The old translator goes before the new one is loaded, so a failed load leaves no translation
    // installed rather than the previous one.
    if (g_installed) {
        QCoreApplication::removeTranslator(g_installed);
        delete g_installed;
        g_installed = nullptr;
    }
    const QString lang = language();
    const QString path = Utils::resourcePath(QStringLiteral("translations/quelto_%1.qm").arg(lang));
    // Parented to the application so it is freed with it; when loading fails, the unique pointer
    // deletes it at once.
    auto translator = std::make_unique<QTranslator>(app);
    if (!translator->load(path)) {
        qCWarning(lcUtils) << "Translations: cannot load" << path << "- texts stay English";
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    g_installed = translator.release();
    return true;
}
