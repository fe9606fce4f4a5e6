/*
 * Gives the controller window-level services: it sets and reads drop acceptance on one widget,
 * uses another as the parent of save dialogs, reads and watches the clipboard, and opens URLs with
 * the desktop.
 */
#include "WindowScreen.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMimeData>

WindowScreen::WindowScreen(QWidget* dropTarget, QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_dropTarget(dropTarget)
    , m_dialogParent(dialogParent)
{
}

void WindowScreen::setAcceptDrops(bool accept)
{
    // Without a drop target, setting does nothing and reading reports false.
    if (m_dropTarget)
        m_dropTarget->setAcceptDrops(accept);
}

bool WindowScreen::acceptsDrops() const
{
    return m_dropTarget && m_dropTarget->acceptDrops();
}

QList<QUrl> WindowScreen::clipboardUrls() const
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    QList<QUrl> urls;
    if (data && data->hasUrls())
        urls = data->urls();
    // The text is appended after any URL list, even when it does not parse as a link.
    if (data && data->hasText())
        urls.append(QUrl(data->text(), QUrl::TolerantMode));
    return urls;
}

void WindowScreen::watchClipboard(QObject* receiver, std::function<void()> changed)
{
    QClipboard* clipboard = QApplication::clipboard();
    // A link copied before the program started is not offered again.
    clipboard->clear(QClipboard::Clipboard);
    connect(clipboard, &QClipboard::dataChanged, receiver, std::move(changed));
}

void WindowScreen::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

QString WindowScreen::saveFileName(const QString& title, const QString& filter)
{
    return QFileDialog::getSaveFileName(m_dialogParent, title, QString(), filter);
}
