/*
 * Implements the two Lua-driven screen shapes. The sprite does a full read of its table when it is
 * built. In later updates it does either another full read, with its own table pushed on the Lua
 * stack, or the minimal read of position, rotation and hide by path, whichever the base entity
 * asks for. Its render saves the stage-0 filter modes and, when clipping, the scissor rectangle,
 * sets its own state, draws one rotated quad, then restores those and switches blending off if it
 * changed it. The coloured primitive rereads its three keys by path in every update and draws one
 * rectangle.
 */
#include "entities/screen/sprite.h"

#include "entities/screen/hud_visibility.h"
#include "entities/screen/pixels.h"
#include "game/script/script.h"
#include "render/draw/draw_interface.h"
#include "render/materials/explicit_state_material.h"
#include "services/graphics/graphics_2d.h"

namespace Entity
{

namespace
{
cHcPrimCoord toCoord(const cFxVector2& v)
{
    return cHcPrimCoord{v.x, v.y};
}

// Passes x, y, z and w as the four colour arguments in that order, the same order the sprite batch
// treats as red, green, blue and alpha.
cHcColour spriteColour(const cFxVector4& v)
{
    return cHcColour(v.x, v.y, v.z, v.w);
}
} // namespace

iEntity* cLuaSprite::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                   sFactoryData*)
{
    // The narrow Lua path becomes the entity's 16-bit full name; the factory data is not used.
    return create<cLuaSprite>(nullptr, owner, cFxString<char16_t>(path), script);
}

cLuaSprite::cLuaSprite(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script)
    : cLuaEntity(owner, Type, fullName, script), mTextureName("")
{
    // The stack reads look keys up in the table on top of the Lua stack, so self is pushed first
    // and popped afterwards to leave the stack as it was.
    pushLuaSelf();
    readDataFromLuaTable();
    popLuaSelf();
}

void cLuaSprite::readDataFromLuaTable()
{
    Script::cScript& script = getScript();
    script.tryStackReadXy("position", mPosition);
    script.tryStackReadFloat("rotation", mRotation);
    script.tryStackReadBool("hide", mHide);
    script.tryStackReadFloat("depth", mDepth);
    script.tryStackReadXy("scale", mScale);
    script.tryStackReadRgba("colour", mColour);
    script.tryStackReadXy("handle", mHandle);
    script.tryStackReadXy("texCoordScale", mTexCoordScale);
    // One corner alone is stored but does not set the flag, so render keeps the default range
    // unless an earlier read already set it.
    const bool topLeft = script.tryStackReadXy("topLeftUV", mTopLeftUV);
    const bool bottomRight = script.tryStackReadXy("bottomRightUV", mBottomRightUV);
    if (topLeft && bottomRight)
        mHasExplicitUVs = true;
    // A plain read whose result is assigned on every full read, unlike the try-reads that keep the
    // old value.
    mTextureName = script.stackReadString("textureName");
    const bool clipPosition = script.tryStackReadXy("clipBoxPosition", mClipBoxPosition);
    const bool clipSize = script.tryStackReadXy("clipBoxSize", mClipBoxSize);
    // Recomputed on each full read, so a read lacking either clip key turns clipping off while the
    // stored box stays.
    mHasClipBox = clipPosition && clipSize;
    script.tryStackReadInt("alphaMode", mAlphaMode);
    script.tryStackReadBool("enableDepthTest", mEnableDepthTest);
    script.tryStackReadBool("disableFiltering", mDisableFiltering);
}

// Reads by the full name instead of the stack, so no push or pop is needed.
void cLuaSprite::readMinimalDataFromLuaTable()
{
    Script::cScript& script = getScript();
    const cFxString<char> path = getFullName();
    script.tryReadXy(path, "position", mPosition);
    script.tryReadFloat(path, "rotation", mRotation);
    script.tryReadBool(path, "hide", mHide);
}

bool cLuaSprite::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    // When the entity asks for both kinds of read, the full read wins.
    if (shouldReadFromLua())
    {
        pushLuaSelf();
        readDataFromLuaTable();
        popLuaSelf();
    }
    else if (shouldReadMinimalFromLua())
    {
        readMinimalDataFromLuaTable();
    }
    return true;
}

cFxVector2 cLuaSprite::getUvTopLeft() const
{
    return mHasExplicitUVs ? mTopLeftUV : cFxVector2(0.0f, 0.0f);
}

cFxVector2 cLuaSprite::getUvBottomRight() const
{
    return mHasExplicitUVs ? mBottomRightUV : mTexCoordScale;
}

void cLuaSprite::render()
{
    // A hidden sprite, or any sprite while the HUD is hidden, changes no render state at all.
    if (mHide || isHudHidden())
        return;
    cHcDrawInterface& draw = Graphics::getDrawInterface();
    Graphics::resetRenderStates();

    eHcFilterMode mag = HC_FILTER_MODE_LINEAR;
    eHcFilterMode min = HC_FILTER_MODE_LINEAR;
    eHcFilterMode mip = HC_FILTER_MODE_LINEAR;
    // Saves the current filter modes of stage 0 so they can be put back after the draw.
    draw.getFilterMode(mag, min, mip, 0);
    const eHcFilterMode filter = mDisableFiltering ? HC_FILTER_MODE_DISABLE : HC_FILTER_MODE_LINEAR;
    draw.setFilterMode(filter, filter, filter, 0, false);

    // Only modes 1 and 2 touch the frame alpha mode, and only then is it set to disabled
    // afterwards.
    const bool blendChanged = mAlphaMode == 1 || mAlphaMode == 2;
    if (blendChanged)
        draw.setFrameAlphaMode(mAlphaMode == 1 ? FIXED_ALPHA_MODE_BLEND : FIXED_ALPHA_MODE_ADDITIVE);

    // The zeros are never used; the rectangle is only restored when it was saved.
    Graphics::sRect savedScissor{0, 0, 0, 0};
    if (mHasClipBox)
    {
        savedScissor = Graphics::getScissorSize();
        // Each component of the clip box becomes an integer pixel value through truncatePixels.
        Graphics::setScissorSize({truncatePixels(mClipBoxPosition.x), truncatePixels(mClipBoxPosition.y),
                                  truncatePixels(mClipBoxSize.x), truncatePixels(mClipBoxSize.y)});
    }
    if (mEnableDepthTest)
        draw.setRenderState(HC_RENDER_STATE_ZTEST_TYPE, HC_ZTEST_DEFAULT);

    // The texture is looked up by name on every draw; the handle is the rotation point and the UV
    // range comes from the two getters.
    Graphics::renderRotatedQuad(toCoord(mPosition), toCoord(mHandle), toCoord(getUvTopLeft()),
                                toCoord(getUvBottomRight()), toCoord(mScale), mRotation,
                                cFxName<char>(mTextureName.getCStr()), spriteColour(mColour), mDepth);

    // Scissor and filters go back in reverse order of setting; the depth-test state is left as
    // set.
    if (mHasClipBox)
        Graphics::setScissorSize(savedScissor);
    draw.setFilterMode(mag, min, mip, 0, false);
    if (blendChanged)
        draw.setFrameAlphaMode(FIXED_ALPHA_MODE_DISABLE);
}

iEntity* cLuaColouredPrimitive::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                              cFxString<char> path, sFactoryData*)
{
    return create<cLuaColouredPrimitive>(nullptr, owner, cFxString<char16_t>(path), script);
}

cLuaColouredPrimitive::cLuaColouredPrimitive(const iEntityOwner& owner, cFxString<char16_t> fullName,
                                             Script::cScript& script)
    : cLuaEntity(owner, Type, fullName, script)
{
    // No push here, because this read goes by path rather than by stack.
    readDataFromLuaTable();
}

void cLuaColouredPrimitive::readDataFromLuaTable()
{
    Script::cScript& script = getScript();
    const cFxString<char> path = getFullName();
    script.tryReadXy(path, "position", mPosition);
    script.tryReadXy(path, "size", mSize);
    script.tryReadRgba(path, "colour", mColour);
}

bool cLuaColouredPrimitive::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    // Rereads every update, with no check of whether the entity asks for a read.
    readDataFromLuaTable();
    return true;
}

void cLuaColouredPrimitive::render()
{
    cHcDrawInterface& draw = Graphics::getDrawInterface();
    Graphics::resetRenderStates();
    // The single rectangle is drawn between start and end of primitive drawing, at depth 0.
    draw.mWii.startDrawPrimitives();
    draw.drawPrimitive(cHcDrawPrimRectCol(toCoord(mPosition), toCoord(mSize), spriteColour(mColour)), 0.0f, false);
    draw.mWii.endDrawPrimitives();
}

} // namespace Entity
