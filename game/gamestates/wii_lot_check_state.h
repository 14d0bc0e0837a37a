// The home-button menu overlay: the console's menu library over the frozen
// game. The manager opens it when HOME is pressed and the menu is not locked,
// updates only the overlay while it is open and acts on its answer (close,
// return to the system menu, reset). Every file the menu needs is read from
// "@app:HBM/" when the state is built, so that it opens without the disc.
#pragma once

#include "foundation/text/string.h"
#include "game/gamestates/gamestate.h"
#include "platform/hbm/hbm.h"
#include "platform/wpad/wpad_record.h"
#include "services/text/language.h"

class cFxMemoryHeap;

namespace Gamestate
{

class cWiiLotCheckState : public iGamestate
{
public:
    static constexpr int kRenderPasses = 0x100;
    static constexpr int kWorkMemorySize = 524288;
    static constexpr int kSoundMemorySize = 524288;
    static constexpr int kAlignment = 32;
    static constexpr int kRemotes = 4;
    static constexpr int kMaxStatuses = 16;
    // The closing answer of main_update (any state type other than its own
    // closes the overlay).
    static constexpr eGamestate kClose = static_cast<eGamestate>(15);

    // Reads the menu's files into the HomeButtonMenu heap and sets the
    // library up; without that heap the menu stays unloaded (and refused).
    explicit cWiiLotCheckState(cGamestateMngr& manager, eLayer layer = eLayer_alwaysOn);
    ~cWiiLotCheckState() override;

    void init(cFxMemoryHeap& heap);
    void deInit();
    bool isLoaded() const { return mLoaded; }

    // The whole file in a new 32-byte aligned buffer of the heap, its length
    // in size. A file that is missing, empty or cannot be read gives null
    // and 0, after one line naming it.
    static void* loadFileFromDisc(cFxString<char> path, cFxMemoryHeap& heap, int* size);
    // The layout archive of a language; empty for a language outside 1 to 6.
    static cFxString<char> getPathForLanguage(Language::eLanguage language);
    // The TV-format factor of a video format: 1.0 NTSC and EuRGB60, 1.2 PAL,
    // 0 otherwise.
    static float getTvFormatFactor(unsigned int format);
    // The projection the menu draws with, for a render mode of the size.
    static void getProjectionHalfSize(unsigned int tvFormat, bool wide, float width, float height,
                                      float& halfWidth, float& halfHeight);
    void pushRenderState();

    void main_begin() override;
    eGamestate main_update(float simTime, float dt) override;
    void main_render(eRenderPass pass) override;
    void main_end() override;

    const HBMDataInfo& getDataInfo() const { return mDataInfo; }

protected:
    bool mLoaded = false;

private:
    void freeBuffer(void*& buffer, uint32_t size);

    cFxMemoryHeap* mHeap = nullptr;
    void* mSoundMemory = nullptr;
    void* mSoundArchive = nullptr;
    int mSoundArchiveSize = 0;
    HBMDataInfo mDataInfo{};
    int32_t mProbeResult[kRemotes] = {};
    uint32_t mExtensionType[kRemotes] = {};
    KPADStatus mLastStatus[kRemotes] = {};
    bool mPointerWasEnabled[kRemotes] = {};
};

} // namespace Gamestate
