#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class Screen;
class SessionContext;

// Document checks and the small file helpers the pages use around the document workflow.
// Holds no state of its own: every answer is read from the workspace when asked.
class FileHelpers {
public:
    FileHelpers(SessionContext* context, Screen* screen);

    // Texts of the document size checks.
    static QString sizeText(qint64 bytes);
    static QString documentEntry(const QString& fileName, qint64 bytes);
    // The URL that openExternally hands to the desktop.
    static QUrl externalUrl(const QString& href);
    // Web addresses and files inside the user's workspace; nothing else leaves the program.
    bool mayOpenExternally(const QUrl& url) const;
    // "{owner}-{objId}-{name}" followed by ext: the file name of an envelope's package.
    static QString packageFileName(const QVariantMap& ctx, const QString& ext);

    QVariantList relatedDocuments(const QVariantMap& ctx);
    static QVariantList categorySizes(const QString& path);
    static QVariantList priceDocumentSizes(const QString& path);
    // Withdraws the tender's opened price offers; true while a price folder remains.
    bool checkPriceFolder(const QVariantMap& ctx);
    QString packageChecksum(const QVariantMap& ctx);
    void openExternally(const QVariantMap& ctx);
    QString saveFileName();
    static QString fileExtensionsText();
    QString sessionKeyLine();
    static QString macAddress();

private:
    static bool isWebUrl(const QUrl& url);

    SessionContext* m_context;
    Screen* m_screen;
};
