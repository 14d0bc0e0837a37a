#include "entities/factory.h"

#include <mutex>

namespace Entity
{

namespace
{
// Levels load on the worker while tests read the record on the main thread.
std::mutex gCallsLock;
cFxString<char>* gCalls = nullptr;
} // namespace

void luaFactory_createAllEntitiesInTable(const iEntityOwner&, Script::cScript&, cFxString<char> table,
                                         sFactoryData*)
{
    std::lock_guard<std::mutex> lock(gCallsLock);
    if (gCalls == nullptr)
        gCalls = new cFxString<char>();
    *gCalls = gCalls->length() == 0 ? cFxString<char>(table) : *gCalls + "," + table;
}

cFxString<char> testFactoryCalls()
{
    std::lock_guard<std::mutex> lock(gCallsLock);
    return gCalls != nullptr ? *gCalls : cFxString<char>();
}

void testResetFactoryCalls()
{
    std::lock_guard<std::mutex> lock(gCallsLock);
    delete gCalls;
    gCalls = nullptr;
}

} // namespace Entity
