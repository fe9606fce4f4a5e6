/*
 * Turns category identifiers into file and folder names: clean() blanks characters that do not
 * belong in a name and falls back to a numbered default, and unique() adds a counter against a set
 * that the caller keeps across calls.
 */
#include "CategoryName.h"

#include <QRegularExpression>

namespace CategoryName {

QString clean(const QString& id, int position)
{
    // Static, so the pattern is built only once.
    static const QRegularExpression unsafe(QStringLiteral("[*|:;<>\u00AB\u00BB,.?/{}'\"\\[\\]\\\\]"));
    QString name = id;
    name.replace(unsafe, QStringLiteral(" "));
    name = name.trimmed();
    // Control characters have no place in a file name either.
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    // Trimmed again, since control characters at the ends only become spaces after the first trim.
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Kategori %1").arg(position + 1);
    return name;
}

QString unique(const QString& name, QSet<QString>& used)
{
    QString candidate = name;
    for (int n = 2; used.contains(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
    used.insert(candidate);
    return candidate;
}

} // namespace CategoryName
