#pragma once

// A string key that native code reads or writes in script tables every
// frame. Looking a field up by a C string makes Lua hash the text and find
// its interned copy on every call; a key is interned once per state instead
// (cScript keeps it in the state's registry), so a read by key hashes
// nothing. Keys are objects of static storage, one per name:
//
//     inline constinit const Script::cKey kPositionKey("position");
//
// The number naming a key is given on its first use, from any thread, and
// is the same in every state.

#include <atomic>

namespace Script
{

class cKey
{
public:
    explicit constexpr cKey(const char* name) : mName(name) {}
    cKey(const cKey&) = delete;
    cKey& operator=(const cKey&) = delete;

    const char* getName() const { return mName; }
    // 0, 1, 2, … in order of first use across the program.
    int getId() const
    {
        const int id = mId.load(std::memory_order_relaxed);
        return id >= 0 ? id : assignId();
    }

private:
    int assignId() const;

    const char* mName;
    mutable std::atomic<int> mId{-1};
};

} // namespace Script
