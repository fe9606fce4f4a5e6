// Local user accounts, the workspace folder and the session list of the workspace.
#include "Core.h"

#include "CoreLogging.h"
#include "LoginTask.h"
#include "StorageInterface.h"
#include "UserAccounts.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

// The page's own map is sent back through userRegistered with "success" added, so any extra keys
// the page sent come back with it.
void Core::userRegister(QVariantMap ctx)
{
    const auto store = storage();
    UserAccounts accounts(store.data());
    const UserAccounts::Registration outcome =
        accounts.registerUser(ctx.value(QStringLiteral("username")).toString(),
                              ctx.value(QStringLiteral("password")).toString(),
                              ctx.value(QStringLiteral("password2")).toString());
    // Only the Registered outcome counts as success; every other Registration value is reported as
    // plain false.
    ctx[QStringLiteral("success")] = outcome == UserAccounts::Registration::Registered;
    emit userRegistered(ctx);
}

void Core::userLogin(QVariantMap ctx)
{
    // The login runs on the global thread pool, so this returns before the credentials are
    // checked.
    QThreadPool::globalInstance()->start(new LoginTask(ctx.value(QStringLiteral("username")).toString(),
                                                       ctx.value(QStringLiteral("password")).toString(), this));
}

void Core::userLogout(QVariantMap ctx)
{
    Q_UNUSED(ctx)
    const auto store = storage();
    // Without a store the count stays 0, so the answer reports failure even though the session and
    // files below are still cleared.
    const int removed = store ? store->del(UserAccounts::activeKey()) : 0;
    if (const auto current = session())
        current->close();
    clearTasksAndQueues();
    // This also deletes data/sessions, which holds the key.txt read by checkingSessions and
    // readFileKey.
    removeFileQlt();
    emit userLoggedOut(QVariantMap{{QStringLiteral("success"), removed > 0}});
}

void Core::userPrepareWorkspace(QVariantMap ctx)
{
    QDir().mkpath(ctx.value(QStringLiteral("dir")).toString());
}

QString Core::checkingSessions()
{
    QFile file(userWorkspace() + QStringLiteral("/data/sessions/") + QStringLiteral("key.txt"));
    QByteArray line;
    if (file.open(QIODevice::ReadOnly))
        line = file.readLine();
    else
        qCDebug(lcCore) << "Session key false " << file.error();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Takes the fourth colon-separated field of the first line, so "a:b:c:d" gives "d"; fewer
    // fields, or a missing file, give an empty string.
    const QString result = QString::fromUtf8(line).split(QLatin1Char(':')).value(3);
    // The identifier belongs to the service's session; the log only says whether there is one.
    qCDebug(lcCore) << "Core::checkingSessions()" << (result.isEmpty() ? "none" : "found");
    return result;
}
