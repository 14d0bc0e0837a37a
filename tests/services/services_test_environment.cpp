// The services' test program does not link the game's heap configuration:
// the Lua states of the configuration scripts get one pass-through heap.

#include <gtest/gtest.h>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "game/heap_table.h"

namespace
{

class cServicesTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        mLua.init("TestLua", 1 << 28);
        if (Mem::luaSmallAllocs == nullptr)
            Mem::luaSmallAllocs = Mem::luaLargeAllocs = &mLua;
    }

private:
    cFxMemoryHeapPassThru mLua;
};

const ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new cServicesTestEnvironment);

} // namespace
