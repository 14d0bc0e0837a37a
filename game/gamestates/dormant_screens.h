// The title, attract, explore and game-won screens. They are created and
// registered, but no gamestate ever requests them, so they never begin,
// update or render: their screen logic is not part of the game.
#pragma once

#include "game/gamestates/gamestate.h"

namespace Gamestate
{

struct sTitleData
{
    cGamestateMngr* mManager = nullptr;
    bool mSkipToLevel = false;
    int mSkipLevel = 0;
};

struct sScreenData
{
    cGamestateMngr* mManager = nullptr;
};

extern sTitleData gTitle;
extern sScreenData gAttract;
extern sScreenData gExplore;
extern sScreenData gGameWon;

class cDormantScreen : public cIdleGamestate
{
public:
    cDormantScreen(cGamestateMngr& manager, eGamestate type, int renderPasses, sScreenData* data);
    ~cDormantScreen() override;
    // The screen is never in the normal phase of its own logic.
    bool isNormal() const override { return false; }

private:
    sScreenData* mData;
};

class cTitle : public cIdleGamestate
{
public:
    explicit cTitle(cGamestateMngr& manager);
    ~cTitle() override;
    bool isNormal() const override { return false; }
    static void skipToLevel(int level);
};

class cAttract : public cDormantScreen
{
public:
    explicit cAttract(cGamestateMngr& manager) : cDormantScreen(manager, eGamestate_attract, 0x8, &gAttract)
    {
    }
};

class cExplore : public cDormantScreen
{
public:
    explicit cExplore(cGamestateMngr& manager) : cDormantScreen(manager, eGamestate_explore, 0xD8, &gExplore)
    {
    }
};

class cGameWon : public cDormantScreen
{
public:
    explicit cGameWon(cGamestateMngr& manager) : cDormantScreen(manager, eGamestate_gameWon, 0x8, &gGameWon)
    {
    }
};

} // namespace Gamestate
