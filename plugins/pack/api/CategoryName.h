#pragma once

#include <QSet>
#include <QString>

// Category identifiers become file and folder names: these keep them to one plain name.
namespace CategoryName {

// Replaces every character of * | : ; < > « » , . ? / { } ' " [ ] \ by a space and trims
// the ends. A name with nothing left becomes "Kategori N" (position + 1).
QString clean(const QString& id, int position);

// The first of name, "name (2)", "name (3)"... not yet in used; adds it to used.
QString unique(const QString& name, QSet<QString>& used);

} // namespace CategoryName
