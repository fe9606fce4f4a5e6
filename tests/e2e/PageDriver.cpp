/*
 * Implements PageDriver by running JavaScript in the main frame of the window's current page:
 * reads, clicks and typing all go through js. The frame is looked up on every call, so the driver
 * follows navigation and holds no frame of its own. Wait methods poll with short QTest::qWait
 * pauses, which keep the event loop running so pages can load and answer. File dialogs are
 * answered by m_dialogs, armed before the click that opens them.
 */
#include "PageDriver.h"

#include "AppWindow.h"
#include "Page.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebFrame>
#include <QtTest>

PageDriver::PageDriver(AppWindow* window)
    : m_window(window)
{
}

Page* PageDriver::page() const
{
    return m_window->page();
}

QWebFrame* PageDriver::frame() const
{
    return page()->page()->mainFrame();
}

QVariant PageDriver::js(const QString& script) const
{
    return frame()->evaluateJavaScript(script);
}

QString PageDriver::text(const QString& id) const
{
    // Gives empty text for a missing element instead of a script error.
    return js(QStringLiteral("(function(){var e=document.getElementById('%1');return e?e.textContent:'';})()").arg(id))
        .toString();
}

bool PageDriver::exists(const QString& selector) const
{
    // The selector is placed inside double quotes as given, so it must not contain any.
    return js(QStringLiteral("document.querySelector(\"%1\") !== null").arg(selector)).toBool();
}

void PageDriver::click(const QString& id)
{
    js(QStringLiteral("document.getElementById('%1').click()").arg(id));
}

void PageDriver::enter(const QString& id, const QString& value, const QString& event)
{
    // The value goes in through quoted, so quotes and backslashes stay literal; the event bubbles
    // and is cancelable, so listeners on ancestors hear it too.
    js(QStringLiteral("(function(){var e=document.getElementById('%1');e.value=%2;"
                      "var v=document.createEvent('Event');v.initEvent('%3',true,true);e.dispatchEvent(v);})()")
            .arg(id, quoted(value), event));
}

QString PageDriver::quoted(const QString& value)
{
    // Serialises a one-element JSON array and strips its brackets, leaving a JSON string literal
    // that JavaScript reads back unchanged.
    return QString::fromUtf8(QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

bool PageDriver::waitForPage(const QString& path, const QString& token, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QUrl url = page()->url();
        // An empty token accepts any access token; readyState complete waits out a page still
        // loading.
        if (url.path() == path
            && (token.isEmpty() || QUrlQuery(url).queryItemValue(QStringLiteral("access_token")) == token)
            && js(QStringLiteral("document.readyState")).toString() == QLatin1String("complete"))
            return true;
        QTest::qWait(20);
    }
    qWarning() << "still on" << page()->url().path() << "instead of" << path;
    return false;
}

bool PageDriver::waitForMessage(const QString& id, const QString& kind, int timeoutMs)
{
    const QString classScript
        = QStringLiteral("(function(){var e=document.getElementById('%1');return e?e.className:'';})()").arg(id);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QString className = js(classScript).toString();
        // A box turning to error ends the wait at once with false, after its text is logged.
        if (className == QLatin1String("message ") + kind || className == QLatin1String("message error")) {
            if (className != QLatin1String("message ") + kind)
                qWarning().noquote() << id << "shows an error:" << text(id);
            return className == QLatin1String("message ") + kind;
        }
        QTest::qWait(25);
    }
    qWarning().noquote() << id << "still shows:" << text(id);
    return false;
}

bool PageDriver::pressWithDialog(const QString& buttonId, const QStringList& paths)
{
    m_dialogs.arm(paths);
    click(buttonId);
    QElapsedTimer timer;
    timer.start();
    // Gives the dialog up to 10 s; false if it never opened or was never answered.
    while (!m_dialogs.answered() && timer.elapsed() < 10000)
        QTest::qWait(20);
    return m_dialogs.answered();
}

void PageDriver::saveScreenshot(const QString& name, const QString& showId)
{
    const QString folder = qEnvironmentVariable("QUELTO_SCREENSHOT_DIR");
    // Without the variable no screenshot is taken.
    if (folder.isEmpty())
        return;
    if (!showId.isEmpty())
        js(QStringLiteral("document.getElementById('%1').scrollIntoView()").arg(showId));
    QDir().mkpath(folder);
    // Short pause so the scroll is painted before the grab.
    QTest::qWait(150);
    m_window->grab().save(folder + QLatin1Char('/') + name);
}
