/*
 * Binds a native entity to a script table. The constructor finds the table at the entity's full
 * name, keeps it alive with a registry reference and reads its common keys; the destructor
 * releases that reference. Every access to the table uses the same bracket: pushLuaSelf puts the
 * table on the Lua stack, the mScript stack reads or writes act on the top, and popLuaSelf removes
 * it, so each call ends at the stack height it started with. Each frame, update first settles the
 * one-frame write-now request and then re-reads a few keys only when the script's frequency asks
 * for it.
 */
#include "entities/lua/lua_entity.h"

#include <mutex>

extern "C"
{
#include "lauxlib.h"
#include "lua.h"
}

#include "entities/lua/entity_keys.h"
#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "services/debug/debug_menu.h"

namespace Entity
{

namespace
{
// The switches of the "Profile test" page; nothing acts on them.
bool gTurnOffLuaReadWrite = false;
bool gOutputReadWriteStatus = false;

void addProfileTestPage()
{
    // Levels are built on the worker: the first entity may come from there.
    static std::once_flag once;
    // call_once adds the page exactly once even when the first entities are created on two threads
    // at the same time; a plain static flag check could add it twice.
    std::call_once(once,
                   []
                   {
                       const int page = Debug::menuAddPage(cFxString<char16_t>(u"Profile test"), true);
                       Debug::menuAddModifier(page, cFxString<char16_t>(u"turn off lua readwrite"),
                                              gTurnOffLuaReadWrite, true);
                       Debug::menuAddModifier(page, cFxString<char16_t>(u"output read/write status"),
                                              gOutputReadWriteStatus, true);
                   });
}
} // namespace

iEntity* cLuaEntity::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path)
{
    addProfileTestPage();
    // The Lua path is widened into the full name that the constructor looks the table up by.
    return create<cLuaEntity>(nullptr, owner, Type, cFxString<char16_t>(path), script);
}

cLuaEntity::cLuaEntity(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                       Script::cScript& script)
    : iEntity(owner, type, fullName, nullptr), mScript(script)
{
    lua_State* L = mScript.getLuaState();
    // The height is saved so that both the failure path and the success path can drop whatever
    // jumpToTable pushed on the way.
    const int top = lua_gettop(L);
    int depth = 0;
    if (!mScript.jumpToTable(getFullName(), cFxString<char>(), false, depth) || !lua_istable(L, -1))
    {
        lua_settop(L, top);
        cDebugStream::stopMsg("Entity::cLuaEntity: no table at \"%s\"", getFullName().getCStr());
    }
    // The table's identity is taken before luaL_ref pops it, because pushLuaSelf later finds the
    // table again through this pointer.
    mTable = lua_topointer(L, -1);
    // luaL_ref pops the table and anchors it in the registry, so the garbage collector keeps it
    // while the entity lives; the destructor releases it.
    mTableReference = luaL_ref(L, LUA_REGISTRYINDEX);
    // luaL_ref already removed the table, so this drops only what jumpToTable left beneath it.
    lua_settop(L, top);
    pushLuaSelf();
    // Keys missing from the table leave the members at their initial values, such as frequency 0
    // for both directions.
    readCommonKeys();
    popLuaSelf();
}

cLuaEntity::~cLuaEntity()
{
    luaL_unref(mScript.getLuaState(), LUA_REGISTRYINDEX, mTableReference);
}

void cLuaEntity::readCommonKeys()
{
    mScript.tryStackReadInt("updatePriority", mUpdatePriority);
    mScript.tryStackReadInt("renderPriority", mRenderPriority);
    mScript.tryStackReadInt("writeToCppFrequency", mWriteToCppFrequency);
    mScript.tryStackReadInt("readFromCppFrequency", mReadFromCppFrequency);
    mScript.tryStackReadBool("doCppRender", mIsToBeRendered);
    mScript.tryStackReadBool("isHiddenInCutscene", mIsHiddenInCutscene);
    mScript.tryStackReadBool("renderReflections", mRenderReflections);
}

void cLuaEntity::takeWriteNowRequest()
{
    pushLuaSelf();
    takeWriteNowRequestFromStack();
    popLuaSelf();
}

void cLuaEntity::takeWriteNowRequestFromStack()
{
    // Cleared first so that a request lasts exactly one frame.
    mWriteNow = false;
    bool now = false;
    // Example: with frequency 3, the script sets writeToCppNow to true. This frame mWriteNow
    // becomes true and the key is written back as false, so next frame the read yields false and
    // mWriteNow stays false. Any other frequency never takes a request.
    if (mWriteToCppFrequency == 3 && mScript.tryStackReadBool(Keys::kWriteToCppNow, now) && now)
    {
        mWriteNow = true;
        mScript.stackWriteBool(Keys::kWriteToCppNow, false);
    }
}

bool cLuaEntity::update(float, float)
{
    pushLuaSelf();
    takeWriteNowRequestFromStack();
    // True every frame with frequency 1, or in the one frame after a taken request. Only these
    // three keys are refreshed here; the other common keys are read at construction only.
    if (shouldReadFromLua())
    {
        mScript.tryStackReadBool(Keys::kDoCppRender, mIsToBeRendered);
        mScript.tryStackReadInt(Keys::kUpdatePriority, mUpdatePriority);
        mScript.tryStackReadInt(Keys::kRenderPriority, mRenderPriority);
    }
    popLuaSelf();
    return true;
}

void cLuaEntity::pushLuaSelf() const
{
    // The reference keeps the table where it is until the entity ends.
    mScript.pushReferencedTable(mTable);
}

void cLuaEntity::popLuaSelf() const
{
    // Pops exactly one value, so it must follow a pushLuaSelf with everything pushed in between
    // already removed.
    lua_pop(mScript.getLuaState(), 1);
}

bool cLuaEntity::tryReadString(const char* key, cFxString<char>& out) const
{
    pushLuaSelf();
    const bool ok = mScript.tryStackReadString(key, out);
    popLuaSelf();
    return ok;
}

bool cLuaEntity::tryReadFloat(const char* key, float& out) const
{
    pushLuaSelf();
    const bool ok = mScript.tryStackReadFloat(key, out);
    popLuaSelf();
    return ok;
}

bool cLuaEntity::tryReadBool(const char* key, bool& out) const
{
    pushLuaSelf();
    const bool ok = mScript.tryStackReadBool(key, out);
    popLuaSelf();
    return ok;
}

cFxString<char> cLuaEntity::readString(const char* key) const
{
    // Stays empty when the key is absent or holds neither a string nor a number.
    cFxString<char> out;
    tryReadString(key, out);
    return out;
}

void cLuaEntity::writeString(const char* key, cFxString<char> value)
{
    pushLuaSelf();
    mScript.stackWriteString(key, value);
    popLuaSelf();
}

void cLuaEntity::writeFloat(const char* key, float value)
{
    pushLuaSelf();
    mScript.stackWriteFloat(key, value);
    popLuaSelf();
}

bool cLuaEntity::tryReadString(const Script::cKey& key, cFxString<char>& out) const
{
    pushLuaSelf();
    const bool ok = mScript.tryStackReadString(key, out);
    popLuaSelf();
    return ok;
}

bool cLuaEntity::tryReadFloat(const Script::cKey& key, float& out) const
{
    pushLuaSelf();
    const bool ok = mScript.tryStackReadFloat(key, out);
    popLuaSelf();
    return ok;
}

bool cLuaEntity::tryReadBool(const Script::cKey& key, bool& out) const
{
    pushLuaSelf();
    const bool ok = mScript.tryStackReadBool(key, out);
    popLuaSelf();
    return ok;
}

void cLuaEntity::writeString(const Script::cKey& key, cFxString<char> value)
{
    pushLuaSelf();
    mScript.stackWriteString(key, value);
    popLuaSelf();
}

void cLuaEntity::writeFloat(const Script::cKey& key, float value)
{
    pushLuaSelf();
    mScript.stackWriteFloat(key, value);
    popLuaSelf();
}

bool cLuaEntity::readDoCppRender() const
{
    // When not reading this frame, the table is not consulted at all and the answer is true.
    if (!shouldReadFromLua())
        return true;
    // The true default also covers a missing key.
    bool render = true;
    tryReadBool(Keys::kDoCppRender, render);
    return render;
}

void cLuaEntity::writeDoCppRender(bool render)
{
    // Only readFromCppFrequency 1 writes back; otherwise the table is left untouched.
    if (!shouldWriteToLua())
        return;
    pushLuaSelf();
    mScript.stackWriteBool(Keys::kDoCppRender, render);
    popLuaSelf();
}

void debug_markLastEntity() {}

} // namespace Entity
