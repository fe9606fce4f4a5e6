#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>

// Element names are kept as written ("x:c", "mc:AlternateContent") and namespace declarations
// as attributes, so a part goes back out with the very prefixes it came with.

// Advances the reader; a document type declaration ends the read with an error: no workbook
// part carries one, and its entities could expand without bound.
QXmlStreamReader::TokenType nextXmlToken(QXmlStreamReader& reader);

// The text without the characters XML cannot carry (control characters other than tab and line
// ends, lone surrogates, U+FFFE and U+FFFF): writing them would give a part no program can read.
QString xmlSafeText(const QString& text);

// The part of a qualified name after its prefix.
QStringRef localXmlName(const QString& qualifiedName);

// One node of a small part (relationships, workbook, style sheet) held as a tree.
struct XmlNode {
    QString name; // qualified element name; empty for a text node
    QString text; // text nodes only
    QVector<QPair<QString, QString>> attributes;
    QVector<XmlNode> children;

    bool isElement() const { return !name.isEmpty(); }
    QStringRef localName() const { return localXmlName(name); }
    // The value of the attribute whose local name is given, whatever its prefix.
    QString attribute(const QString& local) const;
    void setAttribute(const QString& qualifiedName, const QString& value);
    void removeAttribute(const QString& qualifiedName);
    // The first child element with the local name, or null.
    XmlNode* child(const QString& local);
    const XmlNode* child(const QString& local) const;
    // The child elements, without text nodes.
    QVector<XmlNode*> elements();
    QVector<const XmlNode*> elements() const;
    // The prefix of this element's name with its colon ("x:"), or "".
    QString prefix() const;
};

// A whole part as a tree: the root element and whether the declaration said standalone.
struct XmlDocument {
    XmlNode root;
    bool standalone = false;

    [[nodiscard]] bool parse(const QByteArray& bytes, QString& error);
    QByteArray toBytes() const;
};
