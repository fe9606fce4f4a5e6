/*
 * Helpers for reading and writing workbook XML, and a tree form for small parts. parse() reads
 * through nextXmlToken with namespace processing off and builds elements and text nodes under a
 * stack of open elements. toBytes() writes the tree back with the same qualified names, attributes
 * and standalone flag.
 */
#include "XmlTree.h"
#include "WorkbookFormat.h"

#include <QXmlStreamWriter>

// raiseError makes hasError() and atEnd() true, so a reading loop stops and reports the message.
QXmlStreamReader::TokenType nextXmlToken(QXmlStreamReader& reader)
{
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token != QXmlStreamReader::DTD)
        return token;
    reader.raiseError(QStringLiteral("a document type declaration is not accepted in a workbook"));
    return QXmlStreamReader::Invalid;
}

// A high surrogate is kept only together with the low one right after it, and both are copied. A
// lone surrogate falls outside both ranges and is dropped. Example: "a", U+0001, "b" gives "ab".
QString xmlSafeText(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const ushort u = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe += ch;
            safe += text.at(++i);
        } else if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0xD800) || (u >= 0xE000 && u <= 0xFFFD)) {
            safe += ch;
        }
    }
    return safe;
}

// With no colon indexOf gives -1, so the whole name is returned; "x:c" gives "c". The reference
// points into the given string.
QStringRef localXmlName(const QString& qualifiedName)
{
    const int colon = qualifiedName.indexOf(QLatin1Char(':'));
    return qualifiedName.midRef(colon + 1);
}

QString XmlNode::attribute(const QString& local) const
{
    for (const auto& a : attributes)
        if (localXmlName(a.first) == local)
            return a.second;
    return QString();
}

// Matches the full qualified name, unlike attribute(). A new attribute goes last, so existing ones
// keep their written order.
void XmlNode::setAttribute(const QString& qualifiedName, const QString& value)
{
    for (auto& a : attributes)
        if (a.first == qualifiedName) {
            a.second = value;
            return;
        }
    attributes.append({ qualifiedName, value });
}

void XmlNode::removeAttribute(const QString& qualifiedName)
{
    for (int i = attributes.size() - 1; i >= 0; --i)
        if (attributes.at(i).first == qualifiedName)
            attributes.remove(i);
}

// The pointer is into children and is left dangling when that vector grows.
XmlNode* XmlNode::child(const QString& local)
{
    for (XmlNode& c : children)
        if (c.isElement() && c.localName() == local)
            return &c;
    return nullptr;
}

const XmlNode* XmlNode::child(const QString& local) const
{
    return const_cast<XmlNode*>(this)->child(local);
}

QVector<XmlNode*> XmlNode::elements()
{
    QVector<XmlNode*> result;
    for (XmlNode& c : children)
        if (c.isElement())
            result.append(&c);
    return result;
}

QVector<const XmlNode*> XmlNode::elements() const
{
    QVector<const XmlNode*> result;
    for (const XmlNode& c : children)
        if (c.isElement())
            result.append(&c);
    return result;
}

QString XmlNode::prefix() const
{
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.left(colon + 1);
}

bool XmlDocument::parse(const QByteArray& bytes, QString& error)
{
    QXmlStreamReader reader(bytes);
    // Namespace processing off keeps prefixes as written and leaves xmlns declarations among the
    // attributes.
    reader.setNamespaceProcessing(false);
    root = XmlNode();
    // Each entry points into its parent's children. Only the innermost element's children grow,
    // and none of them is on the stack, so the stored pointers stay valid.
    QVector<XmlNode*> open;
    bool seenRoot = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = nextXmlToken(reader);
        if (token == QXmlStreamReader::StartDocument) {
            standalone = reader.isStandaloneDocument();
        } else if (token == QXmlStreamReader::StartElement) {
            // With 64 elements open, a 65th is refused.
            if (open.size() >= WorkbookFormat::maxTreeDepth) {
                reader.raiseError(QStringLiteral("elements nested too deeply"));
                break;
            }
            // The first start element fills root; later ones go under the innermost open element.
            // Comments and processing instructions are not kept.
            XmlNode* node = &root;
            if (!open.isEmpty()) {
                open.last()->children.append(XmlNode());
                node = &open.last()->children.last();
            }
            seenRoot = true;
            node->name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                node->attributes.append({ a.qualifiedName().toString(), a.value().toString() });
            open.append(node);
        } else if (token == QXmlStreamReader::EndElement) {
            open.removeLast();
        } else if (token == QXmlStreamReader::Characters && !open.isEmpty()) {
            // Text outside every element is dropped. Whitespace between elements is kept as text
            // nodes and written back.
            XmlNode text;
            text.text = reader.text().toString();
            open.last()->children.append(text);
        }
    }
    if (!reader.hasError() && !seenRoot)
        reader.raiseError(QStringLiteral("no root element"));
    if (reader.hasError()) {
        error = reader.errorString();
        return false;
    }
    return true;
}

namespace {

void writeNode(QXmlStreamWriter& writer, const XmlNode& node)
{
    if (!node.isElement()) {
        writer.writeCharacters(node.text);
        return;
    }
    writer.writeStartElement(node.name);
    for (const auto& a : node.attributes)
        writer.writeAttribute(a.first, a.second);
    for (const XmlNode& c : node.children)
        writeNode(writer, c);
    writer.writeEndElement();
}

} // namespace

QByteArray XmlDocument::toBytes() const
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    if (standalone)
        writer.writeStartDocument(QStringLiteral("1.0"), true);
    else
        writer.writeStartDocument();
    writeNode(writer, root);
    writer.writeEndDocument();
    return out;
}
