/*
 * Names each gamestate type and gives the base gamestate its registration and its activity test.
 * Construction hands the new state to the manager at once, and isActive asks the manager whether
 * the state is the current one of its layer.
 */
#include "game/gamestates/gamestate.h"

#include "game/gamestates/gamestate_manager.h"

namespace Gamestate
{

const char* getTypeAsString(int type)
{
    static const char* const kNames[eGamestate_count] = {
        "eGamestate_alwaysOn",        "eGamestate_epilepsyConfig", "eGamestate_strapusage",
        "eGamestate_bootup",          "eGamestate_title",          "eGamestate_attract",
        "eGamestate_gameWon",         "eGamestate_cutscene",       "eGamestate_explore",
        "eGamestate_combat",          "eGamestate_luaGamestate",   "eGamestate_hostGamestate",
        "eGamestate_pausedGamestate", "eGamestate_wiiLotCheck",
    };
    // Values from 14 up, such as eGamestate_none at 18, fall outside the table and give INVALID.
    return type >= 0 && type < eGamestate_count ? kNames[type] : "INVALID";
}

iGamestate::iGamestate(cGamestateMngr& manager, eGamestate type, eLayer layer, int renderPassMask)
    : mManager(manager), mType(type), mLayer(layer), mRenderPassMask(renderPassMask)
{
    // addState ignores types outside 0 to 13, so a state of such a type is never stored.
    manager.addState(this);
}

iGamestate::~iGamestate() = default;

bool iGamestate::isActive() const
{
    return mManager.isActive(mType);
}

} // namespace Gamestate
