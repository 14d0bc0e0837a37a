// The Lua gamestate managers of the host, main and paused layers. Registered
// with empty bodies until the script host lands.
#pragma once

#include "game/gamestates/gamestate.h"

namespace Gamestate
{

class cLuaGamestateMngr : public cIdleGamestate
{
public:
    static constexpr int kRenderPasses = 0x210;

    // type: eGamestate_luaGamestate (main layer), eGamestate_hostGamestate
    // (host layer) or eGamestate_pausedGamestate (paused layer).
    cLuaGamestateMngr(cGamestateMngr& manager, eGamestate type);

    // Asks the current Lua gamestate to skip the running game.
    void requestSkipGame() { ++mSkipRequests; }
    int getSkipRequests() const { return mSkipRequests; }

private:
    int mSkipRequests = 0;
};

} // namespace Gamestate
