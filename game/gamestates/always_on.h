// The always-on state of layer 0: it runs for the whole game (cursor, disc
// check, reset and power buttons, audio). Its screen logic comes later; for
// now it is registered with an empty body, and the console's reset and power
// callbacks only set its flags.
#pragma once

#include "game/gamestates/gamestate.h"

namespace Gamestate
{

class cAlwaysOn : public cIdleGamestate
{
public:
    static constexpr int kRenderPasses = 0x320;

    explicit cAlwaysOn(cGamestateMngr& manager);

    // Interrupt time (or a signal handler): set a flag and nothing else.
    static void resetCallback();
    static void powerCallback();
    static bool isResetPressed();
    static bool isPowerPressed();
    // Acts on a pressed button: power turns the console off, reset restarts
    // it. The check of a save or load in progress comes with the save service.
    static void processResetAndPowerButtons(bool);
    static void setDiskIconShouldUpdate(bool update);
    static bool getDiskIconShouldUpdate();

    // Test support.
    static void testClearButtons();
};

} // namespace Gamestate
