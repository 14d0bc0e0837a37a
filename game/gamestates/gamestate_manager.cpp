/*
 * Runs the gamestates of five layers. Each frame, update either drives the home-menu overlay
 * alone, or reads input and controller connections and then switches and updates the layers in
 * order when every controller is connected; with one missing, only the always-on state runs.
 * Render walks the pass bits from 2 to 512, drawing each current state whose mask holds the pass,
 * then the disconnection message, the overlay and the no-home-menu icon. States register into one
 * slot per type, are owned here and are deleted in a fixed order. A lock counter keeps the home
 * menu from opening.
 */
#include "game/gamestates/gamestate_manager.h"

#include "game/gamestates/always_on.h"
#include "game/gamestates/lua_gamestate_manager.h"
#include "game/gamestates/wii_lot_check_state.h"
#include "game/heap_table.h"
#include "game/levels/new_level.h"
#include "platform/os/reset.h"
#include "render/draw/draw_interface.h"
#include "render/textures/texture.h"
#include "services/audio/audio_manager.h"
#include "services/graphics/graphics_2d.h"
#include "services/input/input_manager.h"
#include "services/text/fonts.h"
#include "services/text/language.h"

Gamestate::cGamestateMngr* gGamestateMngr = nullptr;

namespace Gamestate
{

namespace
{

// Holds one entry for each of the 14 types, so the destructor empties every slot of mStates.
constexpr eGamestate kDestructionOrder[] = {
    eGamestate_bootup,          eGamestate_title,      eGamestate_luaGamestate, eGamestate_hostGamestate,
    eGamestate_pausedGamestate, eGamestate_attract,    eGamestate_gameWon,      eGamestate_cutscene,
    eGamestate_explore,         eGamestate_combat,     eGamestate_wiiLotCheck,  eGamestate_alwaysOn,
    eGamestate_epilepsyConfig,  eGamestate_strapusage,
};
static_assert(sizeof(kDestructionOrder) / sizeof(kDestructionOrder[0]) == eGamestate_count);

// The disconnection message's keys, first that applies.
struct sMessageKey
{
    unsigned short mFlag;
    const char* mKey;
};
// Checked in this order, so flags 33 (32 and 1) give Error_WBCM_02, not RECONNECT_WR1.
constexpr sMessageKey kMessageKeys[] = {
    {16, "Error_UNKN_01"}, {64, "Error_WBCM_01"}, {32, "Error_WBCM_02"}, {1, "RECONNECT_WR1"},
    {2, "RECONNECT_WR2"},  {4, "RECONNECT_WR3"},  {8, "RECONNECT_WR4"},
};

// Either of these flags in mConnectionFlags turns on the skip offer: the SKIP_GAME text, the
// blinking A icon and the A-press skip in update.
constexpr unsigned short kBalanceBoardFlags = 16 | 32;
// The text colour word of the disconnection message.
constexpr uint32_t kMessageColour = 0x80FFFFFF;

} // namespace

cGamestateMngr::cGamestateMngr() = default;

cGamestateMngr::~cGamestateMngr()
{
    // The always-on state owns the entities: it goes after every state that
    // may hold some.
    for (eGamestate type : kDestructionOrder)
    {
        // Deleting an empty slot does nothing, so types that never registered are passed over.
        delete mStates[type];
        mStates[type] = nullptr;
    }
    // Only the pointers are cleared here; no main_end runs for the current states or the overlay.
    for (int layer = 0; layer < eLayer_count; ++layer)
    {
        mCurrent[layer] = nullptr;
        mRequested[layer] = eGamestate_none;
    }
    mOverlay = nullptr;
}

// A later state of the same type takes over the slot.
void cGamestateMngr::addState(iGamestate* state)
{
    if (state->getType() >= 0 && state->getType() < eGamestate_count)
        mStates[state->getType()] = state;
}

// Only records the request. The switch happens at this layer's turn in the next updateGameStates,
// and a later call before then replaces this one.
void cGamestateMngr::setFirstState(eGamestate state, eLayer layer)
{
    mRequested[layer] = state;
}

iGamestate* cGamestateMngr::getState(eGamestate state) const
{
    return state >= 0 && state < eGamestate_count ? mStates[state] : nullptr;
}

bool cGamestateMngr::isActive(eGamestate state) const
{
    const iGamestate* slot = getState(state);
    return slot != nullptr && mCurrent[slot->getLayer()] == slot;
}

void cGamestateMngr::update(float simTime)
{
    // dt is 0 while the stored time is 0: frames at 0.0, 0.5 and 0.75 give dt 0, 0 and 0.25.
    const float dt = mLastSimTime == 0.0f ? 0.0f : simTime - mLastSimTime;
    mLastSimTime = simTime;

    // The blink flips once the timer reaches kBlinkHalfPeriod, and the timer restarts from 0,
    // dropping the overshoot. It paces the A icon of the disconnection overlay.
    mBlinkTimer += dt;
    if (mBlinkTimer >= kBlinkHalfPeriod)
    {
        mBlinkTimer = 0.0f;
        mBlink = !mBlink;
    }

    // While the overlay is up, it is the only thing updated: there is no input update and no
    // connection test, and requests on the layers wait.
    if (mOverlay != nullptr)
    {
        const eGamestate result = mOverlay->main_update(simTime, dt);
        // Any result other than its own type closes the overlay; reset and returnToMenu first run
        // their action.
        if (result != mOverlay->getType())
        {
            if (result == eGamestate_reset)
            {
                cAlwaysOn::resetCallback();
                cAlwaysOn::processResetAndPowerButtons(false);
            }
            else if (result == eGamestate_returnToMenu)
            {
                OSReturnToMenu();
            }
            mOverlay->main_end();
            mOverlay = nullptr;
        }
    }
    else
    {
        cInputManager::update(simTime, dt);
        testWiiMoteConnections(dt);
        // Layers switch and update only with every controller connected. Otherwise the always-on
        // state is updated directly, outside the layer loop, and requests on the layers stay
        // pending.
        if (mAllControllersConnected)
        {
            updateGameStates(simTime, dt);
            Level::cNewLevel::debug_postAllNewLevelUpdates();
        }
        else
        {
            if (mStates[eGamestate_alwaysOn] != nullptr)
                mStates[eGamestate_alwaysOn]->main_update(simTime, dt);
            // An A press on any controller skips only when the main layer's current state is a Lua
            // gamestate manager; the wiimote requirement is dropped either way.
            if ((mConnectionFlags & kBalanceBoardFlags) != 0 &&
                cInputManager::hasAnyControllerJustPressedButton(eWiiKey_A))
            {
                if (auto* lua = dynamic_cast<cLuaGamestateMngr*>(mCurrent[eLayer_main]))
                    lua->requestSkipGame();
                cInputManager::getCurrentInputControllerPtr()->setWiiMoteRequired(3, false);
            }
        }
    }
    // Runs in every branch, so the icon keeps timing out under the overlay or the disconnection
    // screen too.
    updateNoHomeMenuIcon(dt);
}

void cGamestateMngr::updateGameStates(float simTime, float dt)
{
    // Layers go in index order. A state that returns another type is ended at the start of the
    // next frame, and the new state begins and updates in that same call.
    for (int layer = 0; layer < eLayer_count; ++layer)
    {
        if (mRequested[layer] != eGamestate_none)
        {
            if (mCurrent[layer] != nullptr)
                mCurrent[layer]->main_end();
            // A type with no registered state gives null, which leaves the layer empty until
            // another request.
            mCurrent[layer] = getState(mRequested[layer]);
            mRequested[layer] = eGamestate_none;
            if (mCurrent[layer] != nullptr)
                mCurrent[layer]->main_begin();
        }
        if (mCurrent[layer] != nullptr)
        {
            const eGamestate result = mCurrent[layer]->main_update(simTime, dt);
            // Returning its own type or eGamestate_none both mean stay.
            if (result != mCurrent[layer]->getType() && result != eGamestate_none)
                mRequested[layer] = result;
        }
    }
}

void cGamestateMngr::render()
{
    // Nine single-bit passes, 2, 4 up to 512, each tested against a state's mask; a mask of 0x18
    // draws in passes 8 and 16.
    for (int pass = eRenderPass_first; pass <= eRenderPass_last; pass *= 2)
    {
        const eRenderPass renderPass = static_cast<eRenderPass>(pass);
        // mCurrent is in layer order, so within a pass a higher layer draws over a lower one.
        for (iGamestate* state : mCurrent)
            if (state != nullptr && (state->getRenderPass() & pass) != 0)
                state->main_render(renderPass);
        // Drawn after the layers in each pass so that they sit on top; each one keeps to its own
        // pass.
        if (!mAllControllersConnected)
            renderDisconnectionOverlay(renderPass);
        if (mOverlay != nullptr)
            mOverlay->main_render(renderPass);
        if (mIconShown && pass == eRenderPass_notices)
            renderNoHomeMenuIcon();
    }
}

void cGamestateMngr::onHomeButtonPressed(int)
{
    // If the home menu can't open (locked, not registered or not loaded), the no-home-menu icon
    // shows instead.
    if (gGamestateMngr != nullptr && !gGamestateMngr->activateWiiHomeMenu())
        gGamestateMngr->activateNoHomeMenuIcon();
}

bool cGamestateMngr::activateWiiHomeMenu()
{
    auto* menu = static_cast<cWiiLotCheckState*>(mStates[eGamestate_wiiLotCheck]);
    if (mHomeMenuLocked || menu == nullptr || !menu->isLoaded())
        return false;
    // An overlay already up is ended before the menu begins again, so begin and end stay paired.
    if (mOverlay != nullptr)
    {
        mOverlay->main_end();
        mOverlay = nullptr;
    }
    mOverlay = menu;
    mOverlay->main_begin();
    return true;
}

void cGamestateMngr::activateNoHomeMenuIcon()
{
    // A press while the icon shows does not restart its timer.
    if (mShowNoHomeMenuIcon && !mIconShown)
    {
        mIconShown = true;
        mIconTimer = 0.0f;
    }
}

void cGamestateMngr::lockHomeMenu()
{
    // The counter nests: two locks need two unlocks before the menu can open again.
    if (mHomeMenuLockCount == 0)
        mHomeMenuLocked = true;
    ++mHomeMenuLockCount;
}

void cGamestateMngr::unlockHomeMenu()
{
    --mHomeMenuLockCount;
    if (mHomeMenuLockCount == 0)
        mHomeMenuLocked = false;
}

void cGamestateMngr::updateNoHomeMenuIcon(float dt)
{
    if (!mIconShown)
        return;
    mIconTimer += dt;
    if (mIconTimer > kIconDuration)
        mIconShown = false;
}

float cGamestateMngr::getNoHomeMenuIconAlpha() const
{
    // Fades in over the first eighth of kIconDuration, holds, then fades out over the last eighth:
    // t = 0.0625 gives 0.5, t = 0.5 gives 1 and t = 0.9375 gives 0.5.
    const float t = mIconTimer / kIconDuration;
    if (t < 0.0f || t > 1.0f)
        return 0.0f;
    if (t <= 0.125f)
        return t / 0.125f;
    if (t >= 0.875f)
        return (1.0f - t) / 0.125f;
    return 1.0f;
}

void cGamestateMngr::renderNoHomeMenuIcon()
{
    const float t = mIconTimer / kIconDuration;
    if (t < 0.0f || t > 1.0f)
        return;
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.setTexture(cHcTexture::find(cFxName<char>(mIconTextureName)), 0);
    draw.setTextureAddressMode(HC_TEXTURE_ADDR_MODE_CLAMP, 0, false);
    draw.mWii.startDrawPrimitives();
    draw.drawPrimitive(cHcSprite({mIconX, mIconY}, {mIconWidth, mIconHeight},
                                 cHcColour(1.0f, 1.0f, 1.0f, getNoHomeMenuIconAlpha()), {0.0f, 0.0f},
                                 {1.0f, 1.0f}),
                       0.0f);
    draw.mWii.endDrawPrimitives();
}

void cGamestateMngr::loadLotCheckResources()
{
    // When the HomeButtonMenu table entry or its heap is missing, nothing is loaded and
    // mHomeButtonTextures keeps its value.
    if (const Mem::sMemTableEntry* entry = Mem::getTableEntry("HomeButtonMenu"))
        if (entry->mHeap != nullptr)
            mHomeButtonTextures =
                Graphics::loadTexGroup("@app:Textures\\LotCheck\\homeMenuNotAvailable", *entry->mHeap);
}

void cGamestateMngr::unLoadLotCheckResources()
{
    if (mHomeButtonTextures != nullptr)
        cHcTexture::removeGroup(mHomeButtonTextures);
    // Cleared even when nothing was loaded, so a second unload does nothing.
    mHomeButtonTextures = nullptr;
}

void cGamestateMngr::testWiiMoteConnections(float dt)
{
    // Audio pauses, rumble stops and the disk icon freezes only on the frame that connections
    // drop. Audio and the icon resume only on the frame they return; rumble does not restart.
    const bool connected = cInputManager::testWiimoteConnections(dt, mConnectionFlags);
    if (mAllControllersConnected && !connected)
    {
        Audio::cAudioManager::pauseAllAudio();
        cInputManager::stopAllPadsRumble();
        cAlwaysOn::setDiskIconShouldUpdate(false);
    }
    else if (!mAllControllersConnected && connected)
    {
        Audio::cAudioManager::unPauseAllAudio();
        cAlwaysOn::setDiskIconShouldUpdate(true);
    }
    mAllControllersConnected = connected;
}

void cGamestateMngr::renderDisconnectionOverlay(eRenderPass pass)
{
    // Called in every pass, but it draws only in the notices pass, so it draws once a frame.
    if (pass != eRenderPass_notices)
        return;
    Graphics::resetRenderStates();
    Graphics::renderQuad(cHcColour(0.0f, 0.0f, 0.2f, 0.75f), 0.0f);
    NSBFont::cFont& font = Font::getDefaultFont();
    font.setScale(1.0f, 1.0f);
    Font::renderExVars centred = Font::getCenterAlignedVars();
    centred.mColour = kMessageColour;
    Font::renderEx(font, constructDisconnectionMessageString(), {20, 160, 600, 320}, centred, 0.0f);
    // The skip prompt shows only with one of the skip flags set, which matches the A-press check
    // in update.
    if ((mConnectionFlags & kBalanceBoardFlags) == 0)
        return;
    Font::renderExVars right = Font::getRightAlignedVars();
    right.mColour = kMessageColour;
    Font::renderEx(font, Language::getString(cFxString<char>("SKIP_GAME")), {20, 316, 500, 148}, right, 0.0f);
    if (mBlink)
        Graphics::renderQuad(cHcPrimCoord{528.0f, 336.0f}, cHcPrimCoord{32.0f, 32.0f},
                             cFxName<char>("icon_AButtonSmall"), cHcColour(1.0f, 1.0f, 1.0f, 1.0f),
                             cHcUV{0.0f, 0.0f}, cHcUV{1.0f, 1.0f}, 0.0f);
}

cFxString<char16_t> cGamestateMngr::constructDisconnectionMessageString() const
{
    // The first matching key in table order wins; with no flag set, the message is empty.
    for (const sMessageKey& entry : kMessageKeys)
        if ((mConnectionFlags & entry.mFlag) != 0)
            return Language::getString(cFxString<char>(entry.mKey));
    return cFxString<char16_t>();
}

} // namespace Gamestate
