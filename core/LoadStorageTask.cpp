#include "LoadStorageTask.h"

#include "Core.h"
#include "CoreLogging.h"
#include "Settings.h"
#include "StorageInterface.h"

LoadStorageTask::LoadStorageTask(Core* core)
    : m_core(core)
{
    setAutoDelete(true);
}

const QByteArray& LoadStorageTask::storeName()
{
    static const QByteArray name = QByteArrayLiteral("quelto");
    return name;
}

void LoadStorageTask::run()
{
    qCDebug(lcCore) << "MASUKKK RUNNN";
    // Whether the store opened is not reported: a store that did not open refuses every
    // later operation, and the account slots answer with failures.
    if (const auto store = m_core->storage())
        store->open(storeName(), Settings::storePassphrase().toLatin1());
    qCDebug(lcCore) << "Page::delayLoadStorage()"
                    << "end";
}
