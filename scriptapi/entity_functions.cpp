// Entities, assets, saving and display queries of the module `Lua`.
#include <cstring>

#include "entities/entity.h"
#include "entities/factory.h"
#include "entities/frames/lua_frame.h"
#include "entities/level_context.h"
#include "entities/models/basic_model.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/maths/matrix4x4.h"
#include "game/heap_table.h"
#include "platform/vi/vi.h"
#include "render/textures/texture.h"
#include "scene/geometry/geometry.h"
#include "scriptapi/level_lookup.h"
#include "scriptapi/lua_context.h"
#include "scriptapi/lua_functions.h"
#include "services/graphics/graphics_2d.h"
#include "services/refcount/ref_count.h"
#include "services/refcount/tex_replacer.h"

namespace Lua
{

namespace
{

// The kinds that answer bone queries: their exact class tags.
bool answersBones(const Entity::iEntity& entity)
{
    return entity.getType() == Entity::cLuaFrame::Type || entity.getType() == Entity::cLuaBasicModel::Type;
}

} // namespace

void createNewEntity(lua_State* L, const char* path)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    Entity::sFactoryData data;
    Entity::iEntityOwner* owner = record->mEntityOwner;
    if (record->mLevel != nullptr)
    {
        // With a level, the part of path before the first slash names the list, so "enemies/bat01"
        // uses "enemies". A path with no slash is taken whole.
        const char* slash = std::strchr(path, '/');
        const cFxString<char> list = slash != nullptr ? cFxString<char>(path, int(slash - path)) : cFxString<char>(path);
        owner = findList(*record, list, "createNewEntity");
        // The factory data is filled only when the game provides the hook.
        if (const auto fill = getGameHooks().mFillFactoryData)
            fill(*record->mLevel, data);
    }
    else
    {
        // Without a level the record's own owner is used, and only the particle manager is given
        // to the factory.
        data.mParticleMngr = record->mParticleMngr;
    }
    // A missing list or script creates nothing.
    if (owner == nullptr || record->mScript == nullptr)
        return;
    Entity::iEntity* entity = Entity::luaFactory_createSingleEntity(*owner, *record->mScript, path, &data);
    // Assets load at once, and only when the entity has an asset heap.
    if (entity != nullptr && entity->getAssetHeap() != nullptr)
        entity->loadAssets(*entity->getAssetHeap());
}

void destroyEnt(void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* entity = static_cast<Entity::iEntity*>(pointer);
    // Assets are unloaded before destroy because the entity is not used after destroy.
    entity->unloadAssets();
    entity->destroy();
}

bool hasNamedBone(lua_State* L, const char* list, const char* entity, const char* bone)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    Entity::iEntityOwner* owner = findList(*record, list, "hasNamedBone");
    if (owner == nullptr)
        return false;
    Entity::iEntity* found = findNamed(*owner, entity);
    // Only a missing entity is logged; a kind without bones returns false silently.
    if (found == nullptr)
    {
        cDebugStream::outputString("Lua.hasNamedBone: no entity \"%s\" in the list \"%s\"\n", entity, list);
        return false;
    }
    return answersBones(*found) && static_cast<Entity::cLuaFrame*>(found)->hasNamedBone(bone);
}

void getBonePosition(lua_State* L, const char* list, const char* entity, const char* bone, float* x, float* y,
                     float* z)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    Entity::iEntityOwner* owner = findList(*record, list, "getBonePosition");
    if (owner == nullptr)
        return;
    const cFxString<char> name(entity);
    Entity::cIterator it(*owner);
    while (it.next())
    {
        // Unlike findNamed, this skips same-named entities that cannot answer bone queries and
        // keeps searching.
        if (!answersBones(**it) || (*it)->getName() != name)
            continue;
        cFxMatrix4x4 matrix;
        // Elements 12 to 14 of the bone's matrix are written out. When nothing matches, the
        // outputs are left untouched.
        static_cast<Entity::cLuaFrame*>(*it)->getFramefromBone(bone, matrix);
        *x = matrix.m[12];
        *y = matrix.m[13];
        *z = matrix.m[14];
        return;
    }
}

void replaceTextureOnModel(void* pointer, const char* oldName, const char* newName, bool clamp)
{
    // pointer must be an entity, and anything other than a basic model is logged and ignored.
    auto* model = dynamic_cast<Entity::cLuaBasicModel*>(static_cast<Entity::iEntity*>(pointer));
    if (model == nullptr)
    {
        cDebugStream::outputString("Lua.replaceTextureOnModel: the entity is not a basic model\n");
        return;
    }
    cHcTexture* texture = cHcTexture::find(newName);
    // Clamping changes the wrap mode of every material of the geometry, even when the new texture
    // is not found.
    if (clamp)
    {
        if (cHcGeometry* geometry = model->getGeom())
        {
            Effects::cMaterialModifierWrapMode modifier;
            for (uint32_t i = 0; i < geometry->mMaterialCount; ++i)
            {
                if (cHcBaseMaterial* material = geometry->getMaterial(int(i)))
                    modifier.modify(*material);
            }
        }
    }
    if (texture == nullptr)
        return;
    // The old texture is replaced only when the new one exists.
    Graphics::cTexReplacer replacer(model->getModel(), oldName);
    replacer.replaceWith(*texture);
}

void loadTextureGroup(const char* name)
{
    // Nothing loads until the texture heap exists.
    if (Mem::textures == nullptr)
        return;
    // The name is passed through a wide string to build the narrow key.
    const cFxString<char> key{cFxString<char16_t>(name)};
    RefCount::getTexGroups()->newItem(key, *Mem::textures);
}

void getTextureSize(const char* name, float* width, float* height)
{
    const cHcTexture* texture = cHcTexture::find(name);
    // The outputs are left untouched for an unknown texture.
    if (texture == nullptr)
        return;
    *width = float(texture->getWidth());
    *height = float(texture->getHeight());
}

void saveGame(lua_State* L)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    // Saving needs both the session manager and the game hook.
    if (record->mSessionMngr != nullptr && getGameHooks().mSaveNow != nullptr)
        getGameHooks().mSaveNow(*record->mSessionMngr);
}

bool useCompiledLua(lua_State* L)
{
    sLuaGlobalFunction* record = getLuaGlobalFunction(L);
    const auto get = getGameHooks().mGetUseCompiledLua;
    // The result is false unless the always-on object and the hook are both present and the hook
    // returns true.
    return record->mAlwaysOn != nullptr && get != nullptr && get(*record->mAlwaysOn);
}

int getScreenWidth()
{
    // The viewport size is truncated toward zero.
    return int(Graphics::getViewportSize().x);
}

int getScreenHeight()
{
    return int(Graphics::getViewportSize().y);
}

float getViewportWidth()
{
    return Graphics::getViewportSize().x;
}

bool isInWidescreen()
{
    // The aspect must be strictly above 1.2.
    return Graphics::getTargetAspect() > 1.2f;
}

bool isInPal()
{
    const uint32_t format = VIGetTvFormat();
    // Both the PAL and EURGB60 TV formats count as PAL.
    return format == VI_PAL || format == VI_EURGB60;
}

} // namespace Lua
