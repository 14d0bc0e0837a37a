/*
 * Lets Lua states exchange values through a fixed array of named mailbox records shared by every
 * state and guarded by one recursive mutex. A sender persists a Lua value to a byte stream and
 * queues a heap copy in the named record. The owning state later drains the queue in deliver,
 * which rebuilds each value with unpersist_l and passes it to the registered callback. Scripts
 * hold a table whose "handle" userdata pairs a record with the generation it was created under, so
 * a stale handle never reaches a record that has been reused. Lua errors are raised only after the
 * mutex has been released.
 */
#include "game/script/post_office.h"

#include <cstring>

extern "C"
{
#include "lauxlib.h"
#include "lstate.h"
#include "lua.h"
}

#include "game/script/persistence.h"

namespace Script
{

// One mutex for all records and queues; nested locks on the same thread occur
// (destroyMailbox(name), callTrysend, callbacks during deliver).
cFxMutex cPostOffice::sMailbox::mMsgQueueMutex;

namespace
{
const char* const kPostOfficeMeta = "zorv::Script::cPostOffice";
const char* const kMailboxMeta = "zorv::Script::cPostOffice::sMailBox";
// The handle metatable carries only __gc, which frees the record when the mailbox table is
// collected.
const char* const kHandleMeta = "zorv::Script::cPostOffice::sMailBox*";

// What a mailbox table's "handle" userdata holds.
struct sHandle
{
    cPostOffice::sMailbox* mRecord;
    std::uint32_t mGeneration;
};

lua_State* mainThreadOf(lua_State* state)
{
    // Coroutines of one state share its main thread, so any of them matches mOwner.
    return G(state)->mainthread;
}

// The userdata at `index` when its metatable is `meta`, else null.
void* testUserdata(lua_State* L, int index, const char* meta)
{
    void* data = lua_touserdata(L, index);
    // lua_getmetatable pushes nothing when there is no metatable; otherwise both metatables are on
    // the stack and both are popped.
    if (data == nullptr || !lua_getmetatable(L, index))
        return nullptr;
    luaL_getmetatable(L, meta);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same ? data : nullptr;
}

cPostOffice::sMailbox* recordOf(const sHandle* handle)
{
    // Null for a missing handle, a freed record, or a record freed and retaken since the handle
    // was made (generation moved on); the caller holds the mutex.
    if (handle == nullptr || handle->mRecord == nullptr || handle->mRecord->mOwner == nullptr ||
        handle->mRecord->mGeneration != handle->mGeneration)
        return nullptr;
    return handle->mRecord;
}

void freeMessages(cPostOffice::sMailbox& mailbox)
{
    // Slots already taken by deliver hold null, and delete[] of null does nothing.
    for (int i = 0; i < mailbox.mMsgCount; ++i)
    {
        delete[] mailbox.mMessages[i].mData;
        mailbox.mMessages[i] = {nullptr, 0};
    }
    mailbox.mMsgCount = 0;
}
} // namespace

// Only queued streams are freed here; registry references are left to their states.
cPostOffice::~cPostOffice()
{
    for (sMailbox& mailbox : mMailboxes)
        freeMessages(mailbox);
}

cPostOffice::sMailbox* cPostOffice::findMailbox(const char* name)
{
    for (sMailbox& mailbox : mMailboxes)
    {
        // Free records are skipped even though their name may linger; the first live match wins.
        if (mailbox.mOwner != nullptr && std::strcmp(mailbox.mName.getCStr(), name) == 0)
            return &mailbox;
    }
    return nullptr;
}

cPostOffice::sMailbox* cPostOffice::createMailbox(lua_State* state, cFxString<char> name, int selfRef,
                                                  int callbackRef)
{
    cFxMutexLock lock(sMailbox::mMsgQueueMutex);
    for (sMailbox& mailbox : mMailboxes)
    {
        if (mailbox.mOwner == nullptr)
        {
            mailbox.mOwner = mainThreadOf(state);
            mailbox.mName = name;
            // A record freed at generation g+1 becomes g+2 here, so handles made for g or g+1 fail
            // recordOf.
            ++mailbox.mGeneration;
            mailbox.mSelfRef = selfRef;
            mailbox.mCallbackRef = callbackRef;
            mailbox.mPostOffice = this;
            mailbox.mMsgCount = 0;
            return &mailbox;
        }
    }
    return nullptr;
}

void cPostOffice::releaseRecord(sMailbox& mailbox, bool sameState)
{
    // The references live in the owner's registry; from another state they
    // are left to die with the owner.
    if (sameState)
    {
        luaL_unref(mailbox.mOwner, LUA_REGISTRYINDEX, mailbox.mSelfRef);
        luaL_unref(mailbox.mOwner, LUA_REGISTRYINDEX, mailbox.mCallbackRef);
    }
    freeMessages(mailbox);
    mailbox.mName = "";
    mailbox.mOwner = nullptr;
    mailbox.mSelfRef = mailbox.mCallbackRef = -1;
    // A handle made at generation g now sees g+1 and is treated as stale by recordOf, so a later
    // __gc frees nothing.
    ++mailbox.mGeneration;
}

void cPostOffice::destroyMailbox(cFxString<char> name)
{
    cFxMutexLock lock(sMailbox::mMsgQueueMutex);
    // findMailbox needs the lock held, and the nested lock in destroyMailbox(sMailbox*) relies on
    // the mutex being recursive.
    if (sMailbox* mailbox = findMailbox(name.getCStr()))
        destroyMailbox(mailbox);
}

void cPostOffice::destroyMailbox(sMailbox* mailbox)
{
    cFxMutexLock lock(sMailbox::mMsgQueueMutex);
    if (mailbox != nullptr && mailbox->mOwner != nullptr)
        releaseRecord(*mailbox, true);
}

bool cPostOffice::trySend(cFxString<char> name, const char* data, unsigned long size)
{
    cFxMutexLock lock(sMailbox::mMsgQueueMutex);
    sMailbox* mailbox = findMailbox(name.getCStr());
    // The size limit keeps the int mSize exact; a full queue holds kMaxMessages (32) streams.
    if (mailbox == nullptr || mailbox->mMsgCount >= kMaxMessages || size > 0x7FFFFFFFul)
        return false;
    char* copy = new char[size];
    std::memcpy(copy, data, size);
    mailbox->mMessages[mailbox->mMsgCount++] = {copy, int(size)};
    return true;
}

void cPostOffice::checkPendingMail(lua_State* state, cFxString<char> name)
{
    sMailbox* mailbox = nullptr;
    std::uint32_t generation = 0;
    {
        cFxMutexLock lock(sMailbox::mMsgQueueMutex);
        mailbox = findMailbox(name.getCStr());
        if (mailbox == nullptr)
            return;
        // The generation lets deliver detect a record that was freed or retaken between the two
        // locks.
        generation = mailbox->mGeneration;
    }
    deliver(state, mailbox, generation);
}

void cPostOffice::checkPendingMail(lua_State* state, sMailbox* mailbox)
{
    if (mailbox == nullptr)
        return;
    // Locked by hand so the lock is released before deliver, which can raise a Lua error.
    sMailbox::mMsgQueueMutex.wait();
    const std::uint32_t generation = mailbox->mGeneration;
    sMailbox::mMsgQueueMutex.release();
    deliver(state, mailbox, generation);
}

// Raises Lua errors only with the lock released and no C++ object alive.
void cPostOffice::deliver(lua_State* L, sMailbox* mailbox, std::uint32_t expected)
{
    // The lock stays held across the callbacks; a callback that sends or destroys mail re-enters
    // the same recursive mutex.
    sMailbox::mMsgQueueMutex.wait();
    if (mailbox->mOwner == nullptr || mailbox->mGeneration != expected)
    {
        sMailbox::mMsgQueueMutex.release();
        return;
    }
    if (mainThreadOf(L) != mailbox->mOwner)
    {
        // Released first because luaL_error does not return.
        sMailbox::mMsgQueueMutex.release();
        luaL_error(L, "cPostOffice mailbox \"%s\" belongs to another Lua state", mailbox->mName.getCStr());
    }
    const std::uint32_t generation = mailbox->mGeneration;
    // Only the messages queued so far: a callback that mails its own mailbox
    // is answered at the next delivery, not in an endless loop.
    const int pending = mailbox->mMsgCount;
    int delivered = 0;
    int status = 0;
    const int top = lua_gettop(L);
    while (delivered < pending && status == 0)
    {
        sMessage message = mailbox->mMessages[delivered];
        // Clearing the slot first means a destroy from inside the callback cannot free this buffer
        // a second time.
        mailbox->mMessages[delivered++] = {nullptr, 0};
        if (message.mSize > 0)
        {
            // Stack: callback, optional self, unpersist_l, empty permanents, stream; the first
            // pcall replaces the last three with the value, and the second calls callback(self,
            // value) with 2 arguments, or callback(value) with 1.
            lua_rawgeti(L, LUA_REGISTRYINDEX, mailbox->mCallbackRef);
            int arguments = 1;
            if (mailbox->mSelfRef != -1)
            {
                lua_rawgeti(L, LUA_REGISTRYINDEX, mailbox->mSelfRef);
                ++arguments;
            }
            lua_pushcfunction(L, unpersist_l);
            lua_newtable(L);
            // Lua copies the bytes, so the buffer can be deleted right away.
            lua_pushlstring(L, message.mData, size_t(message.mSize));
            delete[] message.mData;
            status = lua_pcall(L, 2, 1, 0);
            if (status == 0)
                status = lua_pcall(L, arguments, 0, 0);
        }
        else
            delete[] message.mData;
        if (mailbox->mGeneration != generation)
            break; // destroyed by the callback, with its queue
    }
    if (mailbox->mGeneration == generation)
    {
        // Example: 7 queued (5 before delivery, 2 sent by callbacks), 5 delivered, so left is 2.
        // Slots 0 and 1 receive old slots 5 and 6, slots 2 to 6 are cleared, and the count becomes
        // 2. A failed message counts as delivered and is dropped.
        const int left = mailbox->mMsgCount - delivered;
        std::memmove(mailbox->mMessages, mailbox->mMessages + delivered, sizeof(sMessage) * size_t(left));
        for (int i = left; i < mailbox->mMsgCount; ++i)
            mailbox->mMessages[i] = {nullptr, 0};
        mailbox->mMsgCount = left;
    }
    sMailbox::mMsgQueueMutex.release();
    if (status != 0)
    {
        // Only the error object is left above the frame.
        if (lua_gettop(L) > top + 1)
            lua_replace(L, top + 1);
        lua_settop(L, top + 1);
        lua_error(L);
    }
    lua_settop(L, top);
}

// ---------------------------------------------------------------- Lua side

namespace
{
cPostOffice& postOffice()
{
    return *cPostOffice::getIt();
}

// A metatable in the registry holding `functions`, its own "__index" when
// asked.
void registerMetatable(lua_State* L, const char* name, const luaL_Reg* functions, bool ownIndex)
{
    luaL_newmetatable(L, name);
    luaL_register(L, nullptr, functions);
    if (ownIndex)
    {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
    }
    lua_pop(L, 1);
}
} // namespace

// Arguments: 1 postOffice, 2 name, 3 self (nil for none), 4 callback, 5 optional unique flag.
int cPostOffice::lua_createMailbox(lua_State* L)
{
    const char* name = luaL_checkstring(L, 2);
    luaL_checktype(L, 4, LUA_TFUNCTION);
    const bool unique = lua_gettop(L) >= 5 && lua_toboolean(L, 5);
    lua_settop(L, 4);
    cPostOffice& office = postOffice();
    // Errors are raised only outside the lock (a Lua error would skip the
    // unlock).
    bool duplicate = false;
    bool room = false;
    sMailbox::mMsgQueueMutex.wait();
    lua_pushstring(L, name);
    if (office.findMailbox(name) != nullptr)
    {
        duplicate = !unique;
        // Unique names try name_0, name_1, ... in turn; for example, with "hud" and "hud_0" taken
        // the mailbox becomes "hud_1". The chosen name stays at stack index 5.
        for (int i = 0; unique; ++i)
        {
            lua_pop(L, 1);
            lua_pushfstring(L, "%s_%d", name, i);
            if (office.findMailbox(lua_tostring(L, -1)) == nullptr)
                break;
        }
    }
    for (const sMailbox& mailbox : office.mMailboxes)
        room = room || mailbox.mOwner == nullptr;
    sMailbox::mMsgQueueMutex.release();
    if (duplicate)
        return luaL_error(L, "attempt to create duplicate Mailbox name (%s)", name);
    if (!room)
        return luaL_error(L, "cPostOffice has run out of room for new mailboxes");
    const int finalName = lua_gettop(L);

    lua_newtable(L);
    const int table = lua_gettop(L);
    sHandle* handle = static_cast<sHandle*>(lua_newuserdata(L, sizeof(sHandle)));
    handle->mRecord = nullptr;
    handle->mGeneration = 0;
    luaL_getmetatable(L, kHandleMeta);
    lua_setmetatable(L, -2);
    lua_setfield(L, table, "handle");
    lua_pushvalue(L, finalName);
    lua_setfield(L, table, "name");
    luaL_getmetatable(L, kMailboxMeta);
    lua_setmetatable(L, table);

    int selfRef = -1;
    if (!lua_isnil(L, 3))
    {
        lua_pushvalue(L, 3);
        // luaL_ref pops the value and anchors it in this state's registry until releaseRecord.
        selfRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(L, 4);
    const int callbackRef = luaL_ref(L, LUA_REGISTRYINDEX);
    sMailbox* record = office.createMailbox(L, lua_tostring(L, finalName), selfRef, callbackRef);
    // The lock was released after the room check, so creation can still fail here.
    if (record == nullptr)
    {
        // Another thread took the last record meanwhile.
        luaL_unref(L, LUA_REGISTRYINDEX, selfRef);
        luaL_unref(L, LUA_REGISTRYINDEX, callbackRef);
        return luaL_error(L, "cPostOffice has run out of room for new mailboxes");
    }
    handle->mRecord = record;
    handle->mGeneration = record->mGeneration;
    // Drops the references' leftovers and returns the mailbox table at index 6.
    lua_settop(L, table);
    return 1;
}

int cPostOffice::lua_destroyMailbox(lua_State* L)
{
    const char* name = luaL_checkstring(L, 2);
    cPostOffice& office = postOffice();
    cFxMutexLock lock(sMailbox::mMsgQueueMutex);
    if (sMailbox* mailbox = office.findMailbox(name))
        office.releaseRecord(*mailbox, mainThreadOf(L) == mailbox->mOwner);
    return 0;
}

int cPostOffice::callTrysend(lua_State* L)
{
    const char* name = luaL_checkstring(L, 2);
    lua_settop(L, 3);
    lua_pushcfunction(L, persist_l);
    lua_newtable(L);
    lua_pushvalue(L, 3);
    // Unprotected: a value that cannot be persisted raises here, before any lock is taken.
    lua_call(L, 2, 1);
    size_t size = 0;
    // The stream string stays on the stack, keeping data valid through trySend's copy.
    const char* data = lua_tolstring(L, -1, &size);
    cPostOffice& office = postOffice();
    cFxMutexLock lock(sMailbox::mMsgQueueMutex);
    sMailbox* mailbox = office.findMailbox(name);
    if (mailbox == nullptr)
        return 0;
    // trySend takes the lock again and looks the name up again.
    return office.trySend(name, data, size) ? 1 : -1;
}

int cPostOffice::lua_send(lua_State* L)
{
    // callTrysend's lock has been released by the time it returns, so these errors are raised
    // outside it.
    const int result = callTrysend(L);
    if (result == 0)
        return luaL_error(L, "cPostOffice cannot find mailbox \"%s\"", lua_tostring(L, 2));
    if (result < 0)
        return luaL_error(L, "cPostOffice mailbox \"%s\" is full", lua_tostring(L, 2));
    return 0;
}

int cPostOffice::lua_trySend(lua_State* L)
{
    lua_pushboolean(L, callTrysend(L) > 0);
    return 1;
}

int cPostOffice::lua_checkPendingMail(lua_State* L)
{
    const char* name = luaL_checkstring(L, 2);
    cPostOffice& office = postOffice();
    sMailbox* mailbox = nullptr;
    std::uint32_t generation = 0;
    sMailbox::mMsgQueueMutex.wait();
    mailbox = office.findMailbox(name);
    if (mailbox != nullptr)
        generation = mailbox->mGeneration;
    sMailbox::mMsgQueueMutex.release();
    if (mailbox != nullptr)
        office.deliver(L, mailbox, generation);
    return 0;
}

int cPostOffice::lua_mailboxCheckPendingMail(lua_State* L)
{
    if (!lua_istable(L, 1))
        return luaL_error(L, "non table passed to lua_mailboxCheckPendingMail");
    lua_getfield(L, 1, "handle");
    // A "handle" field that is not this metatable's userdata yields null and delivers nothing.
    const sHandle* handle = static_cast<const sHandle*>(testUserdata(L, -1, kHandleMeta));
    lua_pop(L, 1);
    sMailbox::mMsgQueueMutex.wait();
    sMailbox* record = recordOf(handle);
    sMailbox::mMsgQueueMutex.release();
    if (record != nullptr)
        postOffice().deliver(L, record, handle->mGeneration);
    return 0;
}

int cPostOffice::lua_mailboxGarbageCollected(lua_State* L)
{
    const sHandle* handle = static_cast<const sHandle*>(lua_touserdata(L, 1));
    cPostOffice& office = postOffice();
    cFxMutexLock lock(sMailbox::mMsgQueueMutex);
    // After destroyMailbox the generation has moved on, so a later collection of the handle does
    // nothing.
    if (sMailbox* record = recordOf(handle))
        office.releaseRecord(*record, mainThreadOf(L) == record->mOwner);
    return 0;
}

int cPostOffice::lua_cPostOffice_open(lua_State* L)
{
    cPostOffice* office = getIt();
    static const luaL_Reg officeMethods[] = {{"createMailbox", lua_createMailbox},
                                             {"destroyMailbox", lua_destroyMailbox},
                                             {"send", lua_send},
                                             {"trySend", lua_trySend},
                                             {"checkPendingMail", lua_checkPendingMail},
                                             {nullptr, nullptr}};
    registerMetatable(L, kPostOfficeMeta, officeMethods, true);
    static const luaL_Reg mailboxMethods[] = {{"checkPendingMail", lua_mailboxCheckPendingMail},
                                              {nullptr, nullptr}};
    registerMetatable(L, kMailboxMeta, mailboxMethods, true);
    static const luaL_Reg handleMethods[] = {{"__gc", lua_mailboxGarbageCollected}, {nullptr, nullptr}};
    registerMetatable(L, kHandleMeta, handleMethods, false);

    *static_cast<cPostOffice**>(lua_newuserdata(L, sizeof(cPostOffice*))) = office;
    luaL_getmetatable(L, kPostOfficeMeta);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "postOffice");
    return 0;
}

int tolua_cPostOffice_open(lua_State* state)
{
    return cPostOffice::lua_cPostOffice_open(state);
}

} // namespace Script
