/*
 * Registers a user through the controller, logs in with the same password, waits for the log-in
 * answer and checks it, then points the controller at the test workspace again.
 */
#include "CoreFixture.h"

#include "SignalWait.h"

#include <QSignalSpy>
#include <QTest>

void CoreFixture::logIn(const QString& user, const QString& password)
{
    QSignalSpy registered(core, &Core::userRegistered);
    core->userRegister({ { "username", user }, { "password", password }, { "password2", password } });
    QSignalSpy loggedIn(core, &Core::userLoggedIn);
    core->userLogin({ { "username", user }, { "password", password } });
    QVERIFY(waitForSignals(loggedIn));
    QVERIFY(loggedIn.first().first().toMap().value("success").toBool());
    core->setUserWorkspace(ws.path());
}
