#include "SystemProxyCheckTask.h"

#include "Core.h"

SystemProxyCheckTask::SystemProxyCheckTask(Core* core)
    : m_core(core)
{
    setAutoDelete(true);
}

void SystemProxyCheckTask::run()
{
    emit checked(m_core->applySystemProxy());
}
