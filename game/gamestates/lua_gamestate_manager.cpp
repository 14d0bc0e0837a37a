#include "game/gamestates/lua_gamestate_manager.h"

namespace Gamestate
{

namespace
{
eLayer layerOf(eGamestate type)
{
    return type == eGamestate_hostGamestate     ? eLayer_host
           : type == eGamestate_pausedGamestate ? eLayer_paused
                                                : eLayer_main;
}
} // namespace

cLuaGamestateMngr::cLuaGamestateMngr(cGamestateMngr& manager, eGamestate type)
    : cIdleGamestate(manager, type, layerOf(type), kRenderPasses)
{
}

} // namespace Gamestate
