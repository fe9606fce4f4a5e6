#pragma once

#include <QLocale>
#include <QString>

// The language the program speaks, and the loading of its translation. Texts in the code are
// English; the translation of the chosen language ("translations/quelto_<language>.qm",
// found like the page set) is installed for the whole process, so that the controller, the
// plugins and the command-line tool speak it alike. Fixed Indonesian texts of the service
// are never marked for translation and read the same in every language.
class Translations {
public:
    // The setting QUELTO_LANG when it names a language of ours, else the system's language
    // when we have it (Indonesian on a system set to Indonesian), else English.
    static QString language();
    // The rule itself, for a setting value and a system locale.
    static QString languageFor(const QString& setting, const QLocale& system);

    // Installs the translation of language(), replacing the one installed before. False
    // when its file cannot be loaded; the texts then stay English.
    static bool install();
};
