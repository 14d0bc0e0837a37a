// The boot, on the main layer after the strap notice: it shows the splash
// screens of "@app:Scripts/splashScreens.lua" (pictures fading in and out of
// white, movies frame by frame) while it reads the application
// configuration, creates every other gamestate, loads the save game and
// loads, one after another on the worker, the first Lua gamestate of the
// host, main and paused layers. When both are through it hands layers 1, 2
// and 3 to the three Lua gamestate managers in one frame.
#pragma once

#include <cstdint>

#include "foundation/text/string.h"
#include "game/gamestates/gamestate.h"
#include "platform/thp/thp.h"

class cHcTextureGroup;

namespace Script
{
class cScript;
}

namespace Gamestate
{

class cAlwaysOn;
class cAttract;
class cExplore;
class cGameWon;
class cLuaGamestateMngr;
class cTitle;
class cWiiLotCheckState;

enum eSplashState : int
{
    eSplash_start = 0,
    eSplash_fadingIn = 1,
    eSplash_showing = 2,
    eSplash_fadingOut = 3,
    eSplash_done = 4,
    eSplash_finalFade = 5,
    eSplash_fadedOut = 6,
};

enum eBootLoadingState : int
{
    eBootLoading_idle = 0,
    eBootLoading_requested = 1,
    eBootLoading_saveGame = 4,
    eBootLoading_startHost = 5,
    eBootLoading_host = 6,
    eBootLoading_main = 7,
    eBootLoading_paused = 8,
    eBootLoading_waitForFinalFade = 9,
    eBootLoading_waitForSplashes = 10,
};

// The boot's data, one static record.
struct sBootup
{
    cGamestateMngr* mManager = nullptr;
    int mSplashState = eSplash_start;
    int mLoadingState = eBootLoading_idle;
    float mSimTime = 0.0f;
    bool mFastLevel = false;
    int mFastLevelIndex = -1;
    cTitle* mTitle = nullptr;
    cAlwaysOn* mAlwaysOn = nullptr;
    cAttract* mAttract = nullptr;
    cGameWon* mGameWon = nullptr;
    cExplore* mExplore = nullptr;
    cWiiLotCheckState* mHomeMenu = nullptr;
    cLuaGamestateMngr* mMainMngr = nullptr;
    cLuaGamestateMngr* mHostMngr = nullptr;
    cLuaGamestateMngr* mPausedMngr = nullptr;
    float mStartTime = 0.0f;
    cHcTextureGroup* mLegalGroup = nullptr;
    cFxString<char> mLegalPath;
    Script::cScript* mSplashScript = nullptr;
    cFxString<char> mFileName;
    int mSplashIndex = 0;
    float mFinalFade = 0.0f;
    float mFadeTime = 0.25f;
    float mDisplayTime = 0.5f;
    bool mIsMovie = false;
    bool mMovieEnded = false;
    bool mMoviePlayerStarted = false;
    THPHeader mMovieHeader{};
    THPVideoInfo mMovieVideoInfo{};
    THPAudioInfo mMovieAudioInfo{};
    void* mMovieBuffer = nullptr;
    uint32_t mMovieBufferSize = 0;
    // Host: the movie of the current entry is open (one that cannot be
    // opened counts as ended at once).
    bool mMovieOpen = false;
    // Host: the paused layer's first state is requested as the boot ends, so
    // that it begins in the same frame as the host and main layers'.
    bool mHandOverPaused = false;
};

extern sBootup gBootup;

class cBootup : public iGamestate
{
public:
    static constexpr int kRenderPasses = 0x8;
    static constexpr int kMovieWidth = 640;
    static constexpr int kMovieHeight = 448;

    explicit cBootup(cGamestateMngr& manager, eLayer layer = eLayer_main);
    ~cBootup() override;

    void main_begin() override;
    eGamestate main_update(float simTime, float dt) override;
    // Pass 8: white over the whole view, then the splash.
    void main_render(eRenderPass pass) override;
    void main_end() override;

    // Called at the end of the always-on state's first begin.
    static void startLoading();
    // Creates the dormant screens, the home-menu state and the three Lua
    // gamestate managers, each registering itself.
    static void initPostJournalLoad();
    static void setupNextSplashScreen(int index);
    static void updateSplash(float dt);
    static eGamestate updateLoading();
    static void renderSplashScreen();
    static void onSplashMovieEnd();

    // The save-game stage of the loading: loads the profile on the calling
    // (main) thread, then selects slot 0 named "VEYLA". Runs once for the
    // always-on state's save manager, which the manager must hold.
    static void loadSaveGame(cGamestateMngr& manager);

    // Runs that repeat exactly (headless, or replaying input) keep game time
    // to one frame a frame: there the boot waits for each of its loads as
    // soon as it begins, however long it takes, so that the hand-over comes
    // at the same frame in every run. Never while a movie holds the worker.
    static void setWaitForLoads(bool wait);

    // The picture alpha of the splash state now; -1 when nothing is drawn.
    static float getSplashAlpha();
    // Test support: back to the record's defaults.
    static void testReset();

private:
    static void quitMoviePlayer();
    // A drive that reports an error (the fatal one too) is waited on here,
    // on the error screen, before anything of the frame reads the disc.
    static void checkDrive();
    static void closeMovie();
    static int splashCount();
};

} // namespace Gamestate
