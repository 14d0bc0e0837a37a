/*
 * Recognises an animation image by its leading version word and passes it to the loader for that
 * layout. A loaded animation reads its name, bone count, flags and duration straight from the
 * attached image at fixed offsets. Loading and unloading with a heap place a main-heap redirect
 * around the work, and the animation frees its image through the heap it recorded when
 * constructed.
 */
#include "scene/animation/animation.h"

#include <bit>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/textures/main_heap.h"
#include "scene/animation/animation_keys.h"
#include "scene/animation/animation_versions.h"

using namespace AnimationFormat;

// Passed to every heap redirect; false unless set elsewhere.
bool cAnimation::mIsThreadSafe = false;

namespace
{

// The version word, compared bit for bit with the five single-precision
// constants.
const sLayout* layoutOf(const unsigned char* data, unsigned int size)
{
    if (data == nullptr || size < 4)
        return nullptr;
    const uint32_t version = AnimationKeys::readU32(data);
    // Only these five words are accepted; any other version gives null.
    for (const sLayout* layout : {&kLayout02, &kLayout03, &kLayout04, &kLayout05, &kLayout06})
        if (version == std::bit_cast<uint32_t>(layout->mVersion))
            return layout;
    return nullptr;
}

} // namespace

cAnimation::cAnimation() : mHeap(gHcMainMemory) {}

cAnimation::~cAnimation()
{
    if (mImage != nullptr)
        mHeap->free(mImage, static_cast<int>(mSize));
}

void cAnimation::operator delete(void* block, std::size_t size)
{
    // The object goes back as main memory whatever heap its image came from.
    memory_free(block, static_cast<unsigned int>(size), eMemoryTypeMain);
}

void cAnimation::attach(unsigned char* image, unsigned int size)
{
    mSize = size;
    mImage = image;
    // The header follows the 4-byte version word. Attaching drops any trigger stream.
    mHeader = image + 4;
    mTriggerStream = nullptr;
}

const char* cAnimation::getName() const
{
    return reinterpret_cast<const char*>(mImage + kNameOffset);
}

unsigned int cAnimation::getNumAnimationBones() const
{
    return AnimationKeys::readU32(mImage + kBoneCountOffset);
}

unsigned int cAnimation::getFlags() const
{
    return AnimationKeys::readU32(mImage + kFlagsOffset);
}

float cAnimation::getDuration() const
{
    return AnimationKeys::readF32(mImage + kDurationOffset);
}

void cAnimation::setTriggerStream(cAnimationTriggersStream* stream)
{
    mTriggerStream = stream;
}

cAnimationTriggersStream* cAnimation::getTriggerStream()
{
    return mTriggerStream;
}

unsigned int cAnimation::getSize() const
{
    return 0;
}

const char* cAnimation::findFault(const unsigned char* data, unsigned int size)
{
    const sLayout* layout = layoutOf(data, size);
    if (layout == nullptr)
        return "the version is not one of 0.2, 0.3, 0.4, 0.5 and 0.6";
    return findLayoutFault(*layout, data, size);
}

cAnimation* cAnimation::load(unsigned char* data, unsigned int size)
{
    const sLayout* layout = layoutOf(data, size);
    if (layout == nullptr)
        return nullptr;
    // Loaders get the address past the version word as an integer, but the recorded size still
    // counts that word.
    uintptr_t cursor = reinterpret_cast<uintptr_t>(data) + 4;
    const int recorded = static_cast<int>(size);
    if (layout == &kLayout02)
        return cAnimation0::load(cursor, recorded);
    if (layout == &kLayout03)
        return cAnimation1::load(cursor, recorded);
    if (layout == &kLayout04)
        return cAnimation2::load(cursor, recorded);
    if (layout == &kLayout05)
        return cAnimation3::load(cursor, recorded);
    // Only layout 0.6 can remain here, since layoutOf returns one of the five.
    return cAnimation2B::load(cursor, recorded);
}

cAnimation* cAnimation::load(unsigned char* data, unsigned int size, cFxMemoryHeap* heap)
{
    // A null heap means main memory.
    if (heap == nullptr)
        heap = gHcMainMemory;
    // The redirect object lives until the function returns, so it spans the whole load.
    const cHcBaseMainHeap redirect(heap, mIsThreadSafe);
    return load(data, size);
}

void cAnimation::unload(cAnimation* animation)
{
    if (animation == nullptr)
        return;
    // The deletion runs under the animation's own heap and the same thread-safety setting.
    const cHcBaseMainHeap redirect(animation->mHeap, mIsThreadSafe);
    delete animation;
}
