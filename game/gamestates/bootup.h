// The boot state of the main layer. Registered with an empty body until its
// screen logic lands; its loading step's save-game stage runs from the
// application's start-up.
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

    // The save-game stage of the loading step: loads the profile on the
    // calling (main) thread, then selects slot 0 named "VEYLA". Runs once for
    // the always-on state's save manager, which the manager must hold.
    static void loadSaveGame(cGamestateMngr& manager);
};

} // namespace Gamestate
