#pragma once

#include "Core.h"
#include "PasswordHash.h"
#include "Screen.h"
#include "SessionContext.h"
#include "SessionSecret.h"
#include "StorageCipher.h"
#include "StorageInterface.h"
#include "TaskTable.h"
#include "TestWorkspace.h"

#include <QDir>
#include <QPointer>

// A screen without a window: records what the controller asks of it and lets a test
// change the clipboard.
class TestScreen : public Screen {
public:
    void setAcceptDrops(bool accept) override { acceptDrops = accept; }
    bool acceptsDrops() const override { return acceptDrops; }
    QList<QUrl> clipboardUrls() const override { return clipboard; }
    void watchClipboard(QObject* receiver, std::function<void()> changed) override
    {
        m_receiver = receiver;
        m_changed = std::move(changed);
    }
    bool openUrl(const QUrl& url) override
    {
        openedUrls << url;
        return desktopOpens;
    }
    QString saveFileName(const QString& title, const QString& suggestedName, const QString& filter) override
    {
        saveDialogs << title + QLatin1Char('|') + suggestedName + QLatin1Char('|') + filter;
        return chosenSaveFile;
    }
    QString openFileName(const QString& title, const QString& filter) override
    {
        openDialogs << title + QLatin1Char('|') + filter;
        return chosenOpenFile;
    }

    void setClipboard(const QList<QUrl>& urls)
    {
        clipboard = urls;
        if (m_receiver && m_changed)
            m_changed();
    }

    bool acceptDrops = false;
    QList<QUrl> clipboard;
    QList<QUrl> openedUrls;
    QStringList saveDialogs;
    QString chosenSaveFile;
    QStringList openDialogs;
    QString chosenOpenFile;
    bool desktopOpens = true;

private:
    QPointer<QObject> m_receiver;
    std::function<void()> m_changed;
};

// One controller on a private workspace: its application store lives in the workspace,
// the working folder and HOME are the workspace (clean-ups of the working folder stay
// inside), and the workspace property points there. No window: a screen stand-in. Cheap password hashes and
// session secrets keep tests fast.
class CoreFixture {
public:
    CoreFixture()
        : m_previousFolder(QDir::currentPath())
        , m_previousHome(qgetenv("HOME"))
    {
        PasswordHash::setIterations(1000);
        SessionSecret::setIterations(1000);
        qputenv("HOME", ws.path().toLocal8Bit());
        QDir::setCurrent(ws.path());
        appStore = new StorageCipher;
        appStore->open(ws.path().toUtf8() + "::app", "app-pass");
        core = new Core(&host, &screen);
        core->setStorage(appStore);
        core->setUserWorkspace(ws.path());
    }
    ~CoreFixture()
    {
        delete core;
        QDir::setCurrent(m_previousFolder);
        qputenv("HOME", m_previousHome);
    }
    CoreFixture(const CoreFixture&) = delete;
    CoreFixture& operator=(const CoreFixture&) = delete;

    // A registered, logged-in user whose workspace is the test workspace.
    void logIn(const QString& user, const QString& password);

    // The text part of a stored value.
    static QString storedText(const QByteArray& stored)
    {
        return QString::fromLatin1(StorageInterface::valuePart(stored));
    }

    TestWorkspace ws;
    // The controller's parent, where the page host's web view would be.
    QObject host;
    TestScreen screen;
    StorageCipher* appStore = nullptr; // owned by core
    Core* core = nullptr;

private:
    QString m_previousFolder;
    QByteArray m_previousHome;
};
