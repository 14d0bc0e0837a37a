/*
 * Draws screen-space quads and sprites through the single draw interface instance, with each
 * primitive inside its own start and end of primitive drawing. Named-texture forms look the
 * texture up and skip the draw when it is missing, and textured sprites bind texture map 0 before
 * drawing. It also reads and sets the graphics processor's scissor, resets 2D render states and
 * sets addressing on the texture stages. It reports the main view port's size and aspect, falling
 * back to the display while no view port exists.
 */
#include "services/graphics/graphics_2d.h"

#include <cmath>
#include <cstdint>

#include "platform/gx/gx.h"
#include "platform/sc/sc.h"
#include "render/display/display_manager.h"
#include "render/textures/texture.h"
#include "render/viewports/view_port.h"

namespace Graphics
{

namespace
{
// Upper bound that each scissor corner is clamped to.
constexpr int kScissorLimit = 2047;
constexpr int kTextureStages = 8;

cHcPrimCoord toPrimCoord(const cFxVector2& v)
{
    return {v.x, v.y};
}

// One primitive between the draw interface's start and end of primitives.
template <class tPrimitive> void drawOne(const tPrimitive& primitive, float depth)
{
    cHcDrawInterface& draw = getDrawInterface();
    draw.mWii.startDrawPrimitives();
    draw.drawPrimitive(primitive, depth);
    draw.mWii.endDrawPrimitives();
}

void drawRect(const cHcPrimCoord& position, const cHcPrimCoord& size, const cHcColour& colour, float depth)
{
    cHcDrawInterface& draw = getDrawInterface();
    draw.mWii.startDrawPrimitives();
    draw.drawPrimitive(cHcDrawPrimRectCol(position, size, colour), depth, false);
    draw.mWii.endDrawPrimitives();
}

// A sprite without its texture would sample whatever the graphics processor
// last had in texture map 0 (setTexture with none sends nothing), over a
// half-texel offset divided by a zero size: it draws nothing instead.
void drawSprite(const cHcPrimCoord& position, const cHcPrimCoord& size, cHcTexture* texture,
                const cHcColour& colour, const cHcUV& uv0, const cHcUV& uv1, float depth)
{
    if (texture == nullptr)
        return;
    // Binds the texture to map 0 before the primitive is drawn, so the sprite samples this
    // texture.
    getDrawInterface().setTexture(texture, 0);
    drawOne(cHcSprite(position, size, colour, uv0, uv1), depth);
}

void drawRotated(const cHcPrimCoord& pivot, const cHcPrimCoord& offset, const cHcPrimCoord& size,
                 cHcTexture* texture, const cHcColour& colour, const cHcUV& uv0, const cHcUV& uv1,
                 float angle, float depth)
{
    if (texture == nullptr)
        return;
    getDrawInterface().setTexture(texture, 0);
    drawOne(cHcSpriteRotateable(pivot, offset, size, colour, uv0, uv1, angle), depth);
}
} // namespace

int clamp(int value, int low, int high)
{
    // Low is checked first, so when low is above high the result is low: clamp(5, 10, 0) returns
    // 10.
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

sRect getScissorSize()
{
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Returns the scissor as an origin plus width and height, the same form setScissorSize takes.
    GXGetScissor(&left, &top, &width, &height);
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height)};
}

void setScissorSize(const sRect& rect)
{
    // Summed in 64 bits: a corner far outside the frame clamps, never wraps.
    auto corner = [](long long value) {
        return static_cast<int>(value < 0 ? 0 : value > kScissorLimit ? kScissorLimit : value);
    };
    const int left = corner(rect.x);
    const int top = corner(rect.y);
    // Example: x 2000 with width 100 sums to 2100, which clamps to 2047 and leaves a width of 47.
    const int right = corner(static_cast<long long>(rect.x) + rect.width);
    const int bottom = corner(static_cast<long long>(rect.y) + rect.height);
    // A far corner before the near one gives an empty rectangle, not a huge
    // unsigned one.
    GXSetScissor(static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                 static_cast<uint32_t>(right > left ? right - left : 0),
                 static_cast<uint32_t>(bottom > top ? bottom - top : 0));
}

cFxVector2 getViewportSize()
{
    // The main view port wins when present; the display's integer frame size is used only before
    // one exists.
    if (gHcMainViewPort != nullptr)
        return cFxVector2(gHcMainViewPort->mWidth, gHcMainViewPort->mHeight);
    const cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    return cFxVector2(static_cast<float>(display.mWidth), static_cast<float>(display.mHeight));
}

float getTargetAspect()
{
    if (gHcMainViewPort != nullptr)
        return gHcMainViewPort->mTargetAspect;
    return cHcDisplayManager::mSingleInstance.mAspect;
}

cHcDrawInterface& getDrawInterface()
{
    return cHcDrawInterface::mSingleInstance;
}

void resetRenderStates()
{
    cHcDrawInterface& draw = getDrawInterface();
    draw.setSingleStageDefaultShader();
    draw.setRenderState(HC_RENDER_STATE_ALPHA_TEST_ENABLED, 0);
    draw.setRenderState(HC_RENDER_STATE_ZWRITE_ENABLED, 0);
    draw.setRenderState(HC_RENDER_STATE_ZTEST_TYPE, GX_ALWAYS);
    draw.setRenderState(HC_RENDER_STATE_CULL_MODE, 0);
    draw.setFrameAlphaMode(FIXED_ALPHA_MODE_BLEND);
    draw.setFog(false, 0.0f, 0.0f, 0.0f, 0.0f, cHcColour(0.0f, 0.0f, 0.0f, 0.0f));
}

cHcTextureGroup* loadTexGroup(cFxString<char> name, cFxMemoryHeap& heap)
{
    return cHcTexture::loadGroup(name, &heap, &heap, false);
}

eHcTextureAddrMode setTextureWrapMode(eHcTextureAddrMode mode)
{
    cHcDrawInterface& draw = getDrawInterface();
    // Loops over stages 0 to 7, so no stage keeps an earlier mode.
    for (int stage = 0; stage < kTextureStages; ++stage)
        draw.setTextureAddressMode(mode, static_cast<unsigned int>(stage), false);
    // Returns wrap whatever mode was in force before, so a caller that restores with this value
    // always ends in wrap.
    return HC_TEXTURE_ADDR_MODE_WRAP;
}

bool isWideScreen()
{
    // Any aspect value other than 1 counts as not widescreen.
    return SCGetAspectRatio() == 1;
}

void flattenViewPlane(const cFxVector4& v, float& value)
{
    // For positive z this is the secant of the horizontal angle off the view axis: 1 at x = 0,
    // about 1.414 at x = z.
    const float horizontal = 1.0f / std::cos(std::atan2(v.x, v.z));
    const float vertical = 1.0f / std::cos(std::atan2(v.y, v.z));
    // Scales by the mean of both secants, so a vector on the axis (x = y = 0) leaves value
    // unchanged.
    value *= (horizontal + vertical) * 0.5f;
}

void renderQuad(const cHcColour& colour, float depth)
{
    // Spans from the origin to the view port's full size, through the untextured rectangle path.
    drawRect({0.0f, 0.0f}, toPrimCoord(getViewportSize()), colour, depth);
}

void renderQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, const cHcColour& colour, float depth)
{
    drawRect(position, size, colour, depth);
}

void renderQuad(cFxName<char> texture, const cHcColour& colour, float depth)
{
    cHcTexture* found = cHcTexture::find(texture);
    if (found == nullptr)
        return;
    const cFxVector2 view = getViewportSize();
    const float width = static_cast<float>(found->getWidth());
    const float height = static_cast<float>(found->getHeight());
    // Centres by subtracting half the texture size from half the view: a 256×128 texture in a
    // 640×480 view starts at (192, 176).
    drawSprite({view.x * 0.5f - width * 0.5f, view.y * 0.5f - height * 0.5f}, {width, height}, found, colour,
               {0.0f, 0.0f}, {1.0f, 1.0f}, depth);
}

void renderQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, cFxName<char> texture,
                const cHcColour& colour, float depth)
{
    // Defaults uv0 to (0, 0) and uv1 to (1, 1), the whole texture.
    renderQuad(position, size, texture, colour, {0.0f, 0.0f}, {1.0f, 1.0f}, depth);
}

void renderQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, cFxName<char> texture,
                const cHcColour& colour, const cHcUV& uv1, float depth)
{
    // Only uv1 is given; uv0 defaults to the texture's top-left corner.
    renderQuad(position, size, texture, colour, {0.0f, 0.0f}, uv1, depth);
}

void renderQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, cFxName<char> texture,
                const cHcColour& colour, const cHcUV& uv0, const cHcUV& uv1, float depth)
{
    // The lookup may return null, in which case drawSprite draws nothing.
    drawSprite(position, size, cHcTexture::find(texture), colour, uv0, uv1, depth);
}

void renderQuad(const cHcDrawPrimQuad& quad)
{
    drawOne(quad, 0.0f);
}

void renderRotatedQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, float angle,
                       cHcTexture* texture, float depth)
{
    // Defaults to the whole texture (u = v = 1) in opaque white.
    renderRotatedQuad(position, size, angle, texture, 1.0f, 1.0f, cHcColour(1.0f, 1.0f, 1.0f, 1.0f), depth);
}

void renderRotatedQuad(const cHcPrimCoord& position, const cHcPrimCoord& size, float angle,
                       cHcTexture* texture, float u, float v, const cHcColour& colour, float depth)
{
    // An offset of minus half the size puts the sprite's centre on the pivot: a 64×32 sprite gets
    // offset (-32, -16).
    drawRotated(position, {size.mX * -0.5f, size.mY * -0.5f}, size, texture, colour, {0.0f, 0.0f}, {u, v},
                angle, depth);
}

void renderRotatedQuad(const cHcPrimCoord& position, const cHcPrimCoord& anchor, const cHcPrimCoord& uv0,
                       const cHcPrimCoord& uv1, const cHcPrimCoord& scale, float angle, cFxName<char> texture,
                       const cHcColour& colour, float depth)
{
    cHcTexture* found = cHcTexture::find(texture);
    if (found == nullptr)
        return;
    // Clamps all stages for this draw; the later restore sets wrap, not whatever mode was in force
    // before.
    const eHcTextureAddrMode restore = setTextureWrapMode(HC_TEXTURE_ADDR_MODE_CLAMP);
    const cHcPrimCoord size{static_cast<float>(found->getWidth()) * scale.mX,
                            static_cast<float>(found->getHeight()) * scale.mY};
    // The offset is minus anchor times size: anchor (0.5, 1) on a 100×40 sprite gives (-50, -40),
    // so its bottom centre sits on position.
    drawRotated(position, {-(size.mX * anchor.mX), -(size.mY * anchor.mY)}, size, found, colour,
                {uv0.mX, uv0.mY}, {uv1.mX, uv1.mY}, angle, depth);
    setTextureWrapMode(restore);
}

} // namespace Graphics

cFxVector4 Vec4ToVec3(const cFxVector4& v)
{
    return cFxVector4(v.x, v.y, v.z, 0.0f);
}

cFxVector4 Vec3ToVec4(const cFxVector3& v, float w)
{
    // The caller picks w: 1 for a point, 0 for a direction unaffected by an affine transform's
    // translation.
    return cFxVector4(v.x, v.y, v.z, w);
}
