/*
 * Drives two kinds of material animation from the game's simulation time: UV controllers whose
 * texture matrices scroll, and texture animators that swap the texture in one material slot
 * through an array of frames. Each animator owns a frames array taken from the main heap, released
 * by freeFrames and the material's destructor and duplicated by copyFrames when the material is
 * cloned. update rebuilds the scroll matrices and picks the current frames at most once per drawn
 * frame. getUVMatrix then hands the last controller's matrix to the apply code as two rows.
 */
#include "render/materials/animated_material.h"

#include <cmath>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "render/draw_start_up.h"
#include "render/textures/texture.h"

// --- Texture animators -----------------------------------------------------------

void cHcAnimatedMaterial::cTextureAnimator::setFrameCount(int count)
{
    // The earlier array goes back to the heap first, so a refused or failed call leaves no frames
    // at all rather than the old ones.
    freeFrames();
    if (count < 0)
    {
        cDebugStream::outputError("Texture animator cannot have %d frames", count);
        return;
    }
    if (count == 0)
        return;
    // One pointer per frame: four bytes each on the console, the host's
    // pointer width here.
    cFxMemoryHeap* heap = gHcMainMemory;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(cHcTexture*);
    // The heap takes an int size, so a product above 0x7FFFFFFF is refused instead of being
    // truncated. For example, 3 frames of 4-byte pointers ask for 12 bytes.
    void* block = heap != nullptr && bytes <= 0x7FFFFFFF ? heap->alloc(static_cast<int>(bytes)) : nullptr;
    if (block == nullptr)
    {
        cDebugStream::outputError("Texture animator: no room for %d frames", count);
        return;
    }
    // Every entry starts null until setFrame names a texture, so update can show a null texture
    // for an unset frame.
    mFrames = static_cast<cHcTexture**>(block);
    for (int i = 0; i < count; ++i)
        mFrames[i] = nullptr;
    mFrameCount = static_cast<uint32_t>(count);
    mActive = true;
}

void cHcAnimatedMaterial::cTextureAnimator::freeFrames()
{
    if (mFrames != nullptr && gHcMainMemory != nullptr)
        gHcMainMemory->free(mFrames, static_cast<int>(mFrameCount * sizeof(cHcTexture*)));
    mFrames = nullptr;
    mFrameCount = 0;
    mActive = false;
}

void cHcAnimatedMaterial::cTextureAnimator::copyFrames(const cTextureAnimator& source)
{
    // When the allocation fails, mFrameCount stays 0, the loop copies nothing and the animator
    // stays inactive. Only the texture pointers are copied: both arrays then point at the same
    // textures.
    setFrameCount(static_cast<int>(source.mFrameCount));
    for (uint32_t i = 0; i < mFrameCount; ++i)
        mFrames[i] = source.mFrames[i];
    mActive = source.mActive && mFrameCount == source.mFrameCount;
}

void cHcAnimatedMaterial::cTextureAnimator::setFrame(int index, cFxName<char> name)
{
    if (index < 0 || static_cast<uint32_t>(index) >= mFrameCount)
    {
        cDebugStream::outputError("Texture animator has %u frames: frame %d (\"%s\") refused", mFrameCount,
                                  index, name.getCStr());
        return;
    }
    // findTexture may return null, or the replacement texture when mReplaceMissingTextures is set.
    mFrames[index] = cHcBaseMaterial::findTexture(name);
}

cHcTexture* cHcAnimatedMaterial::cTextureAnimator::getFrameTexture(int index) const
{
    // Out-of-range indices, including negative ones, read as null rather than touching the array.
    return index >= 0 && static_cast<uint32_t>(index) < mFrameCount ? mFrames[index] : nullptr;
}

cFxName<char> cHcAnimatedMaterial::cTextureAnimator::getFrame(int index) const
{
    const cHcTexture* texture = getFrameTexture(index);
    return texture != nullptr ? cFxName<char>(texture->getName()) : cFxName<char>();
}

// --- The material ----------------------------------------------------------------

cHcAnimatedMaterial::cHcAnimatedMaterial() = default;

cHcAnimatedMaterial::~cHcAnimatedMaterial()
{
    // All four records are freed, including those beyond mTextureAnimatorCount, because any of
    // them may hold an array.
    for (cTextureAnimator& animator : mTextureAnimators)
        animator.freeFrames();
}

cHcBaseMaterial* cHcAnimatedMaterial::clone()
{
    cHcAnimatedMaterial* copy = new cHcAnimatedMaterial;
    if (copy == nullptr)
        return nullptr;
    copy->copyBaseFields(*this);
    copy->copyExplicitStateFields(*this);
    copy->mLastUpdateFrame = mLastUpdateFrame;
    copy->mUVControllerCount = mUVControllerCount;
    // Controllers copy by plain assignment over all slots. Animators cannot be copied that way
    // because their copy is deleted, so the loop below copies them field by field.
    for (int i = 0; i < kMaxUVControllers; ++i)
        copy->mUVControllers[i] = mUVControllers[i];
    copy->mTextureAnimatorCount = mTextureAnimatorCount;
    for (int i = 0; i < kMaxTextureAnimators; ++i)
    {
        cTextureAnimator& to = copy->mTextureAnimators[i];
        const cTextureAnimator& from = mTextureAnimators[i];
        to.mStageIndex = from.mStageIndex;
        to.mFrameRate = from.mFrameRate;
        // copyFrames gives the copy its own array, so the two materials' destructors free
        // different blocks.
        to.copyFrames(from);
        to.mActive = from.mActive;
    }
    return copy;
}

void cHcAnimatedMaterial::update()
{
    // The guard makes repeated calls within one drawn frame cheap and keeps every pass in that
    // frame on the same animation state.
    if (static_cast<uint32_t>(mLastUpdateFrame) == gHcDrawFrameNo)
        return;
    mLastUpdateFrame = static_cast<int32_t>(gHcDrawFrameNo);
    const double time = gHcSimulationTime;

    for (uint32_t i = 0; i < mUVControllerCount; ++i)
    {
        cUVController& controller = mUVControllers[i];
        if (!controller.mActive)
            continue;
        // fmod keeps the scroll in one tile. For example, time 10 s at speed 0.25 gives fmod(2.5,
        // 1) = 0.5, so u = 0.5.
        const float u = static_cast<float>(std::fmod(time * controller.mSpeedU, 1.0));
        const float v = static_cast<float>(std::fmod(time * controller.mSpeedV, 1.0));
        float* m = controller.mUVMatrix.m;
        // The matrix is rebuilt from identity each frame: scale 1 sits in elements 0 and 5, and
        // the scroll goes into elements 8 and 9.
        for (int e = 0; e < 16; ++e)
            m[e] = 0.0f;
        m[0] = 1.0f;
        m[5] = 1.0f;
        m[8] = u;
        m[9] = v;
    }

    for (uint32_t j = 0; j < mTextureAnimatorCount; ++j)
    {
        const cTextureAnimator& animator = mTextureAnimators[j];
        // An animator without frames has nothing to show.
        if (!animator.mActive || animator.mFrameCount == 0 || animator.mStageIndex >= kMaxTextures)
            continue;
        // For example, time 2.5 at 4 frames per second gives 10.0. With 3 frames, 10 % 3 = 1, so
        // slot mStageIndex shows mFrames[1].
        const float frames = gHcSimulationTime * animator.mFrameRate;
        // Negative and too-large products clamp, as the console's conversion does.
        const uint32_t frame = !(frames > 0.0f)          ? 0u
                               : frames >= 4294967040.0f ? 0xFFFFFFFFu
                                                         : static_cast<uint32_t>(frames);
        // The modulo wraps the frame number, so the animation loops. The earlier check guarantees
        // mFrameCount is not 0 here.
        mTextures[animator.mStageIndex] = animator.mFrames[frame % animator.mFrameCount];
    }
}

void cHcAnimatedMaterial::setUVControllerCount(int count)
{
    // Records beyond the count keep their data but update no longer walks them.
    mUVControllerCount = static_cast<uint32_t>(limitCount(count, kMaxUVControllers, "UV controllers"));
}

void cHcAnimatedMaterial::setUVController(int index, cUVControllerDesc desc)
{
    if (index < 0 || index >= kMaxUVControllers)
    {
        cDebugStream::outputError("Material \"%s\" has %d UV controllers: controller %d refused",
                                  mName.getCStr(), kMaxUVControllers, index);
        return;
    }
    cUVController& controller = mUVControllers[index];
    controller.mUVChannel = desc.mUVChannel;
    controller.mSpeedU = desc.mSpeedU;
    controller.mSpeedV = desc.mSpeedV;
    // Setting a controller is what activates it; update skips records left inactive.
    controller.mActive = true;
}

cHcAnimatedMaterial::cUVControllerDesc cHcAnimatedMaterial::getUVController(int index) const
{
    if (index < 0 || index >= kMaxUVControllers)
        return cUVControllerDesc();
    const cUVController& controller = mUVControllers[index];
    return {controller.mUVChannel, controller.mSpeedU, controller.mSpeedV};
}

void cHcAnimatedMaterial::setTextureAnimatorCount(int count)
{
    mTextureAnimatorCount =
        static_cast<uint32_t>(limitCount(count, kMaxTextureAnimators, "texture animators"));
}

cHcAnimatedMaterial::cTextureAnimator* cHcAnimatedMaterial::getTextureAnimator(int index)
{
    if (index < 0 || index >= kMaxTextureAnimators)
    {
        cDebugStream::outputError("Material \"%s\" has %d texture animators: animator %d refused",
                                  mName.getCStr(), kMaxTextureAnimators, index);
        return nullptr;
    }
    // The caller fills the record in place through this pointer.
    return &mTextureAnimators[index];
}

bool cHcAnimatedMaterial::getUVMatrix(float (&rows)[2][4]) const
{
    // A material without controllers leaves the slot as an earlier apply
    // loaded it.
    if (mUVControllerCount == 0)
        return false;
    // Only the last counted controller reaches the graphics processor, so with two controllers the
    // first never shows.
    const float* u = mUVControllers[mUVControllerCount - 1].mUVMatrix.m;
    // Each row pairs a scale with the scroll in its last column. For example, a scroll of 0.5 on u
    // gives row 0 = (1, 0, 0, 0.5).
    rows[0][0] = u[0];
    rows[0][1] = 0.0f;
    rows[0][2] = 0.0f;
    rows[0][3] = u[8];
    rows[1][0] = 0.0f;
    rows[1][1] = u[5];
    rows[1][2] = 0.0f;
    rows[1][3] = u[9];
    return true;
}
