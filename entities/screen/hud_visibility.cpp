/*
 * Keeps the installed query in an atomic pointer, so it can be set and read from different
 * threads; without a query, the HUD is never hidden.
 */
#include "entities/screen/hud_visibility.h"

#include <atomic>

namespace Entity
{

namespace
{
std::atomic<tHudHiddenQuery> gHudHiddenQuery{nullptr};
}

void setHudHiddenQuery(tHudHiddenQuery query)
{
    gHudHiddenQuery.store(query);
}

bool isHudHidden()
{
    const tHudHiddenQuery query = gHudHiddenQuery.load();
    return query != nullptr && query();
}

} // namespace Entity
