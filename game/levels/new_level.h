// A level: the entity lists a level script describes, updated and rendered in
// priority order every frame, in the script of the Lua gamestate that owns it.
#pragma once

#include "entities/effects/particle_manager.h"
#include "entities/entity.h"
#include "entities/level_context.h"
#include "foundation/text/string.h"
#include "game/gamestates/gamestate.h"
#include "platform/os/os.h"

namespace Effects
{
class cLightingMngr;
}
namespace Entity
{
class cRenderToTextureEntity;
struct sFactoryData;
} // namespace Entity

namespace Gamestate
{
class cAlwaysOn;
}
namespace Script
{
class cScript;
}
namespace Session
{
class cSessionMngr;
}

namespace Level
{

// The entities of one priority, in the order they were added.
struct sEntPriorityColl
{
    static constexpr int kCapacity = 3000;

    sEntPriorityColl();
    ~sEntPriorityColl();
    sEntPriorityColl(const sEntPriorityColl&) = delete;
    sEntPriorityColl& operator=(const sEntPriorityColl&) = delete;

    // A full bucket drops the entity rather than writing past its end.
    void addEnt(Entity::iEntity& entity);

    int mCapacity = kCapacity;
    int mCount = 0;
    Entity::iEntity** mEnts = nullptr;
};

struct sNewLevelGlobals
{
    static constexpr int kPriorities = 15;
    static constexpr int kMaxTimes = 5000;

    void reset();
    // Adds to the bucket of that priority; one outside 0 to 14 is dropped.
    void add(Entity::iEntity& entity, int priority);

    sEntPriorityColl mBuckets[kPriorities];
    // The render ticks of the current bucket's entities, in bucket order.
    OSTick mTimes[kMaxTimes] = {};
    OSTick mTimeSum = 0;
};

class cNewLevel : public Entity::iEntityOwner, public Entity::iLevelContext
{
public:
    static constexpr int kMaxLists = 64;
    static constexpr int kOwnCapacity = 10;
    static constexpr int kFourRemotes = 5;

    cNewLevel(Session::cSessionMngr& session, Gamestate::cAlwaysOn& alwaysOn, Script::cScript* script);
    ~cNewLevel() override;

    // Runs the level script and builds its lists and entities; once per level.
    void loadLevel(cFxString<char> path);
    void update(float simTime, float dt);
    void render(Gamestate::eRenderPass pass);
    void renderEntList(Gamestate::eRenderPass pass, Entity::iEntityOwner** lists, int count,
                       Entity::cRenderToTextureEntity* target);

    int getNumOfEntityLists() const override { return mListCount; }
    Entity::iEntityOwner* getEntityOwner(int i) const override;
    Entity::iEntityOwner* getEntityOwner(cFxString<char> name) const;
    Entity::iEntityOwner* getMainEntityListOwner() const override { return getEntityOwner(mLevelList); }
    Entity::iEntityOwner* getAudioEntityListOwner() const { return getEntityOwner(mAudioList); }
    int getNumOfR2tEntityLists() const override { return mR2tCount; }
    Entity::iEntityOwner* getR2tEntityOwner(int i) const override;
    const cFxString<char>& getRenderTargetName(int i) const { return mRenderTargets[i]; }
    const cFxString<char>& getR2tRenderTargetName(int i) const { return mR2tRenderTargets[i]; }
    const cFxString<char>& getLevelPath() const { return mLevelPath; }
    Script::cScript* getScript() const override { return mScript; }
    Session::cSessionMngr& getSessionMngr() const { return mSession; }
    Gamestate::cAlwaysOn& getAlwaysOnGamestate() const { return mAlwaysOn; }
    // No lighting manager exists in this game: always null.
    Effects::cLightingMngr* getLightingMngr() const { return mLightingMngr; }
    void SetLightingMngrEnt(Entity::cLightingInfo* entity) override { mLightingMngrEnt = entity; }
    Entity::cLightingInfo* getLightingMngrEnt() const override { return mLightingMngrEnt; }

    // Clears the one-frame debug flags; after every frame's gamestate updates.
    static void debug_postAllNewLevelUpdates();
    // The Lua page's "Cpp side/output render order": the render order of
    // every bucket, with each entity's ticks, on the debug stream.
    static bool mDebug_isToOutputRenderOrder;
    static bool mDebug_isToOutputLuaUpdateOrder;
    static bool mDebug_addedToDebugMenu;

private:
    void createCppEntities();
    void createListOfEntLists(const char* table, int& count, Entity::iEntityOwner** owners,
                              cFxString<char>* targets, bool isMainSet, Entity::sFactoryData& data);
    bool isListRendered(const Entity::iEntityOwner& list) const;
    void debug_outputRenderOrder(int priority) const;
    static void destroyLists(Entity::iEntityOwner** owners, int& count);

    Session::cSessionMngr& mSession;
    Gamestate::cAlwaysOn& mAlwaysOn;
    Effects::cLightingMngr* mLightingMngr = nullptr;
    Entity::cLightingInfo* mLightingMngrEnt = nullptr;
    Script::cScript* mScript;
    cFxString<char> mLevelPath;
    Entity::cSortableEntList mSortableEntList;
    Effects::cParticleMngr_fast mParticleMngrFast;
    int mListCount = 0;
    Entity::iEntityOwner* mLists[kMaxLists] = {};
    cFxString<char> mRenderTargets[kMaxLists];
    // The second ("r2t") set keeps its own target names: sharing the main
    // set's table would overwrite the names of the first main lists.
    int mR2tCount = 0;
    Entity::iEntityOwner* mR2tLists[kMaxLists] = {};
    cFxString<char> mR2tRenderTargets[kMaxLists];
    int mLevelList = -1;
    int mAudioList = -1;
    sNewLevelGlobals* mGlobals = nullptr;

    // The render-order request as it stood when the frame's updates ended:
    // the frame's renders come after the flag is cleared.
    static bool mDebug_renderOrderThisFrame;
};

} // namespace Level
