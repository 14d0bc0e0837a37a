/*
 * A debug overlay of four bars covering the screen margins outside the safe zone. The constructor
 * reads height and width percentages from the application config, using the widescreen keys when
 * the target aspect exceeds kWidescreenAspect, and adds a debug menu page that toggles drawing and
 * fading and adjusts both percentages. update rebuilds the bars from the viewport size each frame,
 * so menu changes show at once; render draws them untextured only when drawing is on.
 */
#include "entities/screen/safe_zone.h"

#include "foundation/debug/debug_stream.h"
#include "game/script/script.h"
#include "render/draw/draw_interface.h"
#include "services/debug/debug_menu.h"
#include "services/graphics/graphics_2d.h"

namespace Entity
{

namespace
{
constexpr const char* kConfigFile = "@app:Scripts/appConfig.lua";

float readPercent(const Script::cScript& config, const char* key)
{
    // A missing key leaves 100, meaning no margin, and is logged.
    float value = 100.0f;
    if (!config.tryReadFloat("appConfig", key, value))
        cDebugStream::outputDebug("Entity::cSafeZone: %s has no appConfig.%s; 100 is used\n", kConfigFile, key);
    return value;
}
} // namespace

cSafeZone::cSafeZone(const iEntityOwner& owner, cFxString<char> name)
    : iEntity(owner, Type, cFxString<char16_t>(name), nullptr),
      mBorders{{{0.0f, 0.0f}, {0.0f, 0.0f}, cHcColour(0.0f, 0.8f, 0.4f, 1.0f)},
               {{0.0f, 0.0f}, {0.0f, 0.0f}, cHcColour(0.0f, 0.8f, 0.4f, 1.0f)},
               {{0.0f, 0.0f}, {0.0f, 0.0f}, cHcColour(0.0f, 0.8f, 0.4f, 1.0f)},
               {{0.0f, 0.0f}, {0.0f, 0.0f}, cHcColour(0.0f, 0.8f, 0.4f, 1.0f)}}
{
    const Script::cScript config("Application config", kConfigFile);
    // The aspect is checked once, at construction.
    const bool widescreen = Graphics::getTargetAspect() > kWidescreenAspect;
    mHeightPercent = readPercent(config, widescreen ? "safeZoneWidescreenHeight" : "safeZoneHeight");
    mWidthPercent = readPercent(config, widescreen ? "safeZoneWidescreenWidth" : "safeZoneWidth");

    mDebugPage = Debug::menuAddPage(u"Safe Zone", true);
    Debug::menuAddModifier(mDebugPage, u"Draw safe zone?", mDraw, true);
    Debug::menuAddModifier(mDebugPage, u"Height %", mHeightPercent, 0.5f, true);
    Debug::menuAddModifier(mDebugPage, u"Width %", mWidthPercent, 0.5f, true);
    Debug::menuAddModifier(mDebugPage, u"Fade?", mFade, true);
}

cSafeZone::~cSafeZone()
{
    // A negative page means none was added, so there is nothing to remove.
    if (mDebugPage >= 0)
        Debug::menuRemoveItem(mDebugPage);
}

bool cSafeZone::update(float, float)
{
    const cFxVector2 view = Graphics::getViewportSize();
    const float w = view.x;
    const float h = view.y;
    // Each side gets half the excluded share: width 640 at 90% gives 640 × 10 / 100 × 0.5 = 32, so
    // the left bar spans 0 to 32 and the right starts at 608.
    const float mx = w * (100.0f - mWidthPercent) / 100.0f * 0.5f;
    const float my = h * (100.0f - mHeightPercent) / 100.0f * 0.5f;
    // Fading only lowers alpha to 0.2; the colour channels are kept.
    mColour.w = mFade ? 0.2f : 1.0f;
    const cHcColour colour(mColour.x, mColour.y, mColour.z, mColour.w);
    mBorders[0] = cHcDrawPrimRectCol({0.0f, 0.0f}, {mx, h}, colour);
    mBorders[1] = cHcDrawPrimRectCol({w - mx, 0.0f}, {mx, h}, colour);
    mBorders[2] = cHcDrawPrimRectCol({0.0f, 0.0f}, {w, my}, colour);
    mBorders[3] = cHcDrawPrimRectCol({0.0f, h - my}, {w, my}, colour);
    return true;
}

void cSafeZone::render()
{
    if (!mDraw)
        return;
    cHcDrawInterface& draw = Graphics::getDrawInterface();
    draw.mWii.startDrawPrimitives();
    // No texture, so the bars are drawn in plain colour.
    draw.setTexture(nullptr, 0);
    for (const cHcDrawPrimRectCol& border : mBorders)
        draw.drawPrimitive(border, 0.0f, false);
    draw.mWii.endDrawPrimitives();
}

} // namespace Entity
