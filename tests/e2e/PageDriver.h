#pragma once

#include "ScreenAnswers.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class AppWindow;
class Page;
class QWebFrame;

// Drives the workflow pages in the real window as a person does: presses their buttons,
// types into their fields, answers the file dialogs they open, and waits for what the pages
// say. Everything goes through the view's main frame.
class PageDriver {
public:
    explicit PageDriver(AppWindow* window);

    QVariant js(const QString& script) const;
    QString text(const QString& id) const;
    bool exists(const QString& selector) const;
    void click(const QString& id);
    // Types into a field or picks an option: the page hears the event.
    void enter(const QString& id, const QString& value, const QString& event);

    // Waits for the page at path; with a token, for the page opened with that access token.
    bool waitForPage(const QString& path, const QString& token, int timeoutMs = 30000);
    // Waits until the message box id says kind ("ok"); a box that turns to "error" ends the
    // wait at once.
    bool waitForMessage(const QString& id, const QString& kind, int timeoutMs);
    // Presses a button that opens a file dialog and chooses paths there.
    bool pressWithDialog(const QString& buttonId, const QStringList& paths);
    // With QUELTO_SCREENSHOT_DIR set, keeps a picture of the window with showId in view
    // (scripts/screenshots).
    void saveScreenshot(const QString& name, const QString& showId);

private:
    Page* page() const;
    QWebFrame* frame() const;
    static QString quoted(const QString& value);

    AppWindow* m_window;
    ScreenAnswers m_dialogs;
};
