// libFuzzer target: arbitrary bytes as an animation image handed to
// cAnimation::load in a heap of its own. A refused image must come back
// unchanged with the heap holding only it; a loaded clip is sampled with
// every bone mapped (set and blended at time 0, half its duration, its end
// and beyond; bone translations, first and last keys, names) and unloaded,
// after which the heap must be empty. No crash, stop, read past the image
// or leak, whatever the bytes.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/containers/bit_array.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector4.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "scene/animation/animation.h"

namespace
{

cFxMemoryHeapPassThru gAnimationHeap;
volatile std::size_t gSink = 0;

void sample(cAnimation& animation)
{
    const unsigned int bones = animation.getNumAnimationBones();
    // More bones than 16-bit indices reach share the last ones.
    std::vector<unsigned short> map(bones);
    const unsigned int slots = bones < 0xFFFF ? bones : 0xFFFF;
    for (unsigned int b = 0; b < bones; ++b)
        map[b] = static_cast<unsigned short>(b < slots ? b : slots - 1);
    std::vector<cFxQuaternion> rotations(slots + 1);
    std::vector<cFxVector4> translations(slots + 1);
    std::vector<cFxVector4> scales(slots + 1);
    std::vector<uint32_t> words(slots / 32 + 1);
    cFxBitArray written(slots + 1, words.data());

    const float duration = animation.getDuration();
    for (float time : {0.0f, duration * 0.5f, duration, duration * 2.0f + 1.0f, -1.0f})
    {
        animation.setAtTime(time, map.data(), slots, rotations.data(), translations.data(), scales.data(), written);
        animation.blendAtTime(time, 0.5f, 0.5f, map.data(), slots, rotations.data(), translations.data(),
                              scales.data(), written);
        for (unsigned int b = 0; b < bones; ++b)
        {
            cFxVector4 out;
            animation.getBoneTranslation(b, time, &out);
        }
    }
    // Names are read as their users read them: the clip's as a C string,
    // a bone's over at most the name length.
    const unsigned int nameLength = animation.getMaxBoneNameLength();
    std::size_t characters = std::strlen(animation.getName());
    for (unsigned int b = 0; b < bones; ++b)
    {
        cFxVector4 out;
        animation.getBoneFirstFrameTranslation(b, &out);
        animation.getBoneLastFrameTranslation(b, &out);
        characters += strnlen(animation.getBoneName(b), nameLength);
    }
    gSink = characters;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hcBaseEnsureMemoryInitialised();
    gAnimationHeap.init("FuzzAnimations", 1 << 28);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int bytes = static_cast<int>(size);
    auto* image = static_cast<unsigned char*>(gAnimationHeap.alloc(bytes));
    if (image == nullptr)
        return 0;
    std::memcpy(image, data, size);
    cAnimation* animation = cAnimation::load(image, static_cast<unsigned int>(size), &gAnimationHeap);
    if (animation == nullptr)
    {
        if (std::memcmp(image, data, size) != 0 || gAnimationHeap.getUsedBytes() != bytes)
            std::abort();
        gAnimationHeap.free(image, bytes);
        return 0;
    }
    sample(*animation);
    cAnimation::unload(animation);
    if (gAnimationHeap.getUsedBytes() != 0)
        std::abort();
    return 0;
}
