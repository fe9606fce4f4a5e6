#pragma once

#include "Core.h"
#include "PasswordHash.h"
#include "StorageCipher.h"
#include "TestWorkspace.h"

#include <QDir>
#include <QWidget>

// One controller on a private workspace: its application store lives in the workspace,
// the working folder is the workspace (clean-ups of the working folder stay inside),
// and the workspace property points there. Cheap password hashes keep tests fast.
class CoreFixture
{
public:
    CoreFixture()
        : m_previousFolder(QDir::currentPath())
    {
        PasswordHash::setIterations(1000);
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
};
