// The profile save. Stand-in: one unused profile, and saving only counts.
#pragma once

#include <atomic>

struct lua_State;

namespace Session
{

struct sProfileSave
{
    bool isUsed() const { return false; }
    // Exposes the profile to a script as the global "g_save". Stand-in: opens
    // nothing.
    static void lua_sProfileSave_open(lua_State* state, sProfileSave* profile);
};

class cSaveMngr
{
public:
    void save() { mSaves.fetch_add(1); }
    sProfileSave* getProfileSave() { return &mProfile; }
    int testSaveCount() const { return mSaves.load(); }

private:
    sProfileSave mProfile;
    std::atomic<int> mSaves{0};
};

} // namespace Session
