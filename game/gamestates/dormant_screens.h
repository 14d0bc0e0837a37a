// The title, attract, explore and game-won screens. They are created and
// registered, but no gamestate ever requests them, so they never begin,
// update or render: their screen logic is not part of the game.
#pragma once

#include "entities/entity.h"
#include "game/gamestates/gamestate.h"

namespace Session
{
class cSaveMngr;
}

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

// Also the entity owner "title", 64 slots over the always-on state's entity
// manager, taken for the whole run: the manager must hold the always-on
// state when the title is made.
class cTitle : public cIdleGamestate, public Entity::iEntityOwner
{
public:
    static constexpr int kEntitySlots = 64;

    explicit cTitle(cGamestateMngr& manager);
    ~cTitle() override;
    bool isNormal() const override { return false; }
    static void skipToLevel(int level);
    Session::cSaveMngr* getSaveMngr() const { return mSaveMngr; }

private:
    Session::cSaveMngr* mSaveMngr;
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
