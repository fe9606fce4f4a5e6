/*
 * Runs the system proxy lookup on a pool thread and emits its result through the checked signal.
 */
#include "SystemProxyCheckTask.h"

#include "ProxySettings.h"

SystemProxyCheckTask::SystemProxyCheckTask(ProxySettings* proxy)
    : m_proxy(proxy)
{
    setAutoDelete(true);
}

void SystemProxyCheckTask::run()
{
    emit checked(m_proxy->applySystemProxy());
}
