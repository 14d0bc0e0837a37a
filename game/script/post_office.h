#pragma once

// Mailboxes between Lua states. A script creates a named mailbox with a
// callback in its own state; any script of any state sends a Lua value to a
// mailbox by name; the value travels as a persisted stream and is rebuilt in
// the receiving state when that state asks for its pending mail. Sender and
// receiver may run on different threads.
//
// Scripts see the post office as the global "postOffice":
//   postOffice:createMailbox(name, self, callback [, unique]) -> mailbox
//   postOffice:destroyMailbox(name)
//   postOffice:send(name, value), postOffice:trySend(name, value) -> bool
//   postOffice:checkPendingMail(name), mailbox:checkPendingMail()

#include <cstdint>

#include "foundation/singleton.h"
#include "foundation/text/string.h"
#include "foundation/threads/mutex.h"

struct lua_State;

namespace Script
{

class cPostOffice : public tFxAutoCreateSingleton<cPostOffice>
{
public:
    static constexpr int kMaxMailboxes = 32;
    static constexpr int kMaxMessages = 32;

    struct sMessage
    {
        char* mData; // one persisted stream, from new[]
        int mSize;
    };

    struct sMailbox
    {
        // The main thread of the owning state; null when the record is free.
        lua_State* mOwner = nullptr;
        cFxString<char> mName;
        // Bumped whenever the record is taken or freed: a mailbox handle
        // holds the generation it was made for, so a handle outliving its
        // record never reaches the next mailbox in it.
        std::uint32_t mGeneration = 0;
        int mSelfRef = -1;
        int mCallbackRef = -1;
        cPostOffice* mPostOffice = nullptr;
        int mMsgCount = 0;
        sMessage mMessages[kMaxMessages] = {};

        // Guards every queue and the records' use; recursive, so a callback
        // may send mail (also to its own mailbox) during a delivery.
        static cFxMutex mMsgQueueMutex;
    };

    cPostOffice() = default;
    ~cPostOffice();
    cPostOffice(const cPostOffice&) = delete;
    cPostOffice& operator=(const cPostOffice&) = delete;

    // Builds the metatables and the global "postOffice" in the state.
    static int lua_cPostOffice_open(lua_State* state);

    // Takes the first free record under `name` (already unique); null when
    // all are in use.
    sMailbox* createMailbox(lua_State* state, cFxString<char> name, int selfRef, int callbackRef);
    void destroyMailbox(cFxString<char> name);
    void destroyMailbox(sMailbox* mailbox);
    // Queues a copy of the stream; false when there is no such mailbox or its
    // queue is full.
    bool trySend(cFxString<char> name, const char* data, unsigned long size);
    // Delivers the messages queued so far through the mailbox's callback in
    // `state`, which must belong to the owning Lua state. A callback error
    // ends the delivery at that message and is raised in `state` once the
    // lock is released; the messages after it stay queued.
    void checkPendingMail(lua_State* state, cFxString<char> name);
    void checkPendingMail(lua_State* state, sMailbox* mailbox);

    // The record in use with that name, or null; the caller holds the mutex.
    sMailbox* findMailbox(const char* name);
    const sMailbox& getRecord(int i) const { return mMailboxes[i]; }

    static int lua_createMailbox(lua_State* state);
    static int lua_destroyMailbox(lua_State* state);
    static int lua_send(lua_State* state);
    static int lua_trySend(lua_State* state);
    static int lua_checkPendingMail(lua_State* state);
    static int lua_mailboxCheckPendingMail(lua_State* state);
    static int lua_mailboxGarbageCollected(lua_State* state);

private:
    // Persists argument 3 and queues it for the mailbox named by argument 2:
    // 1 queued, 0 no such mailbox, -1 its queue is full.
    static int callTrysend(lua_State* state);
    void deliver(lua_State* state, sMailbox* mailbox, std::uint32_t expected);
    void releaseRecord(sMailbox& mailbox, bool sameState);

    sMailbox mMailboxes[kMaxMailboxes];
};

int tolua_cPostOffice_open(lua_State* state);

} // namespace Script
