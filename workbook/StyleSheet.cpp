/*
 * Adds derived cell formats to a parsed styles part held as an XmlDocument tree. derive copies an
 * existing xf from cellXfs and points it at a number format from numberFormatId and a font from
 * fontWith. It then appends the copy, while appendCounted keeps each list's count attribute in
 * step. m_derived remembers the result of each request, so asking again for the same combination
 * returns the same index instead of adding another format. parse must come first and clears that
 * memory.
 */
#include "StyleSheet.h"
#include "WorkbookFormat.h"

#include <algorithm>

namespace {

// The number formats every spreadsheet program knows by id without a definition.
int builtInNumberFormat(const QString& code)
{
    static const QHash<QString, int> ids = {
        { QStringLiteral("General"), 0 },
        { QStringLiteral("0"), 1 },
        { QStringLiteral("0.00"), 2 },
        { QStringLiteral("#,##0"), 3 },
        { QStringLiteral("#,##0.00"), 4 },
        { QStringLiteral("0%"), 9 },
        { QStringLiteral("0.00%"), 10 },
        { QStringLiteral("@"), 49 },
    };
    // Any other code gives -1 and becomes a custom format: "0.00%" yields 10, "yyyy-mm-dd" yields
    // -1.
    return ids.value(code, -1);
}

QVector<XmlNode*> elementsNamed(XmlNode* parent, const char* local)
{
    QVector<XmlNode*> result;
    // Looks only at direct children, matching on the local name so that prefixed parts work too.
    for (XmlNode* e : parent->elements())
        if (e->localName() == QLatin1String(local))
            result.append(e);
    return result;
}

// Appends a child element and keeps the list's count attribute true.
int appendCounted(XmlNode* list, XmlNode item, const char* local)
{
    list->children.append(item);
    // Counts only elements named local, so other children do not skew the total, and the new
    // item's index is one less. Example: cellXfs holding 5 xf gets a sixth, count becomes 6 and 5
    // is returned.
    const int count = elementsNamed(list, local).size();
    list->setAttribute(QStringLiteral("count"), QString::number(count));
    return count - 1;
}

XmlNode valueElement(const QString& prefix, const char* local, const QString& value)
{
    XmlNode node;
    node.name = prefix + QLatin1String(local);
    node.attributes.append({ QStringLiteral("val"), value });
    return node;
}

// Spreadsheet programs expect a font's settings in this order.
int fontChildRank(const XmlNode& node)
{
    static const QStringList order = { "b", "i", "strike", "condense", "extend", "outline", "shadow", "u", "vertAlign",
        "sz", "color", "name", "family", "charset", "scheme" };
    const int rank = order.indexOf(node.localName().toString());
    // Names not in the list rank after all known ones, and the stable sort in fontWith keeps them
    // in their original order.
    return rank < 0 ? order.size() : rank;
}

} // namespace

bool StyleSheet::parse(const QByteArray& part, QString& error)
{
    // Cached indices belong to the previous document.
    m_derived.clear();
    return m_document.parse(part, error);
}

int StyleSheet::derive(
    int base, const QString& numberFormat, const QString& fontFamily, double fontSize, QString& error)
{
    // The key covers every argument, so only an identical request reuses an earlier result.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(base).arg(numberFormat, fontFamily).arg(fontSize);
    const auto known = m_derived.constFind(key);
    if (known != m_derived.cend())
        return *known;
    XmlNode* cellFormats = m_document.root.child(QStringLiteral("cellXfs"));
    const QVector<XmlNode*> formats = cellFormats ? elementsNamed(cellFormats, "xf") : QVector<XmlNode*>();
    // Fonts are needed only when a font family is asked for.
    if (formats.isEmpty() || (!fontFamily.isEmpty() && !m_document.root.child(QStringLiteral("fonts")))) {
        error = QStringLiteral("the style sheet has no cell formats or no fonts");
        return -1;
    }
    // The base is copied, not changed; an index outside cellXfs falls back to the first format.
    XmlNode format = *formats.value(base >= 0 && base < formats.size() ? base : 0);
    if (!numberFormat.isEmpty()) {
        format.setAttribute(QStringLiteral("numFmtId"), QString::number(numberFormatId(numberFormat)));
        format.setAttribute(QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
    }
    if (!fontFamily.isEmpty()) {
        // The new font is based on the one the copied format already uses; a missing fontId reads
        // as 0.
        const int font = fontWith(format.attribute(QStringLiteral("fontId")).toInt(), fontFamily, fontSize);
        format.setAttribute(QStringLiteral("fontId"), QString::number(font));
        format.setAttribute(QStringLiteral("applyFont"), QStringLiteral("1"));
    }
    // Re-fetched: adding a number format or a font may have moved the lists.
    cellFormats = m_document.root.child(QStringLiteral("cellXfs"));
    const int index = appendCounted(cellFormats, format, "xf");
    m_derived.insert(key, index);
    return index;
}

int StyleSheet::numberFormatId(const QString& code)
{
    const int builtIn = builtInNumberFormat(code);
    if (builtIn >= 0)
        return builtIn;
    XmlNode* list = m_document.root.child(QStringLiteral("numFmts"));
    if (!list) {
        XmlNode created;
        created.name = m_document.root.prefix() + QLatin1String("numFmts");
        m_document.root.children.prepend(created); // the first child by the part's rules
        list = m_document.root.child(QStringLiteral("numFmts"));
    }
    // A code that is already defined is reused. Otherwise the new id is one above the highest
    // existing id, and never below WorkbookFormat::firstCustomNumberFormat.
    int next = WorkbookFormat::firstCustomNumberFormat;
    for (XmlNode* f : elementsNamed(list, "numFmt")) {
        const int id = f->attribute(QStringLiteral("numFmtId")).toInt();
        if (f->attribute(QStringLiteral("formatCode")) == code)
            return id;
        next = qMax(next, id + 1);
    }
    XmlNode format;
    format.name = m_document.root.prefix() + QLatin1String("numFmt");
    format.attributes
        = { { QStringLiteral("numFmtId"), QString::number(next) }, { QStringLiteral("formatCode"), code } };
    appendCounted(list, format, "numFmt");
    return next;
}

int StyleSheet::fontWith(int base, const QString& family, double size)
{
    XmlNode* fonts = m_document.root.child(QStringLiteral("fonts"));
    const QVector<XmlNode*> list = elementsNamed(fonts, "font");
    XmlNode font;
    // The new font takes the base font's qualified name; a base outside the list falls back to the
    // first font.
    if (!list.isEmpty())
        font.name = list.value(base >= 0 && base < list.size() ? base : 0)->name;
    else
        font.name = m_document.root.prefix() + QLatin1String("font");
    const QString prefix = font.prefix();
    // The base font's other settings, such as bold, colour or underline, are kept.
    if (!list.isEmpty()) {
        // The theme's font scheme would override the family, so it goes with the old name.
        static const QStringList replaced = { "name", "sz", "family", "scheme" };
        for (const XmlNode* c : list.value(base >= 0 && base < list.size() ? base : 0)->elements())
            if (!replaced.contains(c->localName().toString()))
                font.children.append(*c);
    }
    // QString::number writes the size with up to six significant digits, so 10.5 becomes "10.5".
    font.children.append(valueElement(prefix, "sz", QString::number(size)));
    font.children.append(valueElement(prefix, "name", family));
    std::stable_sort(font.children.begin(), font.children.end(),
        [](const XmlNode& a, const XmlNode& b) { return fontChildRank(a) < fontChildRank(b); });
    // The returned index is what the new cell format's fontId must hold.
    return appendCounted(fonts, font, "font");
}
