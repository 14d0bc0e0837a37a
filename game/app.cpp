#include "game/app.h"

#include <cstdio>

#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "entities/anims/comp_anims.h"
#include "entities/audio/audio_entities.h"
#include "entities/herding/chicken_run.h"
#include "entities/lua/line_renderer.h"
#include "entities/screen/hud_visibility.h"
#include "foundation/singleton.h"
#include "game/error/error_handler.h"
#include "game/frame_loop.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/bootup.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/gamestates/lua_gamestate.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/gamestates/strap_usage_screen.h"
#include "game/heap_table.h"
#include "game/input_source.h"
#include "game/rom_font/rom_font.h"
#include "game/script/script.h"
#include "game/worker/async_work.h"
#include "services/refcount/ref_count.h"
#include "platform/os/reset.h"
#include "platform/sc/sc.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_statistics.h"
#include "render/shaders/shader.h"
#include "render/textures/texture.h"
#include "render/viewports/view_port.h"
#include "scene/animation/animation.h"
#include "scene/draw_start_up.h"
#include "scene/geometry/geometry.h"
#include "scriptapi/script_api.h"
#include "services/audio/audio_manager.h"
#include "services/debug/memory_report.h"
#include "services/input/input_manager.h"
#include "services/save/load_save.h"
#include "services/text/fonts.h"
#include "services/text/language.h"

OSThread* gMainThread = nullptr;
namespace
{

char sStartProblem[512] = {};

bool exists(const cFxString<char>& path)
{
    cFxFile::sAttrs attributes;
    return cFxFile::getAttrs(cFxPath(path), attributes);
}

// A configuration that is missing or names no first gamestate: recorded.
void recordConfigProblem(const cFxString<char>& configPath)
{
    const char* config = configPath.getCStr();
    cFxString<char> first;
    if (!exists(configPath))
        std::snprintf(sStartProblem, sizeof sStartProblem,
                      "the disc has no %s, which names the first gamestate", config);
    else if (!Script::cScript(cFxString<char>("level config"), configPath)
                  .tryReadString(cFxString<char>("levelConfig"), cFxString<char>("initialGamestate"), first))
        std::snprintf(sStartProblem, sizeof sStartProblem,
                      "%s names no first gamestate (levelConfig.initialGamestate)", config);
}

// The main layer must start; the host and paused layers are optional.
void recordStartProblem(const Gamestate::cLuaGamestateMngr& manager)
{
    const char* config = manager.getConfigPath().getCStr();
    const Gamestate::cLuaGamestate* first = manager.getCurrentGamestate();
    if (first == nullptr && !exists(manager.getConfigPath()))
        std::snprintf(sStartProblem, sizeof sStartProblem,
                      "the disc has no %s, which names the first gamestate", config);
    else if (first == nullptr)
        std::snprintf(sStartProblem, sizeof sStartProblem,
                      "%s names no first gamestate (levelConfig.initialGamestate)", config);
    else if (!first->getScriptLoaded())
        std::snprintf(sStartProblem, sizeof sStartProblem, "the first gamestate \"%s\" did not load (%s)",
                      first->getGamestateName().getCStr(),
                      cFxFile::storedSpelling(cFxString<char>::format("@app:scripts/gamestates/%s.lua",
                                                                      first->getGamestateName().getCStr()))
                          .getCStr());
}

} // namespace

void appCheckDiscCanStart()
{
    // Power and reset must stop a configuration script that never returns
    // (appInit installs the same callbacks).
    OSSetResetCallback(Gamestate::cAlwaysOn::resetCallback);
    OSSetPowerCallback(Gamestate::cAlwaysOn::powerCallback);
    recordConfigProblem(cFxString<char>("@app:Scripts/levelConfig.lua"));
}

const char* appStartProblem()
{
    return sStartProblem[0] != '\0' ? sStartProblem : nullptr;
}

void appInit(bool skipBoot)
{
    using namespace Gamestate;

    gMainThread = OSGetCurrentThread();
    OSSetResetCallback(cAlwaysOn::resetCallback);
    OSSetPowerCallback(cAlwaysOn::powerCallback);

    if (cFxCompactingMemoryManager* compacting = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt())
        compacting->setThreadSafety(true);
    cFxString<char>::setThreadSafety(true);
    cFxString<char16_t>::setThreadSafety(true);
    cHcTexture::setThreadSafety(true);
    cAnimation::mIsThreadSafe = true;
    cHcShader::mIsThreadSafe = true;
    cHcGeometry::mIsThreadSafe = true;

    cHcDisplayManager::mSingleInstance.mMinRetracesPerFrame = 1;
    gGameLoopDrawFunction = appDraw;
    gGameLoopUpdateFunction = appUpdate;

    RomFont::initRomFont();
    hcDrawLoadShaders();
    Mem::initHeaps();
    // Levels load on the worker before the always-on state first updates:
    // the shared model tables must exist before the first gamestate loads.
    RefCount::init();
    AsyncWork::init();
    Language::setBackgroundWorkQuery(AsyncWork::isDoingWork);
    Language::setLocalisedAudioReload(Entity::reloadLocalisedAudio);
    Language::init();
    Audio::cAudioManager::setAsyncLoadingCountQuery(cLuaGamestateMngr::getAsyncLoadingCount);
    LoadSave::setNandErrorLoop([] { Error::gErrorInterface.handleNandErrors(); });
    Entity::setHudHiddenQuery(Gamestate::cAlwaysOn::debugIsHudHidden);
    Entity::cCompAnims::mOpenInterfaceBinding = tolua_cCompAnimsInterface_open;
    Entity::cLuaLineRenderer::mOpenBinding = tolua_cLuaLineRenderer_open;
    LoadSave::init();
    Font::initAllFonts();
    cInputManager::init();
    // The herding game's dogs follow the pointers of the current controller.
    Entity::cChickenRun::setPointerSource(
        [](unsigned int channel, int& x, bool& xValid, int& y, bool& yValid)
        {
            const iInputController* controller = cInputManager::getCurrentInputControllerPtr();
            if (controller == nullptr)
                return false;
            x = controller->getCursorScreenX(xValid, channel);
            y = controller->getCursorScreenY(yValid, channel);
            return true;
        });

    gGamestateMngr = new cGamestateMngr();
    gGamestateMngr->loadLotCheckResources();
    cInputManager::setOnHomeButtonPressedCallback(cGamestateMngr::onHomeButtonPressed);

    // The boot state first: the always-on state looks it up when it is built.
    new cBootup(*gGamestateMngr);
    new cAlwaysOn(*gGamestateMngr);
    new cStrapUsageScreen(*gGamestateMngr);
    gGamestateMngr->setFirstState(eGamestate_alwaysOn, eLayer_alwaysOn);
    if (!skipBoot)
    {
        gGamestateMngr->setFirstState(eGamestate_strapusage, eLayer_main);
        // The boot loads the layers later; a disc whose main layer names no
        // first gamestate was refused before (appCheckDiscCanStart).
        return;
    }
    // The boot's loading, done here: the other gamestates, the save game
    // (the gamestates' g_save needs the profile) and each scripted layer,
    // installed once its first gamestate is loaded.
    // The levels load their sound projects here, before the always-on state
    // first updates and starts the event system: start it now.
    Audio::cAudioManager::audioManager_init();
    cBootup::initPostJournalLoad();
    cBootup::loadSaveGame(*gGamestateMngr);
    for (eGamestate type : {eGamestate_hostGamestate, eGamestate_luaGamestate, eGamestate_pausedGamestate})
    {
        auto* manager = static_cast<cLuaGamestateMngr*>(gGamestateMngr->getState(type));
        if (manager->loadFirstGamestate())
            gGamestateMngr->setFirstState(type, manager->getLayer());
        if (type == eGamestate_luaGamestate)
            recordStartProblem(*manager);
    }
}

void appMain()
{
    Debug::initDebug();
    cHcDrawStatistics::getIt();
    hcDrawBeginFirstFrame();
    cHcDisplayManager::mSingleInstance.mMinRetracesPerFrame = 1;
    gameLoop();
}

void appUpdate()
{
    // Replays count updates, not loop turns: a turn without an update
    // (the display not active) must not swallow a frame of input.
    beginInputFrame();
    gGamestateMngr->update(gHcSimulationTime);
}

void appDraw()
{
    gGamestateMngr->render();
}

void hcInitialiaseSingleViewPort()
{
    gHcMainViewPort = cHcDisplayManager::mSingleInstance.createViewPort();
}

cFxString<char> getTextureSuffixFromLanguagePath()
{
    const bool us = Language::getIsApplicationRegionUs();
    switch (SCGetLanguage())
    {
    case SC_LANG_ENGLISH:
        return cFxString<char>("English");
    case SC_LANG_GERMAN:
        return cFxString<char>("German");
    case SC_LANG_FRENCH:
        return cFxString<char>(us ? "French_US" : "French_EU");
    case SC_LANG_SPANISH:
        return cFxString<char>(us ? "Spanish_US" : "Spanish_EU");
    case SC_LANG_ITALIAN:
        return cFxString<char>("Italian");
    case SC_LANG_DUTCH:
        return cFxString<char>("Dutch");
    default:
        return cFxString<char>("");
    }
}

void appTidyup()
{
    // A script running on the worker must end for the worker to be joined.
    Script::stopRunningScripts();
    AsyncWork::deinit();
    if (gGamestateMngr != nullptr)
    {
        gGamestateMngr->unLoadLotCheckResources();
        delete gGamestateMngr;
        gGamestateMngr = nullptr;
    }
    Audio::cAudioManager::audioManager_deinit();
    if (gHcMainViewPort != nullptr)
    {
        gHcMainViewPort->~cHcViewPort();
        gHcMainMemory->freeAligned(gHcMainViewPort, sizeof(cHcViewPort));
        gHcMainViewPort = nullptr;
    }
}

void appRegisterCustomSceneGraph() {}

void appAddCustomVisitorDispatches() {}
