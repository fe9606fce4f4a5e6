#include "AppWindow.h"

#include "LogRedaction.h"
#include "Page.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <QStatusBar>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcWindow, "quelto.window")

AppWindow::AppWindow(QWidget* parent)
    : QMainWindow(parent)
{
    m_page = new Page(this);
    m_page->run();
    setCentralWidget(m_page);
    connect(m_page, &QWebView::loadStarted, this, &AppWindow::onLoadStarted);
    connect(m_page, &QWebView::loadProgress, this, &AppWindow::onLoadProgress);
    connect(m_page, &QWebView::loadFinished, this, &AppWindow::onLoadFinished);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppWindow::onAboutToQuit);
}

void AppWindow::onLoadStarted()
{
    statusBar()->hide();
    m_loaded = false;
}

void AppWindow::onLoadProgress(int progress)
{
    if (!m_loaded) {
        statusBar()->showMessage(QStringLiteral("Harap tunggu. Memuat laman (%1%)").arg(progress));
        statusBar()->show();
        m_page->hide();
    }
    qCDebug(lcWindow) << "AppWindow::onLoadProgress " << progress;
}

void AppWindow::onLoadFinished(bool ok)
{
    // Says which page is on screen, for the person reading the log and for the checks of an
    // installed program that wait for the start page.
    qCInfo(lcWindow) << "AppWindow::onLoadFinished" << ok << LogRedaction::url(m_page->url());
    m_loaded = true;
    if (ok) {
        statusBar()->hide();
    } else {
        statusBar()->showMessage(QStringLiteral("Terjadi kesalahan"));
        statusBar()->show();
    }
    m_page->show();
}

void AppWindow::onAboutToQuit()
{
    // Store writes and file work still running are completed, never cut off.
    QThreadPool::globalInstance()->waitForDone();
}

void AppWindow::resizeEvent(QResizeEvent* event)
{
    m_page->mainWindowIsResized(event->size());
    QMainWindow::resizeEvent(event);
}
