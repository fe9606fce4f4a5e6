/*
 * Carries out native interface work for the controller. setCore connects the controller's file,
 * folder and paste requests to dialogs and to the clipboard, and sends selections back through
 * filesSelected and dirSelected. Each dialog is created lazily and reused; the request's context
 * map is stored on it as a property and returned with the selection added. Drag and drop events
 * forwarded by the page host accept only http or https links, taken from the URL list first and
 * then from the first anchor of dragged HTML, and report them through the controller's linkEnter,
 * linkLeave and linkDrop.
 */
#include "PageObject.h"

#include "Core.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

Q_LOGGING_CATEGORY(lcPageObject, "quelto.page")

PageObject::PageObject(QWidget* pageHost)
    : QObject(pageHost)
{
    setObjectName(QStringLiteral("QueltoPageObject"));
}

QWidget* PageObject::pageHost() const
{
    // The parent passed at construction, or null when it is not a widget.
    return qobject_cast<QWidget*>(parent());
}

void PageObject::setCore(Core* core)
{
    qCDebug(lcPageObject) << "Pageobject : masuk set core" << !m_core.isNull();
    // A second controller, or a null one, is ignored, so each connection is made once.
    if (m_core || !core)
        return;
    m_core = core;
    connect(core, &Core::filesSelect, this, &PageObject::openFilesDialog);
    connect(core, &Core::dirSelect, this, &PageObject::openDirDialog);
    connect(core, &Core::pasteLink, this, &PageObject::pasteLink);
    connect(this, &PageObject::filesSelected, core, &Core::onFilesSelected);
    connect(this, &PageObject::dirSelected, core, &Core::dirSelected);
}

void PageObject::openFilesDialog(QVariantMap ctx)
{
    // Created on first use and connected once, so reopening it does not add duplicate connections.
    if (!m_filesDialog) {
        m_filesDialog = new QFileDialog(pageHost());
        connect(m_filesDialog, &QFileDialog::filesSelected, this, &PageObject::onFilesSelected);
    }
    // The context rides on the dialog; a new request before the last one is answered replaces it.
    m_filesDialog->setProperty("context", ctx);
    m_filesDialog->setFileMode(QFileDialog::ExistingFiles);
    m_filesDialog->setWindowModality(Qt::WindowModal);
    // open() returns at once, and the selection arrives later through the filesSelected signal.
    m_filesDialog->open();
}

void PageObject::openDirDialog(QVariantMap ctx)
{
    if (!m_dirDialog) {
        m_dirDialog = new QFileDialog(pageHost());
        connect(m_dirDialog, &QFileDialog::fileSelected, this, &PageObject::onDirSelected);
    }
    m_dirDialog->setProperty("context", ctx);
    m_dirDialog->setFileMode(QFileDialog::Directory);
    m_dirDialog->setOption(QFileDialog::ShowDirsOnly, true);
    m_dirDialog->setWindowModality(Qt::WindowModal);
    m_dirDialog->open();
}

void PageObject::onFilesSelected(QStringList files)
{
    qCDebug(lcPageObject) << "PageObject::onFilesSelected"
                          << "start";
    // Example: the context {"id": 7} comes back as {"id": 7, "files": [...]}.
    QVariantMap ctx = m_filesDialog ? m_filesDialog->property("context").toMap() : QVariantMap();
    qCDebug(lcPageObject) << "PageObject::onFilesSelected"
                          << "data start";
    ctx.insert(QStringLiteral("files"), files);
    qCDebug(lcPageObject) << "PageObject::onFilesSelected"
                          << "data end";
    emit filesSelected(ctx);
    qCDebug(lcPageObject) << "PageObject::onFilesSelected"
                          << "end";
}

void PageObject::onDirSelected(QString dir)
{
    QVariantMap ctx = m_dirDialog ? m_dirDialog->property("context").toMap() : QVariantMap();
    ctx.insert(QStringLiteral("dir"), dir);
    emit dirSelected(ctx);
}

bool PageObject::isAcceptedLink(const QUrl& url)
{
    // Every other scheme, such as file, ftp or mailto, is rejected.
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QUrl PageObject::linkFromHtml(const QString& html)
{
    // Dragged HTML comes from anywhere: it is read as a rich-text document, which runs no
    // script and loads nothing, and its first anchor's address is the link.
    QTextDocument document;
    document.setHtml(html);
    // Fragments are walked in document order, and the first anchor with a non-empty href wins.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                return QUrl(format.anchorHref());
        }
    }
    return QUrl();
}

QUrl PageObject::linkFromMime(const QMimeData* mime)
{
    if (!mime)
        return QUrl();
    if (mime->hasUrls()) {
        // The first accepted URL in the list is taken, and HTML is not looked at then.
        for (const QUrl& url : mime->urls()) {
            if (isAcceptedLink(url))
                return url;
        }
    }
    if (mime->hasHtml()) {
        const QUrl link = linkFromHtml(mime->html());
        if (link.isValid() && isAcceptedLink(link))
            return link;
    }
    return QUrl();
}

void PageObject::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepted only with a qualifying link and a controller; a drag that is not accepted gets no
    // further move or drop events.
    if (linkFromMime(event->mimeData()).isValid() && m_core) {
        m_core->linkEnter(QVariantMap());
        event->acceptProposedAction();
    }
}

void PageObject::dragMoveEvent(QDragMoveEvent* event)
{
    // Every move is accepted, because enter has already filtered the drag.
    event->acceptProposedAction();
}

void PageObject::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Reported whenever a controller is attached, whether or not the enter was accepted.
    if (m_core)
        m_core->linkLeave(QVariantMap());
    event->accept();
}

void PageObject::dropEvent(QDropEvent* event)
{
    qCDebug(lcPageObject) << "PageObject::dropEvent"
                          << "start";
    const QUrl link = linkFromMime(event->mimeData());
    if (!link.isValid() || !m_core)
        return;
    // A service link carries its access token in its path: only its address is logged.
    qCDebug(lcPageObject)
        << "PageObject::dropEvent"
        << "accept"
        << link.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    m_core->linkDrop({ { QStringLiteral("url"), link.toString() } });
    event->accept();
}

void PageObject::pasteLink()
{
    QWidget* host = pageHost();
    // Pasting links works only while the host accepts drops and a controller is attached.
    if (!host || !host->acceptDrops() || !m_core)
        return;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return;
    if (mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            if (isAcceptedLink(url)) {
                m_core->linkDrop({ { QStringLiteral("url"), url.toString() } });
                break;
            }
        }
    }
    if (mime->hasText()) {
        const QUrl url(mime->text().trimmed(), QUrl::TolerantMode);
        if (url.isValid() && isAcceptedLink(url))
            m_core->linkDrop({ { QStringLiteral("url"), url.toString() } });
    }
}
