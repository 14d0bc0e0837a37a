/*
 * Owns a gamestate's level: it takes the save and entity managers from the always-on state, builds
 * the level on them, forwards each frame's update and render to it, and saves on request.
 */
#include "game/levels/session_mngr.h"

#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/levels/new_level.h"
#include "services/save/save_mngr.h"

namespace Session
{

cSessionMngr::cSessionMngr(Gamestate::cGamestateMngr& manager, Script::cScript* script)
{
    // Cast unchecked, so the manager must hold a cAlwaysOn.
    auto* alwaysOn = static_cast<Gamestate::cAlwaysOn*>(manager.getAlwaysOn());
    mSaveMngr = &alwaysOn->getSaveMngr();
    mProfile = mSaveMngr->getProfileSave();
    mEntityMngr = &alwaysOn->getEntityMngr();
    mLevel = new Level::cNewLevel(*this, *alwaysOn, script);
}

cSessionMngr::~cSessionMngr()
{
    // Only the level is owned here; the other pointers are the always-on state's.
    delete mLevel;
    mLevel = nullptr;
    mEntityMngr = nullptr;
    mSaveMngr = nullptr;
    mProfile = nullptr;
}

void cSessionMngr::update(float simTime, float dt)
{
    mLevel->update(simTime, dt);
}

void cSessionMngr::render(Gamestate::eRenderPass pass)
{
    mLevel->render(pass);
}

void cSessionMngr::saveNow()
{
    mSaveMngr->save();
}

} // namespace Session
