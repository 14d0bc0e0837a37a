// The save manager: owns the one profile's memory (the save buffer), loads it
// once at start-up and saves it on request. The profile image takes the first
// 511,440 bytes of the 511,456-byte buffer; the last 16 stay 0 and are saved
// with it.
#pragma once

#include <atomic>

#include "foundation/text/string.h"
#include "services/save/profile_save.h"

namespace Session
{

struct sSession
{
    cFxString<char> mDevelopmentPath; // "@app:savegame_moonvelle.dumaro"
    cFxString<char> mNandFileName;    // "moonv.bin"
};
// Built on first use (its strings need the compacting heap).
sSession& getSession();

class cSaveMngr
{
public:
    static constexpr int kBufferSize = 511456;
    static constexpr int kBufferAlignment = 32;
    static_assert(kBufferSize == sProfileSave::kImageSize + 16);

    cSaveMngr();
    ~cSaveMngr();
    cSaveMngr(const cSaveMngr&) = delete;
    cSaveMngr& operator=(const cSaveMngr&) = delete;

    // Loads the profile file (errors go through the error loop); a used
    // profile is saved again at once, anything else is reset to the defaults
    // and saved; that save checks the flash's space first in either case.
    void load();
    void save();

    void setProfileIdx(int index) { mProfileIdx = index; }
    // Only index 0 exists, once a load has run; null otherwise.
    sProfileSave* getProfileSave(int index) const;
    sProfileSave* getProfileSave() const { return getProfileSave(mProfileIdx); }
    // Selects the slot; an unused profile is named, marked used and saved.
    void useProfileSaveSlot(int index, const cFxString<char>& name);
    // Read by the reset and power handling, possibly from another thread.
    bool isSaveOrLoadInProgress() const { return mSaveOrLoadInProgress.load(); }

    void* getBuffer() const { return mBuffer; }

    // Test support: as if a save or load were running.
    void testSetSaveOrLoadInProgress(bool inProgress) { mSaveOrLoadInProgress.store(inProgress); }

private:
    int mProfileIdx = -1;
    void* mBuffer = nullptr;
    int mBufferSize = kBufferSize;
    int mBufferAlignment = kBufferAlignment;
    sProfileSave* mProfiles[1] = {nullptr};
    std::atomic<bool> mSaveOrLoadInProgress{false};
};

} // namespace Session
