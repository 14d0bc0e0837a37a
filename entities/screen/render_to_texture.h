// The "renderToTexture" entity: a level draws the list that names it as its
// "rt2Target" between its begin and end, and the picture lands in a texture
// registered under "textureName" (see render_target.h). The target exists
// from loadAssets to unloadAssets.
#pragma once

#include "entities/lua/lua_entity.h"
#include "foundation/maths/vector2.h"
#include "render/draw/colour.h"

class cFxMemoryHeap;

namespace Book
{
class cRenderToTexture;
}

namespace Entity
{

struct sFactoryData;

class cRenderToTextureEntity : public cLuaEntity
{
public:
    inline static int mDummyType = 0;
    inline static const void* const Type = &mDummyType;

    // Reads "textureSize", "clearColour", "textureName" and "offset" once.
    static iEntity* createFromLua(const iEntityOwner& owner, Script::cScript& script, cFxString<char> path,
                                  sFactoryData* data);

    cRenderToTextureEntity(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                           Script::cScript& script);

    void render() override {}
    void loadAssets(cFxMemoryHeap& heap) override;
    void unloadAssets() override;

    // The target's begin with the offset, and its end; nothing without a target.
    virtual void begin();
    virtual void end();

    Book::cRenderToTexture* getRenderTarget() const { return mRenderTarget; }
    const cFxString<char>& getTextureName() const { return mTextureName; }
    const cFxVector2& getTextureSize() const { return mTextureSize; }
    const cFxVector2& getOffset() const { return mOffset; }
    const cHcColour& getClearColour() const { return mClearColour; }

protected:
    ~cRenderToTextureEntity() override;

private:
    cFxString<char> mTextureName;
    cFxMemoryHeap* mAssetHeap = nullptr;
    cFxVector2 mViewSize;
    cFxVector2 mTextureSize;
    cFxVector2 mOffset;
    cHcColour mClearColour;
    Book::cRenderToTexture* mRenderTarget = nullptr;
};

} // namespace Entity
