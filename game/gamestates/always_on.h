// The always-on state of layer 0: it begins in the first frame and runs for
// the whole game, whatever the other layers do (even while a remote is
// missing). It owns the services that outlive every level (the entity
// manager, the particle manager, the save manager), runs the small script
// "@app:Scripts/alwaysOn.lua" with its always-on entities, answers the reset
// and power buttons, checks the disc once a second, pumps the audio manager,
// and draws the pointer cursor and the disc icon shown while anything loads.
//
// Its data live in one static record, gAlwaysOn, which the static callbacks
// (reset, power, the disc check of the worker's disc thread) reach without
// the state.
#pragma once

#include <atomic>

#include "entities/entity.h"
#include "foundation/maths/vector2.h"
#include "game/gamestates/gamestate.h"
#include "services/save/save_mngr.h"

class cHcTexture;

namespace Effects
{
class cParticleMngr_quembra;
}
namespace Entity
{
class cCamera;
class cSafeZone;
} // namespace Entity
namespace Script
{
class cScript;
}

namespace Gamestate
{

class cBootup;
class cGamestateMngr;

class cAlwaysOn : public iGamestate
{
public:
    static constexpr int kRenderPasses = 0x320;
    static constexpr int kOwnerCapacity = 64;
    static constexpr float kIconSize = 64.0f;
    static constexpr float kIconTurnsPerSecond = 5.0f;
    static constexpr float kCursorSize = 40.0f;

    enum eCursorType : int
    {
        eCursorType_invalid = 0,
        eCursorType_wandFat = 1,
        eCursorType_merlinsWandFat = 2,
        eCursorType_magnifyingGlass = 3,
        eCursorType_hand = 4,
        eCursorType_openDoor = 5,
        eCursorType_lock = 6,
        eCursorType_athame = 7,
        eCursorType_talk = 8,
        eCursorType_cutscene = 9,
        eCursorType_journal = 10,
        eCursorType_walkOffScreen = 11,
        eCursorType_custom = 12,
        eCursorType_none = 13,
        eCursorType_count = 14,
    };
    enum eCursorLayer : int
    {
        eCursorLayer_0 = 0,
        eCursorLayer_1 = 1,
        eCursorLayer_2 = 2,
        eCursorLayer_3 = 3,
        eCursorLayer_count = 4,
    };

    // Makes the entity manager, the particle manager and the save manager,
    // and looks up the boot state, which must be registered already.
    explicit cAlwaysOn(cGamestateMngr& manager, eLayer layer = eLayer_alwaysOn);
    ~cAlwaysOn() override;

    void main_begin() override;
    // Always stays (returns its own type).
    eGamestate main_update(float simTime, float dt) override;
    void main_render(eRenderPass pass) override;
    void main_end() override;

    // Interrupt time (or a signal handler): set a flag and nothing else.
    static void resetCallback();
    static void powerCallback();
    static bool isResetPressed();
    static bool isPowerPressed();
    // Acts on a pressed button (reset restarts, power switches off); unless
    // forced, not while a save or load is in progress: the press is kept for
    // a later frame.
    static void processResetAndPowerButtons(bool force);
    // Stops the rumble and the sound, and blacks the picture for a retrace.
    static void prepareForShutdownOrReset();
    // Adds dt to the disc-check timer; once a second, asks the drive and
    // shows the disc error screen while it reports an error. Also run by the
    // worker's disc thread.
    static void checkDisc(float dt);
    // Loads the profile through the save manager of `alwaysOn` (a cAlwaysOn).
    static void async_loadSaveGame(void* alwaysOn);

    // Counted: the icon slides in while the count is above 0.
    static void setLoading(bool loading);
    static bool isLoading();
    // Shown and animated at once.
    static void setDiskIconShouldDisplay(bool display);
    static bool getDiskIconShouldDisplay();
    // Animated, only while shown.
    static void setDiskIconShouldUpdate(bool update);
    static bool getDiskIconShouldUpdate();
    static void setCursorOnLayer(eCursorType type, eCursorLayer layer);
    // 3 while the boot or the title state is active, else 1.
    static eCursorLayer getCurrentCursorLayer();
    static eCursorType getCursorType(eCursorLayer layer);
    // The texture name of a cursor type; empty for 13 and out-of-range values.
    static const char* getCursorTextureName(int type);

    Entity::cEntityMngr& getEntityMngr();
    Effects::cParticleMngr_quembra* getParticleMngr() const;
    Session::cSaveMngr& getSaveMngr();
    float getMegabytesFree() const;
    static bool getUseCompiledLua();
    static void setUseCompiledLua(bool use);
    static int getAutoRunCount();
    static void setAutoRunCount(int count);
    static int getAutoRunPlayerCount();
    static void setAutoRunPlayerCount(int count);
    static float getTimerMultiplier();
    static void setTimerMultiplier(float factor);
    static bool debugIsHudHidden();

    // The counted lock of the home-button menu, kept by the gamestate manager.
    void lockHomeMenu();
    void unlockHomeMenu();

    // Test support.
    static void testClearButtons();
    static void testResetRecord();

private:
    static void renderCursor();
};

// The state's record. The managers are made by the constructor; the script,
// its owner and the cursor camera by main_begin.
struct sAlwaysOn
{
    static const char* const mCursorTextures[cAlwaysOn::eCursorType_count];

    cBootup* mBootup = nullptr;
    float mLastSimTime = 0.0f;
    // setLoading comes from the main thread and the worker.
    std::atomic<int> mLoadingCount{0};
    cFxVector2 mDiscIconPosition{0.87f, -0.17f};
    cFxVector2 mIconPath[4] = {{0.87f, -0.17f}, {0.87f, 0.17f}, {0.87f, 0.17f}, {0.87f, 0.17f}};
    float mIconT = 0.0f;
    cHcTexture* mDiscIconTexture = nullptr;
    bool mDiscIconShown = false;
    bool mDiscIconAnimated = false;
    float mIconRotation = 0.0f;
    // The main thread's check and the worker's disc thread both add to it.
    std::atomic<float> mDiscCheckTimer{0.0f};
    Entity::cEntityMngr* mEntityMngr = nullptr;
    Effects::cParticleMngr_quembra* mParticleMngr = nullptr;
    Session::cSaveMngr* mSaveMngr = nullptr;
    cAlwaysOn::eCursorType mCursorTypes[cAlwaysOn::eCursorLayer_count] = {
        cAlwaysOn::eCursorType_custom, cAlwaysOn::eCursorType_custom, cAlwaysOn::eCursorType_custom,
        cAlwaysOn::eCursorType_custom};
    float mFreeMemory = 0.0f;
    float mFreeLuaLarge = 0.0f;
    float mFreeLuaSmall = 0.0f;
    float mFreeGlobalNew = 0.0f;
    bool mDoMemoryDump = false;
    bool mDoAudioMemoryDump = false;
    bool mDoTextureMemoryDump = false;
    bool mDumpAllEntities = false;
    Script::cScript* mScript = nullptr;
    Entity::iEntityOwner* mOwner = nullptr;
    cGamestateMngr* mManager = nullptr;
    Entity::cCamera* mCursorCamera = nullptr;
    bool mUseCompiledLua = false;
    Entity::cSafeZone* mSafeZone = nullptr;
    // Set at interrupt time (a signal handler on the host).
    std::atomic<bool> mResetPressed{false};
    std::atomic<bool> mPowerPressed{false};
    int mAutoRunCount = 0;
    int mAutoRunPlayerCount = 4;
    float mTimerMultiplier = 1.0f;
    bool mHideHud = false;
};

extern sAlwaysOn gAlwaysOn;

} // namespace Gamestate
