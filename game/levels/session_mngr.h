// The level owner of a Lua gamestate: it builds the gamestate's level on the
// always-on state's services and forwards the frame to it.
#pragma once

#include "game/gamestates/gamestate.h"

namespace Entity
{
class cEntityMngr;
}
namespace Gamestate
{
class cAlwaysOn;
}
namespace Level
{
class cNewLevel;
}
namespace Script
{
class cScript;
}

namespace Session
{

class cSaveMngr;
struct sProfileSave;

class cSessionMngr
{
public:
    // The script is the owning gamestate's and stays the gamestate's. The
    // gamestate manager must hold the always-on state.
    cSessionMngr(Gamestate::cGamestateMngr& manager, Script::cScript* script);
    ~cSessionMngr();
    cSessionMngr(const cSessionMngr&) = delete;
    cSessionMngr& operator=(const cSessionMngr&) = delete;

    void update(float simTime, float dt);
    void render(Gamestate::eRenderPass pass);
    void saveNow();

    Entity::cEntityMngr* getEntityMngr() const { return mEntityMngr; }
    Level::cNewLevel* getLevel() const { return mLevel; }
    sProfileSave* getProfileSave() const { return mProfile; }

private:
    Level::cNewLevel* mLevel = nullptr;
    Entity::cEntityMngr* mEntityMngr = nullptr;
    cSaveMngr* mSaveMngr = nullptr;
    sProfileSave* mProfile = nullptr;
};

} // namespace Session
