#include "game/gamestates/dormant_screens.h"

namespace Gamestate
{

sTitleData gTitle;
sScreenData gAttract;
sScreenData gExplore;
sScreenData gGameWon;

cDormantScreen::cDormantScreen(cGamestateMngr& manager, eGamestate type, int renderPasses, sScreenData* data)
    : cIdleGamestate(manager, type, eLayer_main, renderPasses), mData(data)
{
    mData->mManager = &manager;
}

cDormantScreen::~cDormantScreen()
{
    mData->mManager = nullptr;
}

cTitle::cTitle(cGamestateMngr& manager) : cIdleGamestate(manager, eGamestate_title, eLayer_main, 0x8)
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
