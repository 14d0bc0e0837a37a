// Flat screen shapes drawn through the 2D primitives, in pixels of the main
// view port (y downwards):
// - "sprite" (cLuaSprite): a textured, tinted rectangle of its texture's size
//   × scale, rotated about its handle point, with an optional texture
//   coordinate range, clip box, blend mode, depth test and filtering switch;
// - "colouredPrimitive" (cLuaColouredPrimitive): an untextured rectangle in
//   one colour, read from its table in every update.
// A vector or colour table missing a field counts as absent and keeps the
// old value. Both restore the filter, blend and scissor state they change.
#pragma once

#include "entities/lua/lua_entity.h"
#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"

namespace Entity
{

struct sFactoryData;

class cLuaSprite : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    // Sets the initial values, then a full read.
    cLuaSprite(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script);

    // A full read in frames the entity reads from Lua, else the minimal read
    // in frames it reads the minimal set.
    bool update(float time, float timeStep) override;
    void render() override;

    // Every key, from the entity's table.
    void readDataFromLuaTable();
    // "position", "rotation" and "hide" by the entity's full path.
    void readMinimalDataFromLuaTable();

    const cFxString<char>& getTextureName() const { return mTextureName; }
    const cFxVector2& getPosition() const { return mPosition; }
    const cFxVector2& getHandle() const { return mHandle; }
    const cFxVector2& getScale() const { return mScale; }
    const cFxVector4& getColour() const { return mColour; }
    float getRotation() const { return mRotation; }
    float getDepth() const { return mDepth; }
    bool getHide() const { return mHide; }
    bool getHasClipBox() const { return mHasClipBox; }
    bool getHasExplicitUVs() const { return mHasExplicitUVs; }
    int getAlphaMode() const { return mAlphaMode; }
    // The range render draws with: explicit, or (0, 0) to the coordinate scale.
    cFxVector2 getUvTopLeft() const;
    cFxVector2 getUvBottomRight() const;

private:
    cFxString<char> mTextureName;
    cFxVector2 mPosition{0.0f, 0.0f};
    float mDepth = 0.0f;
    float mRotation = 0.0f;
    cFxVector2 mHandle{0.0f, 0.0f};
    cFxVector2 mTexCoordScale{1.0f, 1.0f};
    cFxVector2 mTopLeftUV{0.0f, 0.0f};
    cFxVector2 mBottomRightUV{1.0f, 1.0f};
    cFxVector4 mColour{1.0f, 1.0f, 1.0f, 1.0f};
    cFxVector2 mScale{1.0f, 1.0f};
    bool mHide = false;
    cFxVector2 mClipBoxPosition{0.0f, 0.0f};
    cFxVector2 mClipBoxSize{0.0f, 0.0f};
    bool mHasClipBox = false;
    // Set once both UV keys came in one read; never cleared.
    bool mHasExplicitUVs = false;
    // 1 blend, 2 additive, anything else the blend of the 2D reset.
    int mAlphaMode = 0;
    bool mDisableFiltering = false;
    bool mEnableDepthTest = false;
};

class cLuaColouredPrimitive : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cLuaColouredPrimitive(const iEntityOwner& owner, cFxString<char16_t> fullName, Script::cScript& script);

    bool update(float time, float timeStep) override;
    void render() override;
    void loadAssets(cFxMemoryHeap&) override {}
    void unloadAssets() override {}

    // "position", "size" and "colour" by the entity's full path.
    void readDataFromLuaTable();

    const cFxVector2& getPosition() const { return mPosition; }
    const cFxVector2& getSize() const { return mSize; }
    const cFxVector4& getColour() const { return mColour; }

private:
    cFxVector2 mPosition{0.0f, 0.0f};
    cFxVector4 mColour{1.0f, 1.0f, 1.0f, 1.0f};
    cFxVector2 mSize{0.0f, 0.0f};
};

} // namespace Entity
