#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// What the controller asks of the screen: the window that accepts dropped links, the
// clipboard, the desktop's handler of a document and the save dialog. The shell implements
// it on top of the window; a program without a window passes none and the controller
// behaves as if the screen declined every request (nothing accepted, nothing chosen).
class Screen {
public:
    virtual ~Screen() = default;

    virtual void setAcceptDrops(bool accept) = 0;
    virtual bool acceptsDrops() const = 0;
    // The addresses on the clipboard: its URLs and its text read as one.
    virtual QList<QUrl> clipboardUrls() const = 0;
    // Calls changed, on the GUI thread, every time the clipboard's content changes, for as
    // long as receiver lives.
    virtual void watchClipboard(QObject* receiver, std::function<void()> changed) = 0;
    virtual void openUrl(const QUrl& url) = 0;
    // The file the person chose to save to, or "" when the dialog was cancelled.
    virtual QString saveFileName(const QString& title, const QString& filter) = 0;
};
