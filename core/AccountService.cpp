/*
 * Carries out the controller's account requests against the session context's application store.
 * Registration answers at once through userRegistered, login runs as a LoginTask on the global
 * pool, and logout clears the active-user entry, the user secret and the open session.
 */
#include "AccountService.h"

#include "LoginTask.h"
#include "SessionContext.h"
#include "StorageInterface.h"
#include "UserAccounts.h"

#include <QThreadPool>

#include "CoreAnswers.h"

using namespace CoreAnswers;

AccountService::AccountService(SessionContext* context, ProxySettings* proxy, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_proxy(proxy)
{
}

void AccountService::registerUser(const QVariantMap& ctx)
{
    const auto store = m_context->storage();
    UserAccounts accounts(store.data());
    const UserAccounts::Registration outcome
        = accounts.registerUser(text(ctx, "username"), text(ctx, "password"), text(ctx, "password2"));
    // The answer is the request map with the success entry set, so the page gets its own fields
    // back.
    QVariantMap answer = ctx;
    answer[kSuccess] = outcome == UserAccounts::Registration::Registered;
    emit userRegistered(answer);
}

void AccountService::logIn(const QVariantMap& ctx)
{
    QThreadPool::globalInstance()->start(new LoginTask(text(ctx, "username"), text(ctx, "password"), this));
}

bool AccountService::logOut()
{
    const auto store = m_context->storage();
    // Without a store nothing is removed and the result is false, but the secret is still
    // forgotten and the session closed.
    const int removed = store ? store->del(UserAccounts::activeKey()) : 0;
    m_context->forgetUserSecret();
    if (const auto current = m_context->session())
        current->close();
    return removed > 0;
}
