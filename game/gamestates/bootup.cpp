/*
 * Runs the boot state: it reads the texture and application configs, plays the splash screens and
 * drives the first loads, sharing its data through the static record gBootup. Two state machines
 * advance once per frame in main_update. updateSplash fades each picture in, shows it and fades it
 * out, and plays movies through the THP player. updateLoading, once the always-on state calls
 * startLoading, creates the game states and three Lua gamestate managers, loads the save game, and
 * then loads the first gamestate of the host, main and paused layers one after another on the
 * async worker. When both machines are finished, a final fade runs, the layers are activated, and
 * control passes to the main Lua gamestate, with main_end handing over the paused layer.
 */
#include "game/gamestates/bootup.h"

#include <cstdio>
#include <new>

#include "entities/anims/comp_anims.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "game/error/error_handler.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/dormant_screens.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/gamestates/lua_gamestate.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/gamestates/wii_lot_check_state.h"
#include "game/heap_table.h"
#include "game/script/script.h"
#include "game/worker/async_work.h"
#include "platform/dvd/dvd.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "render/viewports/view_port.h"
#include "scriptapi/script_api.h"
#include "services/graphics/graphics_2d.h"
#include "services/text/language.h"

namespace Gamestate
{

sBootup gBootup;

namespace
{

// When set, every background load is waited for as soon as it starts.
bool sWaitForLoads = false;

const char* regionSuffix()
{
    return Language::getIsApplicationRegionUs() ? "_US" : "_EU";
}

// A picture named "legal" is the region's.
cFxString<char> withLegalRule(const cFxString<char>& name)
{
    // Only the exact name "legal" changes: it becomes "legal_US" or "legal_EU" depending on the
    // region, and any other name is returned as it is.
    if (name != cFxString<char>("legal"))
        return name;
    cFxString<char> regional(name);
    regional = regional + regionSuffix();
    return regional;
}

float elapsed()
{
    return gBootup.mSimTime - gBootup.mStartTime;
}

void restartStep(int state)
{
    gBootup.mStartTime = gBootup.mSimTime;
    gBootup.mSplashState = state;
}

// Creates the first gamestate of the manager and starts its load; false when
// the layer names none (the host and paused layers are optional).
bool beginFirstLoad(cLuaGamestateMngr* manager)
{
    // Also false when the gamestate cannot be created or the job cannot start, so the next step
    // has nothing to wait for.
    if (manager == nullptr)
        return false;
    const cFxString<char> name = manager->getFirstGamestate();
    if (name.length() == 0)
        return false;
    cLuaGamestate* gamestate = manager->createNewGamestate(name);
    if (gamestate == nullptr || !AsyncWork::begin(cLuaGamestateMngr::async_loadLuaGamestate, gamestate))
        return false;
    // Waited for at once, the load shares no part of the frame with the
    // main thread (the heaps, the random numbers): the same frame follows.
    if (sWaitForLoads)
        AsyncWork::waitForJobToEnd();
    return true;
}

// The load of the manager's first gamestate has finished (or there was none
// to wait for): it becomes current.
bool finishFirstLoad(cLuaGamestateMngr* manager, bool loading)
{
    // With no load running this returns true at once. The wait is skipped while the movie player
    // runs, because starting the player pauses the background thread. The job is found by its
    // function, so it returns false until that load reports finished.
    if (loading)
    {
        if (sWaitForLoads && !gBootup.mMoviePlayerStarted)
            AsyncWork::waitForJobToEnd();
        if (AsyncWork::getState(cLuaGamestateMngr::async_loadLuaGamestate) != AsyncWork::eState_finished)
            return false;
    }
    if (loading && manager != nullptr)
        manager->setCurrentGamestate(manager->getFirstGamestate());
    return true;
}

// Which of the three loads is running.
bool sLoading = false;

} // namespace

cBootup::cBootup(cGamestateMngr& manager, eLayer layer) : iGamestate(manager, eGamestate_bootup, layer, kRenderPasses)
{
    // Records the manager that updateLoading and initPostJournalLoad work with.
    gBootup.mManager = &manager;
}

cBootup::~cBootup()
{
    // The destructor also shuts down a movie player that is still running.
    quitMoviePlayer();
    if (gBootup.mManager == &getGameStateManager())
        gBootup.mManager = nullptr;
}

void cBootup::startLoading()
{
    // Called by the always-on state's main_begin; nothing loads until this is called.
    gBootup.mLoadingState = eBootLoading_requested;
}

void cBootup::setWaitForLoads(bool wait)
{
    // Sets sWaitForLoads.
    sWaitForLoads = wait;
}

void cBootup::main_begin()
{
    cGamestateMngr& manager = getGameStateManager();

    {
        Script::cScript config(cFxString<char>("texture config"), cFxString<char>("@app:Scripts/textureConfig.lua"));
        cFxString<char> legal;
        if (config.tryReadString(cFxString<char>("textureConfig"), cFxString<char>("legal"), legal))
        {
            // The config value gets the region suffix; the group loads only when the Lua text heap
            // exists.
            legal = legal + regionSuffix();
            gBootup.mLegalPath = legal;
            if (Mem::luaTxtResource != nullptr)
                gBootup.mLegalGroup = Graphics::loadTexGroup(legal, *Mem::luaTxtResource);
        }
    }

    gBootup.mAlwaysOn = dynamic_cast<cAlwaysOn*>(manager.getAlwaysOn());
    {
        Script::cScript config(cFxString<char>("Application config"), cFxString<char>("@app:Scripts/appConfig.lua"));
        bool useCompiledLua = false;
        config.tryReadBool(cFxString<char>("appConfig"), cFxString<char>("useCompiledLua"), useCompiledLua);
        if (gBootup.mAlwaysOn != nullptr)
            gBootup.mAlwaysOn->setUseCompiledLua(useCompiledLua);
        // The fastLevelLoading key names an entry in appConfig/fastLevels, whose value is then
        // looked up in the levels list. If levels [0] is "a" and [1] is "b" and the entry is "b",
        // the index is 1 and skipToLevel(1) is called.
        cFxString<char> fastLevelKey;
        if (config.tryReadString(cFxString<char>("appConfig"), cFxString<char>("fastLevelLoading"), fastLevelKey) &&
            fastLevelKey != cFxString<char>("none"))
        {
            cFxString<char> level;
            config.tryReadString(cFxString<char>("appConfig/fastLevels"), fastLevelKey, level);
            // Loading levelConfig.lua into the same script makes levelConfig/levels readable
            // through it.
            config.doFile(cFxString<char>("@app:Scripts/levelConfig.lua"));
            const cFxString<char> levels("levelConfig/levels");
            const int count = config.getChildCount(levels);
            for (int i = 0; i < count; ++i)
            {
                char index[16];
                std::snprintf(index, sizeof index, "[%d]", i);
                cFxString<char> entry;
                if (config.tryReadString(levels, cFxString<char>(index), entry) && entry == level)
                {
                    gBootup.mFastLevelIndex = i;
                    cTitle::skipToLevel(i);
                    std::printf("Fast level mode, level selected (%s)\n", level.getCStr());
                    break;
                }
            }
            // Set even when the key names no level.
            gBootup.mFastLevel = true;
        }
    }

    // Paired with setLoading(false) in main_end, so the disc icon slides in for the whole boot.
    if (gBootup.mAlwaysOn != nullptr)
        gBootup.mAlwaysOn->setLoading(true);

    // The splash script is constructed in the undecided heap with placement new, so main_end must
    // call its destructor and free the block itself.
    if (Mem::undecided != nullptr)
        if (void* block = Mem::undecided->alloc(int(sizeof(Script::cScript))))
            gBootup.mSplashScript = new (block) Script::cScript(cFxString<char>("splash screens"));
    if (gBootup.mSplashScript != nullptr)
    {
        gBootup.mSplashScript->debug_initDebugger();
        gBootup.mSplashScript->exposeCppFuncs(tolua_cLuaGlobalFunctions_open);
        gBootup.mSplashScript->doFile(cFxString<char>("@app:Scripts/splashScreens.lua"));
    }
    // Prepares the first splash screen, which is index 0 after a reset.
    setupNextSplashScreen(gBootup.mSplashIndex);

    Entity::cCompAnims::initInterface();

    // The home menu stays locked for the whole boot; main_end unlocks it through the always-on
    // state.
    manager.lockHomeMenu();
    manager.setDisplayNoHomeMenuIcon(true);
}

int cBootup::splashCount()
{
    // Without a splash script there are no splash screens.
    return gBootup.mSplashScript != nullptr ? gBootup.mSplashScript->getChildCount(cFxString<char>("splashScreens"))
                                            : 0;
}

void cBootup::setupNextSplashScreen(int index)
{
    const int count = splashCount();
    cFxString<char> moviePath;
    if (gBootup.mSplashScript != nullptr)
        gBootup.mSplashScript->tryReadString(cFxString<char>(""), cFxString<char>("moviePath"), moviePath);
    // count is above 0 only when the script exists, so the script is never null inside this
    // branch.
    if (index < count)
    {
        char entry[32];
        std::snprintf(entry, sizeof entry, "splashScreens/[%d]", index);
        bool isMovie = false;
        cFxString<char> fileName;
        gBootup.mSplashScript->tryReadBool(cFxString<char>(entry), cFxString<char>("isMovie"), isMovie);
        gBootup.mSplashScript->tryReadString(cFxString<char>(entry), cFxString<char>("filename"), fileName);
        gBootup.mIsMovie = isMovie;
        gBootup.mFileName = withLegalRule(fileName);
        gBootup.mMovieOpen = false;
        if (!isMovie)
            return;
        // The player starts once for all movies. While it runs, the background thread is paused
        // and the disc icon is hidden.
        if (!gBootup.mMoviePlayerStarted)
        {
            THPSimpleInit(0);
            AsyncWork::pauseBackgroundThread();
            cAlwaysOn::setDiskIconShouldDisplay(false);
            gBootup.mMoviePlayerStarted = true;
        }
        char path[256];
        // The path is the script's moviePath, then the file name, then ".thp": "movies/" and
        // "intro" give "movies/intro.thp".
        std::snprintf(path, sizeof path, "%s%s.thp", moviePath.getCStr(), gBootup.mFileName.getCStr());
        gBootup.mMovieEnded = false;
        // Messages name the movie as the disc spells it.
        const cFxString<char> named = cFxFile::storedSpelling(cFxString<char>("@app:") + path);
        // On failure mMovieOpen stays false, so updateSplash treats the movie as already ended.
        if (!THPSimpleOpen(path))
        {
            FxReportError("Splash movie %s: %s", named.getCStr(), THPHostGetOpenError());
            return;
        }
        THPSimpleGetVideoInfo(&gBootup.mMovieVideoInfo);
        THPSimpleGetAudioInfo(&gBootup.mMovieAudioInfo);
        gBootup.mMovieBufferSize = THPSimpleCalcNeedMemory();
        gBootup.mMovieBuffer = Mem::undecided != nullptr
                                   ? Mem::undecided->allocAligned(int(gBootup.mMovieBufferSize), 32)
                                   : nullptr;
        // When there is no buffer, or the player refuses it, the movie is closed and so counts as
        // ended.
        if (gBootup.mMovieBuffer == nullptr || !THPSimpleSetBuffer(gBootup.mMovieBuffer))
        {
            FxReportError("Splash movie %s: no room for its %u bytes", named.getCStr(),
                          gBootup.mMovieBufferSize);
            closeMovie();
            return;
        }
        THPSimpleAudioStart();
        THPSimpleGetHeader(&gBootup.mMovieHeader);
        gBootup.mMovieOpen = true;
        return;
    }
    // Past the last entry the file name is cleared and the player is stopped; callers then see the
    // empty name and mark the splashes done.
    gBootup.mFileName = cFxString<char>("");
    gBootup.mIsMovie = false;
    quitMoviePlayer();
}

void cBootup::quitMoviePlayer()
{
    // Undoes what starting the player did: resumes the background thread and shows the disc icon
    // again.
    if (!gBootup.mMoviePlayerStarted)
        return;
    closeMovie();
    THPSimpleQuit();
    gBootup.mMoviePlayerStarted = false;
    AsyncWork::resumeBackgroundThread();
    cAlwaysOn::setDiskIconShouldDisplay(true);
}

void cBootup::closeMovie()
{
    // Audio and loading are stopped only for a movie that fully opened; the buffer is freed with
    // the size it was allocated with.
    if (gBootup.mMovieOpen)
    {
        THPSimpleAudioStop();
        THPSimpleLoadStop();
    }
    THPSimpleClose();
    if (gBootup.mMovieBuffer != nullptr && Mem::undecided != nullptr)
        Mem::undecided->freeAligned(gBootup.mMovieBuffer, int(gBootup.mMovieBufferSize));
    gBootup.mMovieBuffer = nullptr;
    gBootup.mMovieBufferSize = 0;
    gBootup.mMovieOpen = false;
}

void cBootup::onSplashMovieEnd()
{
    // Goes on to fading out, whose end moves to the next splash screen.
    closeMovie();
    gBootup.mMovieEnded = true;
    restartStep(eSplash_fadingOut);
}

void cBootup::checkDrive()
{
    // Unlike the always-on disc check, a fatal drive error also counts here.
    const int32_t status = DVDGetDriveStatus();
    if (status == kDvdStatusFatalError || status == kDvdStatusNoDisc || status == kDvdStatusWrongDisc ||
        status == kDvdStatusRetry)
        Error::gErrorInterface.handleError(nullptr, cFxFile::cErrorCallbackInterface::kDriveNotReady);
}

eGamestate cBootup::main_update(float simTime, float dt)
{
    // The drive is looked at every frame of the boot, on this thread, before
    // the splash screens read the disc: the movie reads it while the frame
    // is drawn, where a read that the drive does not serve would wait for
    // ever, and a fatal drive between two of its reads would pass unseen.
    checkDrive();
    // mSimTime must be set before updateSplash, because elapsed() reads it.
    gBootup.mSimTime = simTime;
    updateSplash(dt);
    return updateLoading();
}

void cBootup::updateSplash(float dt)
{
    // A movie that cannot be opened has ended before its first frame.
    if (gBootup.mIsMovie && !gBootup.mMovieOpen && !gBootup.mMovieEnded &&
        gBootup.mSplashState <= eSplash_showing)
    {
        onSplashMovieEnd();
        return;
    }
    // Each step times itself from restartStep, so elapsed() measures time since the current step
    // began.
    switch (gBootup.mSplashState)
    {
    case eSplash_start:
        // An empty list: only the loading is waited for.
        if (gBootup.mFileName.length() == 0)
        {
            cAlwaysOn::setDiskIconShouldDisplay(true);
            gBootup.mSplashState = eSplash_done;
            break;
        }
        restartStep(eSplash_fadingIn);
        break;
    case eSplash_fadingIn:
        if (elapsed() > gBootup.mFadeTime)
            restartStep(eSplash_showing);
        break;
    case eSplash_showing:
        // A movie stays in showing until onSplashMovieEnd moves it on; a picture stays until its
        // display time has passed.
        if (gBootup.mIsMovie || elapsed() <= gBootup.mDisplayTime)
            break;
        // The last screen skips fading out: it goes straight to done, and the final fade later
        // covers it.
        if (gBootup.mSplashIndex >= splashCount() - 1)
        {
            cAlwaysOn::setDiskIconShouldDisplay(true);
            gBootup.mSplashState = eSplash_done;
            quitMoviePlayer();
        }
        else
            restartStep(eSplash_fadingOut);
        break;
    case eSplash_fadingOut:
        // When the fade ends, the next screen is set up; an empty name means the list is finished.
        if (elapsed() > gBootup.mFadeTime)
        {
            ++gBootup.mSplashIndex;
            setupNextSplashScreen(gBootup.mSplashIndex);
            if (gBootup.mFileName.length() == 0)
            {
                cAlwaysOn::setDiskIconShouldDisplay(true);
                gBootup.mSplashState = eSplash_done;
            }
            else
                restartStep(eSplash_fadingIn);
        }
        break;
    case eSplash_finalFade:
        // Four units a second makes the final fade last a quarter second: with a dt of 1/60 it
        // takes 15 frames.
        gBootup.mFinalFade += 4.0f * dt;
        if (gBootup.mFinalFade >= 1.0f)
        {
            gBootup.mFinalFade = 1.0f;
            gBootup.mSplashState = eSplash_fadedOut;
        }
        break;
    default:
        break;
    }
}

eGamestate cBootup::updateLoading()
{
    cGamestateMngr* manager = gBootup.mManager;
    // One step runs per frame, in this order: requested, save game, start host, host, main,
    // paused, wait for splashes, wait for the final fade. Each layer's load starts only after the
    // previous one finishes.
    switch (gBootup.mLoadingState)
    {
    case eBootLoading_requested:
        initPostJournalLoad();
        gBootup.mLoadingState = eBootLoading_saveGame;
        break;
    case eBootLoading_saveGame:
        if (manager != nullptr && manager->getAlwaysOn() != nullptr)
            loadSaveGame(*manager);
        gBootup.mLoadingState = eBootLoading_startHost;
        break;
    case eBootLoading_startHost:
        // sLoading records whether this layer's load really started, so finishFirstLoad knows
        // whether there is anything to wait for.
        sLoading = beginFirstLoad(gBootup.mHostMngr);
        gBootup.mLoadingState = eBootLoading_host;
        break;
    case eBootLoading_host:
        if (finishFirstLoad(gBootup.mHostMngr, sLoading))
        {
            sLoading = beginFirstLoad(gBootup.mMainMngr);
            gBootup.mLoadingState = eBootLoading_main;
        }
        break;
    case eBootLoading_main:
        if (finishFirstLoad(gBootup.mMainMngr, sLoading))
        {
            sLoading = beginFirstLoad(gBootup.mPausedMngr);
            gBootup.mLoadingState = eBootLoading_paused;
        }
        break;
    case eBootLoading_paused:
        if (finishFirstLoad(gBootup.mPausedMngr, sLoading))
        {
            sLoading = false;
            gBootup.mLoadingState = eBootLoading_waitForSplashes;
        }
        break;
    case eBootLoading_waitForSplashes:
        // The final fade starts only when the loads are finished and the splashes are done.
        if (gBootup.mSplashState == eSplash_done)
        {
            gBootup.mLoadingState = eBootLoading_waitForFinalFade;
            gBootup.mSplashState = eSplash_finalFade;
        }
        break;
    case eBootLoading_waitForFinalFade:
        if (gBootup.mSplashState != eSplash_fadedOut || manager == nullptr)
            break;
        // Every layer's current gamestate is activated before the manager is told which states
        // come first.
        for (cLuaGamestateMngr* layer : {gBootup.mMainMngr, gBootup.mHostMngr, gBootup.mPausedMngr})
            if (layer != nullptr && layer->getCurrentGamestate() != nullptr)
                layer->getCurrentGamestate()->onActivated();
        manager->setFirstState(eGamestate_luaGamestate, eLayer_main);
        if (gBootup.mHostMngr != nullptr && gBootup.mHostMngr->getCurrentGamestate() != nullptr)
            manager->setFirstState(eGamestate_hostGamestate, eLayer_host);
        // The paused layer comes after the main one in the manager's frame:
        // requested now it would begin a frame before the other two.
        gBootup.mHandOverPaused =
            gBootup.mPausedMngr != nullptr && gBootup.mPausedMngr->getCurrentGamestate() != nullptr;
        return eGamestate_luaGamestate;
    default:
        break;
    }
    return eGamestate_bootup;
}

void cBootup::initPostJournalLoad()
{
    cGamestateMngr* manager = gBootup.mManager;
    if (manager == nullptr)
        return;
    // Without a manager nothing is created; the null layer managers are then passed over by
    // beginFirstLoad and finishFirstLoad.
    gBootup.mAttract = new cAttract(*manager);
    gBootup.mTitle = new cTitle(*manager);
    gBootup.mGameWon = new cGameWon(*manager);
    gBootup.mExplore = new cExplore(*manager);
    gBootup.mHomeMenu = new cWiiLotCheckState(*manager);
    gBootup.mMainMngr = new cLuaGamestateMngr(*manager, eGamestate_luaGamestate);
    gBootup.mHostMngr = new cLuaGamestateMngr(*manager, eGamestate_hostGamestate);
    gBootup.mPausedMngr = new cLuaGamestateMngr(*manager, eGamestate_pausedGamestate);
}

float cBootup::getSplashAlpha()
{
    // -1 means no picture to draw: there is no file, or a movie is playing.
    if (gBootup.mFileName.length() == 0 || gBootup.mIsMovie)
        return -1.0f;
    switch (gBootup.mSplashState)
    {
    case eSplash_fadingIn:
        // With a fade time of 0.5 s and 0.2 s elapsed, alpha is 0.4 while fading in and 0.6 while
        // fading out.
        return elapsed() / gBootup.mFadeTime;
    case eSplash_showing:
    case eSplash_done:
        return 1.0f;
    case eSplash_fadingOut:
        return 1.0f - elapsed() / gBootup.mFadeTime;
    case eSplash_finalFade:
        return 1.0f - gBootup.mFinalFade;
    default:
        return -1.0f;
    }
}

void cBootup::main_render(eRenderPass pass)
{
    // Draws only in the fixed-screens pass: a plain white full-screen quad first, then the splash
    // on top of it.
    if (pass != eRenderPass_fixedScreens)
        return;
    Graphics::resetRenderStates();
    Graphics::renderQuad(cHcColour(1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
    renderSplashScreen();
}

void cBootup::renderSplashScreen()
{
    // Nothing is drawn before the first step starts or after the final fade has ended.
    if (gBootup.mSplashState == eSplash_start || gBootup.mSplashState == eSplash_fadedOut ||
        gBootup.mFileName.length() == 0)
        return;
    if (!gBootup.mIsMovie)
    {
        const float alpha = getSplashAlpha();
        const cFxVector2 size = Graphics::getViewportSize();
        Graphics::renderQuad(cHcPrimCoord{0.0f, 0.0f}, cHcPrimCoord{size.x, size.y},
                             cFxName<char>(gBootup.mFileName.getCStr()), cHcColour(1.0f, 1.0f, 1.0f, alpha),
                             cHcUV{0.0f, 0.0f}, cHcUV{1.0f, 1.0f}, 0.0f);
        return;
    }
    if (gBootup.mMovieEnded || !gBootup.mMovieOpen)
        return;
    // The player is asked to preload again when decoding reports a read-ahead or direct read.
    const int32_t decoded = THPSimpleDecode(0);
    if (decoded == THP_SIMPLE_DECODE_READ_AHEAD || decoded == THP_SIMPLE_DECODE_READ_DIRECT)
        THPSimplePreLoad(false);
    cHcDrawInterface::mSingleInstance.setTarget(gHcMainViewPort, false);
    Graphics::resetRenderStates();
    // The movie ends on a decode error or once the drawn frame is the last one: with 300 frames,
    // drawing frame 299 ends it.
    const int32_t drawn = THPSimpleDrawCurrentFrame(&cHcDisplayManager::mSingleInstance.mRenderMode, 0, 0,
                                                    kMovieWidth, kMovieHeight);
    // A frame that will not decode ends the movie rather than holding it.
    if (decoded == THP_SIMPLE_DECODE_ERROR || uint32_t(drawn + 1) >= gBootup.mMovieHeader.numFrames)
        onSplashMovieEnd();
}

void cBootup::main_end()
{
    // Frees the legal textures, the splash script and the movie player, then releases the
    // home-menu lock and the loading count taken in main_begin.
    if (gBootup.mLegalGroup != nullptr)
        cHcTexture::removeGroup(gBootup.mLegalGroup);
    gBootup.mLegalGroup = nullptr;
    if (gBootup.mSplashScript != nullptr)
    {
        gBootup.mSplashScript->~cScript();
        if (Mem::undecided != nullptr)
            Mem::undecided->free(gBootup.mSplashScript, int(sizeof(Script::cScript)));
        gBootup.mSplashScript = nullptr;
    }
    quitMoviePlayer();
    if (gBootup.mAlwaysOn != nullptr)
    {
        gBootup.mAlwaysOn->unlockHomeMenu();
        gBootup.mAlwaysOn->setLoading(false);
    }
    // The paused layer is handed over here, a frame after the other layers, as noted in
    // updateLoading.
    if (gBootup.mHandOverPaused && gBootup.mManager != nullptr)
        gBootup.mManager->setFirstState(eGamestate_pausedGamestate, eLayer_paused);
    gBootup.mHandOverPaused = false;
}

void cBootup::loadSaveGame(cGamestateMngr& manager)
{
    // Loads only when profile slot 0 has no save yet; the load function is called directly, so it
    // runs on this thread.
    auto* alwaysOn = dynamic_cast<cAlwaysOn*>(manager.getAlwaysOn());
    if (alwaysOn == nullptr)
        cDebugStream::stopMsg("Gamestate::cBootup: the save game loads before the always-on state exists");
    // Once for the always-on state's save manager.
    if (alwaysOn->getSaveMngr().getProfileSave(0) != nullptr)
        return;
    cAlwaysOn::async_loadSaveGame(alwaysOn);
    alwaysOn->getSaveMngr().useProfileSaveSlot(0, cFxString<char>("VEYLA"));
}

void cBootup::testReset()
{
    // Resets the record and the file's static flags to their initial values.
    gBootup = sBootup();
    sLoading = false;
    sWaitForLoads = false;
}

} // namespace Gamestate
