// The strap notice of the main layer. Registered with an empty body until its
// screen logic lands.
#pragma once

#include "game/gamestates/gamestate.h"

namespace Gamestate
{

class cStrapUsageScreen : public cIdleGamestate
{
public:
    static constexpr int kRenderPasses = 0x100;

    explicit cStrapUsageScreen(cGamestateMngr& manager)
        : cIdleGamestate(manager, eGamestate_strapusage, eLayer_main, kRenderPasses)
    {
    }
};

} // namespace Gamestate
