// The one player profile: a flat 511,440-byte image with no pointers, so that
// saving is a copy of its bytes. It stays bytes on every host: numbers are
// read and written big-endian at fixed offsets (as the console held them),
// never through a struct laid over the image.
//
// Layout (offsets from the image's start):
//   0 reserved; 1 used flag; 2 changed flag; 3 player name (11 bytes);
//   14 booleans, 16,398 filler (2 bytes of 0), 16,400 integers, 32,784 floats:
//   256 entries of 64 bytes each; 49,168 strings: 256 of 120; 79,888 tables:
//   38 of 10,816; 490,896 the big table: 1 of 20,544.
// Every entry begins with its name (60 bytes, ended by a 0 byte); a first
// name byte of 0 marks a free entry, and the used entries of a table are
// always the first n. After the name: a boolean byte, a 32-bit integer or
// float, 60 bytes of text, or a table's serialised bytes with a 0 after them
// and their length (a 32-bit number) in the entry's last 4 bytes.
//
// A loaded image is outside data: every read stays inside its field (a name
// or text without its 0 byte ends at the field's end, a stored length beyond
// the field reads as absent), and lookups never pass a table's entries.
// Setters refuse, with a warning and nothing written, a name over 59
// characters, a text over 59, a player name over 10, a serialised table over
// 10,751 bytes (big: 20,479), or a table without a free entry.
#pragma once

#include <cstdint>

#include "foundation/text/string.h"

struct lua_State;

namespace Session
{

// An entry's name: 60 bytes of 8-bit text ended by a 0 byte.
struct sName
{
    static constexpr int kSize = 60;
    char mText[kSize];
};
static_assert(sizeof(sName) == 60);

struct sProfileSave
{
    static constexpr int kImageSize = 511440;

    static constexpr int kUsedOffset = 1;
    static constexpr int kChangedOffset = 2;
    static constexpr int kPlayerNameOffset = 3;
    static constexpr int kPlayerNameSize = 11;
    static constexpr int kMaxPlayerName = kPlayerNameSize - 1;
    static constexpr int kMaxName = sName::kSize - 1;
    static constexpr int kValueOffset = sName::kSize;

    static constexpr int kSmallEntries = 256;
    static constexpr int kBoolOffset = 14;
    static constexpr int kBoolStride = 64;
    static constexpr int kFillerOffset = 16398;
    static constexpr int kIntOffset = 16400;
    static constexpr int kIntStride = 64;
    static constexpr int kFloatOffset = 32784;
    static constexpr int kFloatStride = 64;
    static constexpr int kStringOffset = 49168;
    static constexpr int kStringStride = 120;
    static constexpr int kStringSize = 60;
    static constexpr int kMaxString = kStringSize - 1;
    static constexpr int kTableOffset = 79888;
    static constexpr int kTableEntries = 38;
    static constexpr int kTableStride = 10816;
    static constexpr int kTableDataSize = 10752;
    static constexpr int kTableLengthOffset = 10812;
    static constexpr int kBigTableOffset = 490896;
    static constexpr int kBigTableEntries = 1;
    static constexpr int kBigTableStride = 20544;
    static constexpr int kBigTableDataSize = 20480;
    static constexpr int kBigTableLengthOffset = 20540;

    // The type name of g_save's metatable.
    static constexpr const char* kLuaTypeName = "zorv::Session::sProfileSave*";

    std::uint8_t mImage[kImageSize];

    // Zeroes the image and stores the defaults of
    // "@app:Scripts/Entity/Engine/engine_defaultSaveData.lua".
    void init();
    bool isUsed() const { return mImage[kUsedOffset] != 0; }
    void setIsUsed() { mImage[kUsedOffset] = 1; }
    bool isChanged() const { return mImage[kChangedOffset] != 0; }

    // Also hands the name to the text renderer as the current player name.
    void setPlayerName(const char* name);
    cFxString<char> getPlayerName() const;

    bool getBool(const char* name) const;
    bool getBool(const char* name, bool& found) const;
    int getInt(const char* name) const;
    float getFloat(const char* name) const;
    cFxString<char> getString(const char* name) const;
    // The stored bytes and their length, or null and 0 when absent.
    const char* getTable(const char* name, int& length) const;
    const char* getBigTable(const char* name, int& length) const;

    void setBool(const char* name, bool value);
    void setInt(const char* name, int value);
    void setFloat(const char* name, float value);
    void setString(const char* name, const char* value);
    // Stores `length` bytes and a 0 byte after them.
    void setTable(const char* name, const char* bytes, int length);
    void setBigTable(const char* name, const char* bytes, int length);

    // The entry named `name` among the first `count` (stopping at the first
    // free one), or null; found tells which.
    static sName* findEntry(const char* name, bool& found, sName* table, int count, int stride);
    static const sName* findEntry(const char* name, bool& found, const sName* table, int count, int stride);
    // The first free entry with the name copied in, or null when all are used.
    static sName* newEntry(const char* name, sName* table, int count, int stride);

    // --- g_save ---
    // Pushes the userdata for `profile` with the metatable registered under
    // kLuaTypeName and stores it as the global "g_save".
    static void lua_sProfileSave_open(lua_State* state, sProfileSave* profile);
    static void registerLuaMetatable(lua_State* state);
    // The profile of the userdata just below the method's `arguments`
    // arguments; raises luaL_checkudata's error for any other self.
    static sProfileSave* getSelfFromLuaStack(lua_State* state, int arguments);

    static int luaGetBool(lua_State* state);
    static int luaGetBoolMustExist(lua_State* state);
    static int luaSetBool(lua_State* state);
    static int luaGetInt(lua_State* state);
    static int luaSetInt(lua_State* state);
    static int luaGetFloat(lua_State* state);
    static int luaSetFloat(lua_State* state);
    static int luaGetString(lua_State* state);
    static int luaSetString(lua_State* state);
    static int luaGetTable(lua_State* state);
    static int luaSetTable(lua_State* state);
    static int luaGetBigTable(lua_State* state);
    static int luaSetBigTable(lua_State* state);
    static int luaGetPlayerName(lua_State* state);
    static int luaSetPlayerName(lua_State* state);

private:
    // The table methods of g_save over either table kind.
    static int getTableEntry(lua_State* state, const char* (sProfileSave::*get)(const char*, int&) const);
    static int setTableEntry(lua_State* state, void (sProfileSave::*set)(const char*, const char*, int));
    sName* table(int offset) { return reinterpret_cast<sName*>(mImage + offset); }
    const sName* table(int offset) const { return reinterpret_cast<const sName*>(mImage + offset); }
    // The entry to store `name` in (found or new), or null after a warning.
    std::uint8_t* entryForWrite(const char* name, int offset, int count, int stride, const char* kind);
    const std::uint8_t* entryForRead(const char* name, int offset, int count, int stride) const;
    const char* readTable(const char* name, int offset, int count, int stride, int dataSize, int lengthOffset,
                          int& length) const;
    void writeTable(const char* name, const char* bytes, int length, int offset, int count, int stride,
                    int dataSize, int lengthOffset, const char* kind);
};

static_assert(sizeof(sProfileSave) == sProfileSave::kImageSize);
static_assert(alignof(sProfileSave) == 1);
static_assert(sProfileSave::kPlayerNameOffset + sProfileSave::kPlayerNameSize == sProfileSave::kBoolOffset);
static_assert(sProfileSave::kBoolOffset + 256 * 64 == sProfileSave::kFillerOffset);
static_assert(sProfileSave::kFillerOffset + 2 == sProfileSave::kIntOffset);
static_assert(sProfileSave::kIntOffset + 256 * 64 == sProfileSave::kFloatOffset);
static_assert(sProfileSave::kFloatOffset + 256 * 64 == sProfileSave::kStringOffset);
static_assert(sProfileSave::kStringOffset + 256 * 120 == sProfileSave::kTableOffset);
static_assert(sProfileSave::kTableOffset + 38 * 10816 == sProfileSave::kBigTableOffset);
static_assert(sProfileSave::kBigTableOffset + 20544 == sProfileSave::kImageSize);
static_assert(sProfileSave::kValueOffset + sProfileSave::kStringSize == sProfileSave::kStringStride);
static_assert(sProfileSave::kValueOffset + sProfileSave::kTableDataSize == sProfileSave::kTableLengthOffset);
static_assert(sProfileSave::kTableLengthOffset + 4 == sProfileSave::kTableStride);
static_assert(sProfileSave::kValueOffset + sProfileSave::kBigTableDataSize == sProfileSave::kBigTableLengthOffset);
static_assert(sProfileSave::kBigTableLengthOffset + 4 == sProfileSave::kBigTableStride);

} // namespace Session
