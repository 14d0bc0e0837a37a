// The always-on state of layer 0: it runs for the whole game (cursor, disc
// check, reset and power buttons, audio). Its screen logic comes later; for
// now it is registered with an empty body, and the console's reset and power
// callbacks only set its flags.
#pragma once

#include <atomic>

#include "entities/entity.h"
#include "game/gamestates/gamestate.h"
#include "services/save/save_mngr.h"

namespace Effects
{
class cParticleMngr_quembra;
}

namespace Gamestate
{

class cAlwaysOn : public cIdleGamestate
{
public:
    static constexpr int kRenderPasses = 0x320;

    // Makes the particle manager, which every level shares for the whole run.
    explicit cAlwaysOn(cGamestateMngr& manager);
    ~cAlwaysOn() override;

    // The shared model and texture-group tables live from the first frame to
    // the end of the state; the debug menu starts with it.
    void main_begin() override;
    // Each frame: a pending language change, the debug menu and the free
    // memory figure.
    eGamestate main_update(float simTime, float dt) override;
    // The debug menu's custom text box, in the debug pass.
    void main_render(eRenderPass pass) override;
    void main_end() override;

    // Interrupt time (or a signal handler): set a flag and nothing else.
    static void resetCallback();
    static void powerCallback();
    static bool isResetPressed();
    static bool isPowerPressed();
    // Acts on a pressed button: power turns the console off, reset restarts
    // it. The check of a save or load in progress comes with the save service.
    static void processResetAndPowerButtons(bool);
    static void setDiskIconShouldUpdate(bool update);
    static bool getDiskIconShouldUpdate();
    // Whether the disc icon may show at all (hidden while a movie plays).
    // Stand-in until the icon lands: only kept.
    static void setDiskIconShouldDisplay(bool display);
    static bool getDiskIconShouldDisplay();

    // The disc check of the disc-check thread. Stand-in until the disc error
    // screens land: checks nothing.
    static void checkDisc(float timeStep);

    // Loads the profile through the save manager of `alwaysOn` (a cAlwaysOn).
    static void async_loadSaveGame(void* alwaysOn);

    // Set while a gamestate job runs on the worker.
    void setLoading(bool loading) { mLoading.store(loading); }
    bool isLoading() const { return mLoading.load(); }
    // The single manager of every entity list, and the profile save.
    Entity::cEntityMngr& getEntityMngr() { return mEntityMngr; }
    Effects::cParticleMngr_quembra* getParticleMngr() const { return mParticleMngr; }
    float getMegabytesFree() const { return mMegabytesFree; }
    Session::cSaveMngr& getSaveMngr() { return mSaveMngr; }
    // True while the debug option that hides the HUD is set. Stand-in until
    // the option lands with the debug pages: never set.
    static bool debugIsHudHidden() { return false; }

    // The counted lock of the home-button menu, kept by the gamestate manager.
    void lockHomeMenu();
    void unlockHomeMenu();
    bool getUseCompiledLua() const { return mUseCompiledLua; }
    void setUseCompiledLua(bool use) { mUseCompiledLua = use; }
    int getAutoRunCount() const { return mAutoRunCount; }
    void setAutoRunCount(int count) { mAutoRunCount = count; }
    int getAutoRunPlayerCount() const { return mAutoRunPlayerCount; }
    void setAutoRunPlayerCount(int count) { mAutoRunPlayerCount = count; }
    float getTimerMultiplier() const { return mTimerMultiplier; }
    void setTimerMultiplier(float factor) { mTimerMultiplier = factor; }

    // Test support.
    static void testClearButtons();

private:
    Entity::cEntityMngr mEntityMngr;
    Session::cSaveMngr mSaveMngr;
    Effects::cParticleMngr_quembra* mParticleMngr = nullptr;
    std::atomic<bool> mLoading{false};
    float mMegabytesFree = 0.0f;
    bool mUseCompiledLua = false;
    int mAutoRunCount = 0;
    int mAutoRunPlayerCount = 0;
    float mTimerMultiplier = 1.0f;
};

} // namespace Gamestate
