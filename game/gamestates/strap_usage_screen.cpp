/*
 * Shows the wrist-strap notice as one sprite that covers the whole viewport, with an alpha that
 * follows a timer advanced by main_update. main_begin loads the language's texture group and locks
 * the home menu. main_end removes that group and unlocks the menu. Only the notices pass draws.
 * The texture's name is chosen once, at construction, from whether the screen is widescreen.
 */
#include "game/gamestates/strap_usage_screen.h"

#include <algorithm>

#include "game/app.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/heap_table.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_primitives.h"
#include "render/textures/texture.h"
#include "services/graphics/graphics_2d.h"
#include "services/input/input_manager.h"

namespace Gamestate
{

namespace
{

// Z, C and HOME do not count.
constexpr eWiiKeyMap kSkipKeys[] = {eWiiKey_Left, eWiiKey_Right, eWiiKey_Down, eWiiKey_Up, eWiiKey_Plus,
                                    eWiiKey_2,    eWiiKey_1,     eWiiKey_B,    eWiiKey_A,  eWiiKey_Minus};

} // namespace

cStrapUsageScreen::cStrapUsageScreen(cGamestateMngr& manager, eLayer layer)
    : iGamestate(manager, eGamestate_strapusage, layer, kRenderPasses),
      mTextureName(Graphics::isWideScreen() ? "strapA_169" : "strapA_43")
{
}

void cStrapUsageScreen::main_begin()
{
    getGameStateManager().lockHomeMenu();
    getGameStateManager().setDisplayNoHomeMenuIcon(false);
    cFxString<char> group("@app:Textures\\LotCheck\\strapA_");
    group = group + getTextureSuffixFromLanguagePath();
    // Without the LuaTxtResource heap no group is loaded, so mTextures stays null and main_end
    // skips the removal.
    if (Mem::luaTxtResource != nullptr)
        mTextures = Graphics::loadTexGroup(group, *Mem::luaTxtResource);
}

eGamestate cStrapUsageScreen::main_update(float, float dt)
{
    mTimer += dt;
    // A press strictly between 1.5 s and 20.5 s jumps the timer to 20.5 s, leaving the 0.5 s
    // fade-out. For example, a press at 3.0 s ends the state at 3.5 s of real time. Presses at
    // 20.5 s or later no longer reset it.
    for (eWiiKeyMap key : kSkipKeys)
        if (cInputManager::hasAnyControllerJustPressedButton(key) && mTimer > kEarliestSkip &&
            mTimer < kFadeOutStart)
            mTimer = kFadeOutStart;
    return mTimer >= kEnd ? eGamestate_bootup : eGamestate_strapusage;
}

float cStrapUsageScreen::getAlpha() const
{
    // 2 × timer is timer / kFadeTime here. At 0.25 s the alpha is 0.5.
    if (mTimer < kFadeTime)
        return 2.0f * mTimer;
    // The state still draws in the frame whose update hands over to the boot,
    // with the timer past the end: the fade stops at nothing there, where a
    // negative alpha would wrap to a nearly opaque byte.
    if (mTimer > kFadeOutStart)
        return std::max(0.0f, 2.0f * (kFadeTime - (mTimer - kFadeOutStart)));
    return 1.0f;
}

void cStrapUsageScreen::main_render(eRenderPass pass)
{
    if (pass != eRenderPass_notices)
        return;
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    Graphics::resetRenderStates();
    draw.setFrameAlphaMode(FIXED_ALPHA_MODE_BLEND);
    draw.setFilterMode(HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, 0, false);
    draw.setTextureAddressMode(HC_TEXTURE_ADDR_MODE_CLAMP, 0, false);
    // The texture is looked up by name every frame.
    draw.setTexture(cHcTexture::find(cFxName<char>(mTextureName.getCStr())), 0);
    const cFxVector2 size = Graphics::getViewportSize();
    draw.mWii.startDrawPrimitives();
    draw.drawPrimitive(cHcSprite({0.0f, 0.0f}, {size.x, size.y}, cHcColour(1.0f, 1.0f, 1.0f, getAlpha()),
                                 {0.0f, 0.0f}, {1.0f, 1.0f}),
                       0.0f);
    draw.mWii.endDrawPrimitives();
}

void cStrapUsageScreen::main_end()
{
    // Nulling mTextures lets a repeated main_end skip the removal.
    if (mTextures != nullptr)
        cHcTexture::removeGroup(mTextures);
    mTextures = nullptr;
    getGameStateManager().unlockHomeMenu();
    getGameStateManager().setDisplayNoHomeMenuIcon(true);
}

} // namespace Gamestate
