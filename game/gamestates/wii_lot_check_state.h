// The home-button menu overlay. Registered with an empty body until the menu
// lands; until then its data is never loaded, so the menu is always refused.
#pragma once

#include "game/gamestates/gamestate.h"

namespace Gamestate
{

class cWiiLotCheckState : public cIdleGamestate
{
public:
    static constexpr int kRenderPasses = 0x100;

    explicit cWiiLotCheckState(cGamestateMngr& manager)
        : cIdleGamestate(manager, eGamestate_wiiLotCheck, eLayer_main, kRenderPasses)
    {
    }

    bool isLoaded() const { return mLoaded; }

protected:
    bool mLoaded = false;
};

} // namespace Gamestate
