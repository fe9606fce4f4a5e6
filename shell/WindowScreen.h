#pragma once

#include "Screen.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// The controller's screen on the main window: drops are accepted by the page host, the
// save dialog opens over the window, the system clipboard is watched.
class WindowScreen : public QObject, public Screen {
    Q_OBJECT
public:
    WindowScreen(QWidget* dropTarget, QWidget* dialogParent, QObject* parent = nullptr);

    void setAcceptDrops(bool accept) override;
    bool acceptsDrops() const override;
    QList<QUrl> clipboardUrls() const override;
    void watchClipboard(QObject* receiver, std::function<void()> changed) override;
    void openUrl(const QUrl& url) override;
    QString saveFileName(const QString& title, const QString& filter) override;

private:
    QPointer<QWidget> m_dropTarget;
    QPointer<QWidget> m_dialogParent;
};
