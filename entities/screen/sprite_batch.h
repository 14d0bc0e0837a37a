// "spriteBatch": up to 500 screen sprites of one texture, rewritten by the
// script in its "sprites" table and drawn every frame in one batch of 2D
// primitives. Each subtable of "sprites" fills the sprite of its place in
// Lua's traversal order; a field missing or of the wrong type keeps the
// sprite's value, and sprites beyond the table's length keep theirs without
// being drawn. Entries past the 500th are not read.
//
// "fortuneTellerParticleSwarm" (particle_swarm.h) builds on it.
#pragma once

#include "entities/lua/lua_entity.h"
#include "foundation/maths/vector2.h"

class cHcTexture;

namespace Entity
{

struct sFactoryData;

class cSpriteBatch : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;
    static constexpr int kMaxSprites = 500;

    struct sSpriteEntity
    {
        float mX = 0.0f;
        float mY = 0.0f;
        float mRed = 0.0f;
        float mGreen = 0.0f;
        float mBlue = 0.0f;
        float mAlpha = 0.0f;
        float mSize = 0.0f;
        float mRotation = 0.0f;
    };

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Reads "texture" and "zDepth".
    cSpriteBatch(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                 Script::cScript& script);

    // The Lua entity's update, then updateBatchFromLua.
    bool update(float time, float timeStep) override;
    void render() override;
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;

    // Reads "sprites" with the entity's table pushed.
    virtual void updateBatchFromLua();

    // With the entity's table on top of the Lua stack.
    void readSpriteTableFromLua();

    float getSpriteSize(int index) const { return mSprites[index].mSize; }
    void setSpritePos(int index, const cFxVector2& position);
    void setSpriteAlpha(int index, float alpha);

    const sSpriteEntity& getSprite(int index) const { return mSprites[index]; }
    int getSpriteCount() const { return mSpriteCount; }
    float getZDepth() const { return mZDepth; }
    cHcTexture* getTexture() const { return mTexture; }

private:
    sSpriteEntity mSprites[kMaxSprites];
    int mSpriteCount = 0;
    float mZDepth = 0.0f;
    cFxString<char> mTextureName;
    cHcTexture* mTexture = nullptr;
};

} // namespace Entity
