#include "services/refcount/ref_count.h"

#include <atomic>

namespace RefCount
{

namespace
{
std::atomic<bool> sCanUnload{true};
} // namespace

void debug_setCanUnload(bool canUnload)
{
    sCanUnload.store(canUnload);
}

bool testGetCanUnload()
{
    return sCanUnload.load();
}

} // namespace RefCount
