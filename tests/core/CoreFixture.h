#pragma once

#include "Core.h"
#include "PasswordHash.h"
#include "StorageCipher.h"
#include "TestWorkspace.h"

#include <QDir>
#include <QWidget>

// One controller on a private workspace: its application store lives in the workspace,
// the working folder and HOME are the workspace (clean-ups of the working folder stay
// inside), and the workspace property points there. Cheap password hashes keep tests fast.
class CoreFixture
{
public:
    CoreFixture()
        : m_previousFolder(QDir::currentPath())
        , m_previousHome(qgetenv("HOME"))
    {
        PasswordHash::setIterations(1000);
        qputenv("HOME", ws.path().toLocal8Bit());
        QDir::setCurrent(ws.path());
        appStore = new StorageCipher;
        appStore->open(ws.path().toUtf8() + "::app", "app-pass");
        core = new Core(&window, &window);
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

    TestWorkspace ws;
    QWidget window;
    StorageCipher* appStore = nullptr; // owned by core
    Core* core = nullptr;

private:
    QString m_previousFolder;
    QByteArray m_previousHome;
};
