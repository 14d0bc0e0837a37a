// The boot state of the main layer. Registered with an empty body until its
// screen logic lands.
#pragma once

#include "game/gamestates/gamestate.h"

namespace Gamestate
{

class cBootup : public cIdleGamestate
{
public:
    static constexpr int kRenderPasses = 0x8;

    explicit cBootup(cGamestateMngr& manager)
        : cIdleGamestate(manager, eGamestate_bootup, eLayer_main, kRenderPasses)
    {
    }
};

} // namespace Gamestate
