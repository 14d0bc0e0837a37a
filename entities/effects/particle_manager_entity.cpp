/*
 * A level's particle-manager entity: each update steers the shared manager for its level and then
 * advances it; each render closes the steering frame and draws, optionally through a named camera
 * of the level's "g_cameras". Its destruction makes the manager forget the level.
 */
#include "entities/effects/particle_manager_entity.h"

#include "entities/camera/camera.h"
#include "entities/effects/particle_manager.h"
#include "entities/factory.h"
#include "entities/level_context.h"
#include "foundation/debug/debug_stream.h"
#include "services/debug/debug_menu.h"

namespace Entity
{

iEntity* cParticleMngr_Lua::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                          sFactoryData* data)
{
    // Only the manager is required; the level may be null, and such an entity then steers nothing.
    if (data == nullptr || data->mParticleMngr == nullptr)
    {
        cDebugStream::outputString("Entity factory: \"%s\" needs a level's particle manager; not made\n",
                                   path.getCStr());
        return nullptr;
    }
    return create<cParticleMngr_Lua>(nullptr, owner, cFxString<char16_t>(path), script, *data->mParticleMngr,
                                     data->mLevel);
}

cParticleMngr_Lua::cParticleMngr_Lua(const iEntityOwner& owner, cFxString<char16_t> fullName,
                                     Script::cScript& script, Effects::cParticleMngr_quembra& manager,
                                     iLevelContext* level)
    : cLuaEntity(owner, Type, fullName, script), mParticleMngr(manager), mLevel(level), mCameraToUse(""),
      mNormalCamera("")
{
}

cParticleMngr_Lua::~cParticleMngr_Lua()
{
    mParticleMngr.forgetLevel(mLevel);
}

bool cParticleMngr_Lua::update(float time, float timeStep)
{
    // Steering comes before the Lua update, so a take-over clears the previous level's effects
    // before this level's script runs.
    mParticleMngr.steer(mLevel);
    cLuaEntity::update(time, timeStep);
    tryReadString("cameraToUse", mCameraToUse);
    tryReadString("normalCamera", mNormalCamera);
    // Reset to true each frame, so a table without "useZBuffer" draws with the depth test.
    bool useZBuffer = true;
    tryReadBool("useZBuffer", useZBuffer);
    mParticleMngr.setUseZBuffer(useZBuffer);
    mParticleMngr.update(timeStep);
    return true;
}

void cParticleMngr_Lua::render()
{
    // Called even when particle drawing is switched off in the debug menu, so the steering record
    // still rolls over each frame.
    mParticleMngr.endSteeringFrame();
    if (!*Debug::getIsParticleRenderEnabled())
        return;
    const bool switchCamera = mCameraToUse.length() > 0;
    if (switchCamera)
        applyCamera(mCameraToUse);
    mParticleMngr.render();
    if (switchCamera)
        applyCamera(mNormalCamera);
}

void cParticleMngr_Lua::applyCamera(const cFxString<char>& name) const
{
    if (mLevel == nullptr)
        return;
    // The first list of that name, as the level's own look-up by name.
    const iEntityOwner* cameras = nullptr;
    for (int i = 0; i < mLevel->getNumOfEntityLists() && cameras == nullptr; ++i)
    {
        const iEntityOwner* list = mLevel->getEntityOwner(i);
        if (list != nullptr && list->getName() == "g_cameras")
            cameras = list;
    }
    if (cameras == nullptr)
        return;
    // The dynamic_cast skips a non-camera entity that happens to carry the name.
    if (auto* camera = dynamic_cast<cCamera*>(cameras->contains(name.getCStr())))
        camera->getCompCamera().apply();
}

} // namespace Entity
