/*
 * Implements the sprite batch. The constructor reads the texture name and z depth once with its
 * table pushed. Each update pushes the table again and walks the "sprites" subtable, writing into
 * the fixed array and setting the count. loadAssets resolves the texture by name and unloadAssets
 * drops the pointer. Render draws the first count sprites as rotatable squares with that texture
 * and depth writes off.
 */
#include "entities/screen/sprite_batch.h"

#include "entities/screen/lua_entries.h"
#include "game/script/script.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_primitives.h"
#include "render/textures/texture.h"
#include "services/graphics/graphics_2d.h"

namespace Entity
{

iEntity* cSpriteBatch::createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                     sFactoryData*)
{
    // Passes its own Type; the constructor takes the type as an argument, so derived entities can
    // pass theirs.
    return create<cSpriteBatch>(nullptr, owner, Type, cFxString<char16_t>(path), script);
}

cSpriteBatch::cSpriteBatch(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                           Script::cScript& script)
    : cLuaEntity(owner, type, fullName, script), mTextureName("")
{
    pushLuaSelf();
    mTextureName = script.stackReadString("texture");
    script.tryStackReadFloat("zDepth", mZDepth);
    popLuaSelf();
}

bool cSpriteBatch::update(float time, float timeStep)
{
    cLuaEntity::update(time, timeStep);
    // No read-mode check: the sprite table is read on every update.
    updateBatchFromLua();
    return true;
}

void cSpriteBatch::updateBatchFromLua()
{
    pushLuaSelf();
    readSpriteTableFromLua();
    popLuaSelf();
}

void cSpriteBatch::readSpriteTableFromLua()
{
    const Script::cScript& script = getScript();
    lua_State* L = script.getLuaState();
    // Without a "sprites" subtable the count and every sprite keep their previous values.
    if (!pushSubTable(L, "sprites"))
        return;
    // The entry walk is limited to kMaxSprites and its result becomes the count; each callback
    // sees its entry on top of the stack.
    mSpriteCount = forEachEntry(L, kMaxSprites,
                                [&](int k)
                                {
                                    if (!lua_istable(L, -1))
                                        return;
                                    sSpriteEntity& sprite = mSprites[k];
                                    // Starts from the sprite's current coordinates, so a failed
                                    // read leaves them unchanged.
                                    cFxVector2 position(sprite.mX, sprite.mY);
                                    if (script.tryStackReadXy("position", position))
                                    {
                                        sprite.mX = position.x;
                                        sprite.mY = position.y;
                                    }
                                    // The colour is copied into the sprite only when the read
                                    // succeeds.
                                    cFxVector4 colour;
                                    if (script.tryStackReadRgba("colour", colour))
                                    {
                                        sprite.mRed = colour.x;
                                        sprite.mGreen = colour.y;
                                        sprite.mBlue = colour.z;
                                        sprite.mAlpha = colour.w;
                                    }
                                    script.tryStackReadFloat("size", sprite.mSize);
                                    script.tryStackReadFloat("rotation", sprite.mRotation);
                                });
    // Pops the subtable pushed above, leaving the entity table for popLuaSelf.
    lua_pop(L, 1);
}

void cSpriteBatch::loadAssets(cFxMemoryHeap&)
{
    mTexture = cHcTexture::find(cFxName<char>(mTextureName.getCStr()));
}

void cSpriteBatch::unloadAssets()
{
    mTexture = nullptr;
}

// The caller must keep the index below kMaxSprites, since the array is indexed directly.
void cSpriteBatch::setSpritePos(int index, const cFxVector2& position)
{
    mSprites[index].mX = position.x;
    mSprites[index].mY = position.y;
}

void cSpriteBatch::setSpriteAlpha(int index, float alpha)
{
    mSprites[index].mAlpha = alpha;
}

void cSpriteBatch::render()
{
    cHcDrawInterface& draw = Graphics::getDrawInterface();
    // Texture stage 0 and depth writes off apply to the whole batch.
    draw.setTexture(mTexture, 0);
    draw.setRenderState(HC_RENDER_STATE_ZWRITE_ENABLED, 0);
    draw.mWii.startDrawPrimitives();
    for (int k = 0; k < mSpriteCount; ++k)
    {
        const sSpriteEntity& s = mSprites[k];
        // Each sprite is a square of side mSize with the offset set to minus half the side, so
        // size 20 gives (-10, -10), and it uses the whole texture (UV 0 to 1).
        const float half = s.mSize * 0.5f;
        draw.drawPrimitive(cHcSpriteRotateable(cHcPrimCoord{s.mX, s.mY}, cHcPrimCoord{-half, -half},
                                               cHcPrimCoord{s.mSize, s.mSize},
                                               cHcColour(s.mRed, s.mGreen, s.mBlue, s.mAlpha),
                                               cHcUV{0.0f, 0.0f}, cHcUV{1.0f, 1.0f}, s.mRotation),
                           mZDepth);
    }
    // Unbinds the texture and turns depth writes back on after the batch.
    draw.setTexture(nullptr, 0);
    draw.setRenderState(HC_RENDER_STATE_ZWRITE_ENABLED, 1);
    draw.mWii.endDrawPrimitives();
}

} // namespace Entity
