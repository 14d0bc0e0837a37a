#include <atomic>

#include "services/input/input_manager.h"

namespace
{
// Levels are built on the worker and updated on the main thread.
std::atomic<int> sControllerType{0};
std::atomic<int> sSyncs{0};
} // namespace

void cInputManager::changeInputController(int knownType)
{
    sControllerType.store(knownType);
}

void cInputManager::syncLuaInputManager(Script::cScript&)
{
    sSyncs.fetch_add(1);
}

int cInputManager::testLastControllerType()
{
    return sControllerType.load();
}

int cInputManager::testSyncCount()
{
    return sSyncs.load();
}
