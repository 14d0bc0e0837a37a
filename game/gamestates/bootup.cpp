#include "game/gamestates/bootup.h"

#include "foundation/debug/debug_stream.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"

namespace Gamestate
{

void cBootup::loadSaveGame(cGamestateMngr& manager)
{
    auto* alwaysOn = dynamic_cast<cAlwaysOn*>(manager.getAlwaysOn());
    if (alwaysOn == nullptr)
        cDebugStream::stopMsg("Gamestate::cBootup: the save game loads before the always-on state exists");
    // Once for the always-on state's save manager.
    if (alwaysOn->getSaveMngr().getProfileSave(0) != nullptr)
        return;
    cAlwaysOn::async_loadSaveGame(alwaysOn);
    alwaysOn->getSaveMngr().useProfileSaveSlot(0, cFxString<char>("VEYLA"));
}

} // namespace Gamestate
