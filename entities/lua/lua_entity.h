// The base of every entity a script describes, and the plain entity of a
// table without a known "cppType": bound to its Lua table (the table at its
// full name) through a reference in the Lua registry, which keeps the table
// alive as long as the entity lives.
//
// The frequencies say, from the script's side, when the native side reads
// the table again ("writeToCppFrequency": 0 only at construction, 1 every
// frame, 2 a minimal set every frame, 3 in a frame whose "writeToCppNow" is
// true) and whether it writes its results back ("readFromCppFrequency" 1).
//
// An entity uses its script only on the thread that runs its owner.
#pragma once

#include "entities/entity.h"
#include "foundation/text/string.h"

namespace Script
{
class cKey;
class cScript;
}

namespace Entity
{

class cLuaEntity : public iEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // A plain Lua entity with the path as full name. The first call of the
    // run also adds the debug page "Profile test".
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path);

    // The table at the full name must be a table: anything else stops the
    // program, naming the path.
    cLuaEntity(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
               Script::cScript& script);

    // Clears the one-frame write-now flag, takes a requested one-time read
    // (frequency 3), and re-reads "doCppRender" and the priorities when the
    // entity reads the table this frame. Always true.
    bool update(float time, float timeStep) override;
    void render() override {}

    // Pushes the entity's table on the Lua stack; popLuaSelf pops one value.
    void pushLuaSelf() const;
    void popLuaSelf() const;

    // Each pushes the table, reads or writes the key, and pops it. The reads
    // are true when the key holds a value of the type (a string read also
    // takes a number), leaving `out` as it was otherwise.
    bool tryReadString(const char* key, cFxString<char>& out) const;
    bool tryReadFloat(const char* key, float& out) const;
    bool tryReadBool(const char* key, bool& out) const;
    cFxString<char> readString(const char* key) const;
    void writeString(const char* key, cFxString<char> value);
    void writeFloat(const char* key, float value);
    // The same by interned key (entity_keys.h).
    bool tryReadString(const Script::cKey& key, cFxString<char>& out) const;
    bool tryReadFloat(const Script::cKey& key, float& out) const;
    bool tryReadBool(const Script::cKey& key, bool& out) const;
    void writeString(const Script::cKey& key, cFxString<char> value);
    void writeFloat(const Script::cKey& key, float value);

    // The script writes every frame, or asked for one read in this frame.
    bool shouldReadFromLua() const { return mWriteToCppFrequency == 1 || mWriteNow; }
    bool shouldReadMinimalFromLua() const { return mWriteToCppFrequency == 2; }
    bool shouldWriteToLua() const { return mReadFromCppFrequency == 1; }
    // When reading this frame, the table's "doCppRender" (true when absent);
    // otherwise true.
    bool readDoCppRender() const;
    // Sets "doCppRender" when the entity writes back.
    void writeDoCppRender(bool render);

    Script::cScript& getScript() const { return mScript; }
    int getWriteToCppFrequency() const { return mWriteToCppFrequency; }
    int getReadFromCppFrequency() const { return mReadFromCppFrequency; }
    bool getRenderReflections() const { return mRenderReflections; }

protected:
    // Releases the registry reference.
    ~cLuaEntity() override;

    // The first step of update alone: clears last frame's write-now flag and
    // takes a one-time read the table asks for (frequency 3). For a kind that
    // skips the rest of the Lua entity's update.
    void takeWriteNowRequest();

private:
    void takeWriteNowRequestFromStack();
    // The common keys, from the table on top of the stack.
    void readCommonKeys();

    Script::cScript& mScript;
    int mWriteToCppFrequency = 0;
    int mReadFromCppFrequency = 0;
    bool mWriteNow = false;
    bool mRenderReflections = true;
    int mTableReference;
    // The referenced table itself, pushed by pushLuaSelf.
    const void* mTable = nullptr;
};

// The level's end-of-frame bookkeeping of the entities' Lua reads and
// writes. No entity keeps such counts (the "Profile test" switches change
// nothing), so it has nothing to do.
void debug_markLastEntity();

} // namespace Entity
