/*
 * Runs the permanent game state, keeping all of its data in the static record gAlwaysOn so that
 * static callbacks and other threads can reach it. The constructor makes the long-lived managers;
 * main_begin builds the script, its entity owner, the safe zone and cursor camera, and the
 * debug-menu entries, then asks the boot state to start loading. Each main_update handles storage
 * errors, the disc check and the reset and power buttons, calls the script's onUpdate, updates the
 * entities and audio, moves the disc icon along its curve and refreshes the debug figures.
 * main_render draws in the debug and notices passes only, and main_end and the destructor tear
 * everything down in reverse order.
 */
#include "game/gamestates/always_on.h"

#include <cctype>

#include "entities/camera/camera.h"
#include "entities/effects/particle_manager.h"
#include "entities/entity.h"
#include "entities/factory.h"
#include "entities/screen/safe_zone.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "game/error/error_handler.h"
#include "game/gamestates/bootup.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/heap_table.h"
#include "game/script/post_office.h"
#include "game/script/script.h"
#include "platform/dvd/dvd.h"
#include "platform/os/reset.h"
#include "platform/vi/vi.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "scriptapi/lua_context.h"
#include "scriptapi/script_api.h"
#include "scriptapi/script_structs.h"
#include "services/audio/audio_manager.h"
#include "services/debug/debug_menu.h"
#include "services/debug/memory_report.h"
#include "services/graphics/graphics_2d.h"
#include "services/input/cursor.h"
#include "services/input/input_manager.h"
#include "services/refcount/ref_count.h"
#include "services/save/save_mngr.h"
#include "services/text/fonts.h"
#include "services/text/language.h"

namespace Gamestate
{

sAlwaysOn gAlwaysOn;

// Indexed by eCursorType, so its order must match the enum; the last entry is empty, which makes
// renderCursor draw nothing for the none type.
const char* const sAlwaysOn::mCursorTextures[cAlwaysOn::eCursorType_count] = {
    "invalid_name",           "cursorWand_fat", "cursorMerlins_wand_fat", "cursorMagnifying_glass",
    "cursorHand",             "cursorOpen_door", "cursorLock",            "cursorAthame",
    "cursorTalk",             "cursorCutscene", "cursorJournal",          "cursorWalk_off_screen",
    "customName",             "",
};

namespace
{

// The button flags are written from a signal handler, where only lock-free atomics can be used;
// the build fails if the platform's atomic<bool> is not lock-free.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

constexpr const char* kScriptPath = "@app:Scripts/alwaysOn.lua";
constexpr const char* kTextureConfigPath = "@app:Scripts/textureConfig.lua";
constexpr const char* kCursorCameraName = "CursorCamera";
constexpr float kDiscCheckPeriod = 1.0f;
// 1048576 is 2 to the 20th, so 3145728 free bytes show as 3.0.
constexpr float kBytesToMegabytes = 1.0f / 1048576.0f;

bool isDiscErrorStatus(int status)
{
    return status == kDvdStatusNoDisc || status == kDvdStatusWrongDisc || status == kDvdStatusRetry;
}

// Compares characters until either string ends, and is true only if both end together:
// "cursorcamera" matches "CursorCamera", but "CursorCameraX" does not. The unsigned char casts
// keep tolower defined for bytes above 127.
bool equalsIgnoringCase(const cFxString<char>& text, const char* other)
{
    int i = 0;
    for (; i < text.length() && other[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return i == text.length() && other[i] == '\0';
}

// Gives 0 for a heap that is not in the table or has no heap object, so the debug menu shows 0
// rather than failing.
float heapMegabytesFree(const char* name)
{
    const Mem::sMemTableEntry* entry = Mem::getTableEntry(name);
    if (entry == nullptr || entry->mHeap == nullptr)
        return 0.0f;
    return static_cast<float>(entry->mHeap->getFreeBytes()) * kBytesToMegabytes;
}

// Asset loads go to the always-on heap when it exists, and to main memory otherwise.
cFxMemoryHeap& assetHeap()
{
    return Mem::alwaysOn != nullptr ? *Mem::alwaysOn : *static_cast<cFxMemoryHeap*>(gHcMainMemory);
}

// The entities of the owner, then the owner, so that no list is given back
// with entities in it.
void destroyOwner()
{
    // Returns at once when no owner exists, so main_end and a later destructor do not destroy it
    // twice; the safe-zone and camera pointers are cleared because they refer to entities of this
    // owner.
    sAlwaysOn& self = gAlwaysOn;
    if (self.mOwner == nullptr)
        return;
    Entity::cIterator it(*self.mOwner);
    while (it.next())
    {
        (*it)->unloadAssets();
        (*it)->destroy();
    }
    self.mSafeZone = nullptr;
    self.mCursorCamera = nullptr;
    delete self.mOwner;
    self.mOwner = nullptr;
}

// Defaults to true, so an entity is updated and drawn unless the script sets the field to false
// under the entity's full name.
bool readEntityFlag(const Entity::iEntity& entity, const char* field)
{
    bool value = true;
    gAlwaysOn.mScript->tryReadBool(entity.getFullName(), field, value);
    return value;
}

} // namespace

// mBootup is null if the registered boot state is not a cBootup, because dynamic_cast returns null
// for pointers of the wrong type.
cAlwaysOn::cAlwaysOn(cGamestateMngr& manager, eLayer layer)
    : iGamestate(manager, eGamestate_alwaysOn, layer, kRenderPasses)
{
    sAlwaysOn& self = gAlwaysOn;
    self.mManager = &manager;
    self.mBootup = dynamic_cast<cBootup*>(manager.getBootup());
    self.mEntityMngr = new Entity::cEntityMngr();
    self.mParticleMngr = new Effects::cParticleMngr_quembra();
    self.mSaveMngr = new Session::cSaveMngr();
    self.mDiscCheckTimer.store(0.0f);
}

// The owner's entities go before the entity manager they were created on. mManager is cleared only
// while it still points at this state's manager.
cAlwaysOn::~cAlwaysOn()
{
    sAlwaysOn& self = gAlwaysOn;
    delete self.mSaveMngr;
    self.mSaveMngr = nullptr;
    delete self.mParticleMngr;
    self.mParticleMngr = nullptr;
    destroyOwner();
    delete self.mEntityMngr;
    self.mEntityMngr = nullptr;
    delete self.mScript;
    self.mScript = nullptr;
    if (self.mManager == &getGameStateManager())
        self.mManager = nullptr;
}

// The debug menu, refcounting, error and audio systems are started before any entity or script
// uses them.
void cAlwaysOn::main_begin()
{
    sAlwaysOn& self = gAlwaysOn;
    Debug::menuInit();
    RefCount::init();
    Error::gErrorInterface.initialise();
    Audio::cAudioManager::audioManager_init();

    self.mOwner = new Entity::iEntityOwner(*self.mEntityMngr, kOwnerCapacity, "alwaysOn");
    self.mScript = new Script::cScript(cFxString<char>("alwaysOn script"));
    self.mSafeZone = Entity::iEntity::create<Entity::cSafeZone>(nullptr, *self.mOwner, cFxString<char>("SafeZone"));

    // The C++ functions are exposed before doFile, so the script can call them while it loads;
    // g_alwaysOn exists only after doFile has run.
    Lua::luaGlobalFunctions_init3(*self.mOwner, *self.mScript);
    self.mScript->exposeCppFuncs(tolua_cLuaGlobalFunctions_open);
    self.mScript->exposeCppFuncs(Script::tolua_cPostOffice_open);

    self.mScript->doFile(cFxString<char>(kScriptPath));
    Entity::luaFactory_createAllEntitiesInTable(*self.mOwner, *self.mScript, cFxString<char>("g_alwaysOn"),
                                                nullptr);
    {
        // Assets load only after every entity has been created from the table.
        Entity::cIterator it(*self.mOwner);
        while (it.next())
            (*it)->loadAssets(assetHeap());
    }
    // The loop does not break, so if several cameras match, the last one found wins.
    self.mCursorCamera = nullptr;
    {
        Entity::cIterator it(*self.mOwner, Entity::cCamera::Type);
        while (it.next())
            if (equalsIgnoringCase((*it)->getName(), kCursorCameraName))
                self.mCursorCamera = static_cast<Entity::cCamera*>(*it);
    }

    {
        // The config script is local, so it is freed when this block ends; the permanent texture
        // group is loaded only if the field exists.
        const Script::cScript textureConfig(cFxString<char>("texture config"), cFxString<char>(kTextureConfigPath));
        cFxString<char> permanent;
        if (textureConfig.tryReadString("textureConfig", "permanent", permanent))
            Graphics::loadTexGroup(permanent, assetHeap());
    }

    // Layers 1 and 2 start with the fat wand, and layer 0 with the journal; layer 3 keeps its
    // default of custom.
    self.mCursorTypes[eCursorLayer_1] = eCursorType_wandFat;
    self.mCursorTypes[eCursorLayer_0] = eCursorType_journal;
    self.mCursorTypes[eCursorLayer_2] = eCursorType_wandFat;
    self.mDiscIconTexture = cHcTexture::find(cFxName<char>("cdicon"));

    // main_update refreshes the free-memory figures every frame and clears each dump flag after
    // acting on it.
    const int misc = Debug::getMiscPage();
    Debug::menuAddDisplay(misc, u"FMOD Starve Count", Audio::cAudioManager::m_FMODStarveCount, true);
    Debug::menuAddDisplay(misc, u"Free memory:", self.mFreeMemory, true);
    Debug::menuAddDisplay(misc, u"Free LuaSmall memory:", self.mFreeLuaSmall, true);
    Debug::menuAddDisplay(misc, u"Free LuaLarge memory:", self.mFreeLuaLarge, true);
    Debug::menuAddDisplay(misc, u"Free globalnew memory:", self.mFreeGlobalNew, true);
    Debug::menuAddModifier(misc, u"Do memory dump", self.mDoMemoryDump, true);
    Debug::menuAddModifier(misc, u"Do audio memdump", self.mDoAudioMemoryDump, true);
    Debug::menuAddModifier(misc, u"Do texture memdump", self.mDoTextureMemoryDump, true);
    Debug::menuAddModifier(misc, u"AutoRun SoakTest x", self.mAutoRunCount, true);
    Debug::menuAddModifier(misc, u"AutoRun Players", self.mAutoRunPlayerCount, true);
    Debug::menuAddModifier(misc, u"Timer Multiplier", self.mTimerMultiplier, 0.2f, true);
    Debug::menuAddModifier(Debug::getLuaPage(), u"dump ALL entities", self.mDumpAllEntities, true);
    Debug::menuAddModifier(Debug::getRenderingPage(), u"Hide HUD", self.mHideHud, true);
    // Sets the boot state's loading step to requested, so its updateLoading begins on the next
    // boot update.
    cBootup::startLoading();
}

eGamestate cAlwaysOn::main_update(float simTime, float dt)
{
    sAlwaysOn& self = gAlwaysOn;
    // The disc is checked before the buttons, and both run before the script, so a restart or
    // shutdown happens before onUpdate.
    Error::gErrorInterface.handleNandErrors();
    checkDisc(dt);
    processResetAndPowerButtons(false);

    // Rotation follows simulation time, not dt; with a step of 0.1 it grows by 0.5. mLastSimTime
    // is updated even while the icon is still, so when animation resumes it does not jump by the
    // whole paused span.
    if (self.mDiscIconAnimated)
        self.mIconRotation += kIconTurnsPerSecond * (simTime - self.mLastSimTime);
    self.mLastSimTime = simTime;

    if (self.mScript != nullptr)
        self.mScript->debug_updateDebugger();
    Cursor::update(simTime, dt);
    Debug::menuUpdate(simTime, dt);

    if (self.mScript != nullptr)
    {
        Script::sVector location;
        Cursor::getLocationWithChecks(location);
        const eCursorLayer layer = getCurrentCursorLayer();
        // The format "fffiif" matches the six arguments in order: dt, x and y as floats, then the
        // layer and cursor type as ints, then the rotation as a float.
        self.mScript->callFunction(cFxString<char>("onUpdate"), cFxString<char>("fffiif"), double(dt),
                                   double(location.mX), double(location.mY), int(layer),
                                   int(self.mCursorTypes[layer]), double(Cursor::getRotation()));
        // The entities are updated only when a script exists, because readEntityFlag reads from
        // it.
        Entity::cIterator it(*self.mOwner);
        while (it.next())
            if (readEntityFlag(**it, "doCppUpdate"))
                (*it)->update(simTime, dt);
    }

    Audio::cAudioManager::update(dt);

    // t moves toward 1 at one unit a second while anything loads and back toward 0 otherwise,
    // clamped to 0 to 1, and picks a point on the cubic Bezier curve through mIconPath. With the
    // default path, t=0.5 gives y = -0.02125 + 0.06375 + 0.06375 + 0.02125 = 0.1275.
    if (self.mDiscIconAnimated)
    {
        float& t = self.mIconT;
        t = self.mLoadingCount.load() > 0 ? (t + dt > 1.0f ? 1.0f : t + dt) : (t - dt < 0.0f ? 0.0f : t - dt);
        const float u = 1.0f - t;
        const cFxVector2* p = self.mIconPath;
        self.mDiscIconPosition.setXY(
            p[0].x * u * u * u + 3.0f * p[1].x * t * u * u + 3.0f * p[2].x * t * t * u + p[3].x * t * t * t,
            p[0].y * u * u * u + 3.0f * p[1].y * t * u * u + 3.0f * p[2].y * t * t * u + p[3].y * t * t * t);
    }

    if (self.mEntityMngr != nullptr)
        Language::debug_processLanguageChange(*self.mEntityMngr);

    // These fields are the values shown by the debug-menu displays registered in main_begin.
    self.mFreeMemory = Debug::getMegabytesFree();
    self.mFreeLuaSmall = heapMegabytesFree("LuaSmallAllocs");
    self.mFreeLuaLarge = heapMegabytesFree("LuaLargeAllocs");
    self.mFreeGlobalNew = heapMegabytesFree("GlobalNew");

    // Each flag is cleared before its dump runs, so one menu request gives exactly one dump.
    if (self.mDoMemoryDump)
    {
        self.mDoMemoryDump = false;
        Debug::showMemoryUsage("Dump from debug menu request");
    }
    if (self.mDoAudioMemoryDump)
    {
        self.mDoAudioMemoryDump = false;
        Audio::cAudioManager::debug_printMemory();
    }
    if (self.mDoTextureMemoryDump)
    {
        self.mDoTextureMemoryDump = false;
        RefCount::debug_showAllTextures();
    }
    if (self.mDumpAllEntities)
    {
        self.mDumpAllEntities = false;
        if (self.mEntityMngr != nullptr)
            self.mEntityMngr->debug_Dump();
    }
    // Returning its own type keeps the state running every frame.
    return getType();
}

// Only two passes do work: the debug pass draws just the menu, and the notices pass draws the disc
// icon, the cursor, the script's render and the entities.
void cAlwaysOn::main_render(eRenderPass pass)
{
    sAlwaysOn& self = gAlwaysOn;
    if (pass == eRenderPass_debug)
    {
        Debug::menuRender();
        return;
    }
    if (pass != eRenderPass_notices)
        return;
    Graphics::resetRenderStates();
    if (self.mDiscIconShown)
    {
        cHcDrawInterface& draw = Graphics::getDrawInterface();
        draw.setFilterMode(HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, 0, false);
        const cFxVector2 view = Graphics::getViewportSize();
        // The icon position is held as a fraction of the viewport, so it is scaled by the viewport
        // size here.
        Graphics::renderRotatedQuad({self.mDiscIconPosition.x * view.x, self.mDiscIconPosition.y * view.y},
                                    {kIconSize, kIconSize}, self.mIconRotation, self.mDiscIconTexture, 0.0f);
    }
    if (self.mScript == nullptr)
        return;
    bool useTexture = false;
    // If the setting is missing, useTexture stays false and no texture cursor is drawn.
    self.mScript->tryReadBool("g_alwaysOnSettings", "useTextureForCursor", useTexture);
    if (useTexture)
        renderCursor();
    // The cursor camera is applied before onRender and the entity renders, so they draw through
    // it.
    if (self.mCursorCamera != nullptr)
        self.mCursorCamera->getCompCamera().apply();
    self.mScript->callFunction(cFxString<char>("onRender"), cFxString<char>(""));
    Entity::cIterator it(*self.mOwner);
    while (it.next())
        if (readEntityFlag(**it, "doCppRender"))
            (*it)->render();
}

// Draws nothing for a type whose texture name is empty (none or out of range) or when the cursor
// has no location.
void cAlwaysOn::renderCursor()
{
    const char* name = getCursorTextureName(gAlwaysOn.mCursorTypes[getCurrentCursorLayer()]);
    cFxVector2 location(0.0f, 0.0f);
    if (name[0] == '\0' || !Cursor::getLocation(location))
        return;
    Graphics::renderQuad({location.x - 8.0f, location.y - 7.0f}, {kCursorSize, kCursorSize}, cFxName<char>(name),
                         cHcColour(1.0f, 1.0f, 1.0f, 1.0f), {0.0f, 0.0f}, {1.0f, 1.0f}, 0.0f);
}

// Entities are destroyed before their manager and before RefCount::deinit; the save manager is
// left for the destructor.
void cAlwaysOn::main_end()
{
    sAlwaysOn& self = gAlwaysOn;
    destroyOwner();
    delete self.mEntityMngr;
    self.mEntityMngr = nullptr;
    delete self.mParticleMngr;
    self.mParticleMngr = nullptr;
    delete self.mScript;
    self.mScript = nullptr;
    RefCount::deinit();
    Debug::menuDeinit();
    Font::deinitAllFonts();
    Language::deinit();
}

void cAlwaysOn::lockHomeMenu()
{
    getGameStateManager().lockHomeMenu();
}

void cAlwaysOn::unlockHomeMenu()
{
    getGameStateManager().unlockHomeMenu();
}

// Only sets a flag and stops running scripts; processResetAndPowerButtons acts on the flag during
// main_update.
void cAlwaysOn::resetCallback()
{
    gAlwaysOn.mResetPressed.store(true);
    Script::stopRunningScripts();
}

void cAlwaysOn::powerCallback()
{
    gAlwaysOn.mPowerPressed.store(true);
    Script::stopRunningScripts();
}

bool cAlwaysOn::isResetPressed()
{
    return gAlwaysOn.mResetPressed.load();
}

bool cAlwaysOn::isPowerPressed()
{
    return gAlwaysOn.mPowerPressed.load();
}

// A save or load in progress holds the press unless force is set, because the flag stays set.
// Reset is checked first, so if both buttons are pressed the console restarts.
void cAlwaysOn::processResetAndPowerButtons(bool force)
{
    const Session::cSaveMngr* save = gAlwaysOn.mSaveMngr;
    if (!force && save != nullptr && save->isSaveOrLoadInProgress())
        return;
    if (gAlwaysOn.mResetPressed.load())
    {
        prepareForShutdownOrReset();
        OSRestart(0);
    }
    if (gAlwaysOn.mPowerPressed.load())
    {
        prepareForShutdownOrReset();
        OSShutdownSystem();
    }
}

// The picture is set black, flushed and held through one retrace, so a black frame is shown before
// the restart or shutdown.
void cAlwaysOn::prepareForShutdownOrReset()
{
    if (cInputManager::isInited())
        cInputManager::stopAllPadsRumble();
    if (Audio::cAudioManager::isInited())
        Audio::cAudioManager::stopAllAudio();
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
}

void cAlwaysOn::checkDisc(float dt)
{
    // One of the two threads that may pass the second at once takes the check.
    float before = gAlwaysOn.mDiscCheckTimer.load();
    // The loop adds dt and wraps to 0 once the sum reaches the period. After the exchange, before
    // holds the value this caller replaced, because a failed compare_exchange_weak reloads it. So
    // only the caller whose step crossed the second goes on to the check. Example: at 0.95 with dt
    // 0.1 the sum is 1.05, so 0 is stored and the check runs; the leftover 0.05 is dropped.
    float after = 0.0f;
    do
        after = before + dt >= kDiscCheckPeriod ? 0.0f : before + dt;
    while (!gAlwaysOn.mDiscCheckTimer.compare_exchange_weak(before, after));
    if (before + dt < kDiscCheckPeriod)
        return;
    // The audio system's disc error is handled first, then the drive status is read directly.
    if (Audio::cAudioManager::isInited() && isDiscErrorStatus(Audio::cAudioManager::getFmodDiscError()))
        Error::gErrorInterface.performDVDAccess();
    if (isDiscErrorStatus(DVDGetDriveStatus()))
        Error::gErrorInterface.handleError(nullptr, cFxFile::cErrorCallbackInterface::kDriveNotReady);
}

// Takes a void pointer so it can be started as an async job; the pointer must be a cAlwaysOn.
void cAlwaysOn::async_loadSaveGame(void* alwaysOn)
{
    static_cast<cAlwaysOn*>(alwaysOn)->getSaveMngr().load();
}

// Each true must be matched by a false, because the count drives the icon's slide in main_update.
void cAlwaysOn::setLoading(bool loading)
{
    if (loading)
        gAlwaysOn.mLoadingCount.fetch_add(1);
    else
        gAlwaysOn.mLoadingCount.fetch_sub(1);
}

bool cAlwaysOn::isLoading()
{
    return gAlwaysOn.mLoadingCount.load() > 0;
}

void cAlwaysOn::setDiskIconShouldDisplay(bool display)
{
    gAlwaysOn.mDiscIconShown = display;
    gAlwaysOn.mDiscIconAnimated = display;
}

bool cAlwaysOn::getDiskIconShouldDisplay()
{
    return gAlwaysOn.mDiscIconShown;
}

// Does nothing while the icon is hidden, so a hidden icon can never be animated.
void cAlwaysOn::setDiskIconShouldUpdate(bool update)
{
    if (gAlwaysOn.mDiscIconShown)
        gAlwaysOn.mDiscIconAnimated = update;
}

bool cAlwaysOn::getDiskIconShouldUpdate()
{
    return gAlwaysOn.mDiscIconAnimated;
}

void cAlwaysOn::setCursorOnLayer(eCursorType type, eCursorLayer layer)
{
    // Out-of-range layers are ignored.
    if (layer >= 0 && layer < eCursorLayer_count && gAlwaysOn.mCursorTypes[layer] != type)
        gAlwaysOn.mCursorTypes[layer] = type;
}

// Only layers 3 and 1 are ever returned here; layers 0 and 2 are used only through
// setCursorOnLayer and getCursorType.
cAlwaysOn::eCursorLayer cAlwaysOn::getCurrentCursorLayer()
{
    const cGamestateMngr* manager = gAlwaysOn.mManager;
    if (manager != nullptr && (manager->isActive(eGamestate_bootup) || manager->isActive(eGamestate_title)))
        return eCursorLayer_3;
    return eCursorLayer_1;
}

cAlwaysOn::eCursorType cAlwaysOn::getCursorType(eCursorLayer layer)
{
    return gAlwaysOn.mCursorTypes[layer];
}

// Values outside 0 to 13 give an empty name, as type 13 does.
const char* cAlwaysOn::getCursorTextureName(int type)
{
    return type >= 0 && type < eCursorType_count ? sAlwaysOn::mCursorTextures[type] : "";
}

Entity::cEntityMngr& cAlwaysOn::getEntityMngr()
{
    return *gAlwaysOn.mEntityMngr;
}

Effects::cParticleMngr_quembra* cAlwaysOn::getParticleMngr() const
{
    return gAlwaysOn.mParticleMngr;
}

Session::cSaveMngr& cAlwaysOn::getSaveMngr()
{
    return *gAlwaysOn.mSaveMngr;
}

float cAlwaysOn::getMegabytesFree() const
{
    return gAlwaysOn.mFreeMemory;
}

bool cAlwaysOn::getUseCompiledLua()
{
    return gAlwaysOn.mUseCompiledLua;
}

void cAlwaysOn::setUseCompiledLua(bool use)
{
    gAlwaysOn.mUseCompiledLua = use;
}

int cAlwaysOn::getAutoRunCount()
{
    return gAlwaysOn.mAutoRunCount;
}

void cAlwaysOn::setAutoRunCount(int count)
{
    gAlwaysOn.mAutoRunCount = count;
}

int cAlwaysOn::getAutoRunPlayerCount()
{
    return gAlwaysOn.mAutoRunPlayerCount;
}

void cAlwaysOn::setAutoRunPlayerCount(int count)
{
    gAlwaysOn.mAutoRunPlayerCount = count;
}

float cAlwaysOn::getTimerMultiplier()
{
    return gAlwaysOn.mTimerMultiplier;
}

void cAlwaysOn::setTimerMultiplier(float factor)
{
    gAlwaysOn.mTimerMultiplier = factor;
}

bool cAlwaysOn::debugIsHudHidden()
{
    return gAlwaysOn.mHideHud;
}

void cAlwaysOn::testClearButtons()
{
    gAlwaysOn.mResetPressed.store(false);
    gAlwaysOn.mPowerPressed.store(false);
}

// Restores the record's initial values: the icon goes back to the start of its path, every cursor
// layer is set to custom, and both button flags are cleared.
void cAlwaysOn::testResetRecord()
{
    sAlwaysOn& self = gAlwaysOn;
    self.mLastSimTime = 0.0f;
    self.mLoadingCount.store(0);
    self.mDiscIconPosition = self.mIconPath[0];
    self.mIconT = 0.0f;
    self.mDiscIconShown = false;
    self.mDiscIconAnimated = false;
    self.mIconRotation = 0.0f;
    self.mDiscCheckTimer.store(0.0f);
    for (eCursorType& type : self.mCursorTypes)
        type = eCursorType_custom;
    testClearButtons();
}

} // namespace Gamestate
