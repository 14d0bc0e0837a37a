/*
 * A script entity that owns one render target. The constructor reads its settings once and takes
 * the view size from the viewport at that moment; loadAssets checks the sizes and makes the target
 * on the given heap, and unloadAssets or the destructor deletes it. begin and end forward to the
 * target with the offset and do nothing while there is none.
 */
#include "entities/screen/render_to_texture.h"

#include "entities/screen/render_target.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/maths/vector4.h"
#include "game/script/script.h"
#include "services/graphics/graphics_2d.h"

namespace Entity
{

iEntity* cRenderToTextureEntity::createFromLua(const iEntityOwner& owner, Script::cScript& script,
                                               cFxString<char> path, sFactoryData*)
{
    return create<cRenderToTextureEntity>(nullptr, owner, Type, cFxString<char16_t>(path), script);
}

cRenderToTextureEntity::cRenderToTextureEntity(const iEntityOwner& owner, const void* type,
                                               cFxString<char16_t> fullName, Script::cScript& script)
    : cLuaEntity(owner, type, fullName, script), mTextureName(""), mViewSize(Graphics::getViewportSize()),
      mTextureSize(0.0f, 0.0f), mOffset(0.0f, 0.0f)
{
    const cFxString<char> path = getFullName();
    script.tryReadXy(path, "textureSize", mTextureSize);
    // An absent "clearColour" leaves opaque black.
    cFxVector4 clear(0.0f, 0.0f, 0.0f, 1.0f);
    script.tryReadRgba(path, "clearColour", clear);
    mClearColour = cHcColour(clear.x, clear.y, clear.z, clear.w);
    script.tryReadString(path, "textureName", mTextureName);
    script.tryReadXy(path, "offset", mOffset);
}

cRenderToTextureEntity::~cRenderToTextureEntity()
{
    unloadAssets();
}

void cRenderToTextureEntity::loadAssets(cFxMemoryHeap& heap)
{
    // A repeated load first frees the previous target, so at most one exists.
    unloadAssets();
    mAssetHeap = &heap;
    auto fits = [](float v) { return v >= 1.0f && v <= Book::cRenderToTexture::kMaxSize; };
    // Both sizes must be 1 to 1024 each: a missing "textureSize" leaves 0 × 0, which fails, logs
    // and leaves no target, so begin and end do nothing. NaN fails too.
    if (!fits(mTextureSize.x) || !fits(mTextureSize.y) || !fits(mViewSize.x) || !fits(mViewSize.y))
    {
        cDebugStream::outputError("renderToTexture \"%s\": a texture of %g x %g pixels cannot be made (1 to %g "
                                  "each); nothing is drawn into \"%s\"\n",
                                  getFullName().getCStr(), double(mTextureSize.x), double(mTextureSize.y),
                                  double(Book::cRenderToTexture::kMaxSize), mTextureName.getCStr());
        return;
    }
    // Null when the heap cannot supply the block; begin and end check for it.
    mRenderTarget =
        Book::cRenderToTexture::newRenderToTexture(mTextureName, mTextureSize, mViewSize, mClearColour, heap);
}

void cRenderToTextureEntity::unloadAssets()
{
    Book::cRenderToTexture::deleteRenderToTexture(mRenderTarget);
    // deleteRenderToTexture does nothing on null, so unloading again is allowed.
    mRenderTarget = nullptr;
}

void cRenderToTextureEntity::begin()
{
    if (mRenderTarget != nullptr)
        mRenderTarget->begin(mOffset);
}

void cRenderToTextureEntity::end()
{
    if (mRenderTarget != nullptr)
        mRenderTarget->end();
}

} // namespace Entity
