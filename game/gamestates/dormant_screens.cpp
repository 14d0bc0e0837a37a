/*
 * Creates the dormant screens. Each screen points its global data record at the manager while it
 * lives and clears the pointer when it is destroyed. The title also takes entity slots from the
 * always-on state's entity manager and keeps that state's save manager. So the always-on state
 * must already be registered in the manager, or the title's construction stops with a debug
 * message.
 */
#include "game/gamestates/dormant_screens.h"

#include "foundation/debug/debug_stream.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"

namespace Gamestate
{

sTitleData gTitle;
sScreenData gAttract;
sScreenData gExplore;
sScreenData gGameWon;

namespace
{
cAlwaysOn& alwaysOnOf(cGamestateMngr& manager)
{
    // Called twice by the title's initialiser list, once for the entity manager and once for the
    // save manager.
    auto* alwaysOn = dynamic_cast<cAlwaysOn*>(manager.getAlwaysOn());
    if (alwaysOn == nullptr)
        cDebugStream::stopMsg(
            "Gamestate::cTitle: made before the always-on state that holds the entity lists");
    return *alwaysOn;
}
} // namespace

cDormantScreen::cDormantScreen(cGamestateMngr& manager, eGamestate type, int renderPasses, sScreenData* data)
    : cIdleGamestate(manager, type, eLayer_main, renderPasses), mData(data)
{
    mData->mManager = &manager;
}

cDormantScreen::~cDormantScreen()
{
    mData->mManager = nullptr;
}

cTitle::cTitle(cGamestateMngr& manager)
    : cIdleGamestate(manager, eGamestate_title, eLayer_main, 0x8), Entity::iEntityOwner(
                                                                       alwaysOnOf(manager).getEntityMngr(),
                                                                       kEntitySlots, "title"),
      mSaveMngr(&alwaysOnOf(manager).getSaveMngr())
{
    gTitle.mManager = &manager;
}

cTitle::~cTitle()
{
    gTitle.mManager = nullptr;
}

void cTitle::skipToLevel(int level)
{
    gTitle.mSkipToLevel = true;
    gTitle.mSkipLevel = level;
}

} // namespace Gamestate
