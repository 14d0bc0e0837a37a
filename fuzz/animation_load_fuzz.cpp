// libFuzzer target: arbitrary bytes as an animation file read by
// Graphics::exAnimation_load into a heap of its own and handed to the
// animation reader. Whatever the bytes, the load must end without a crash
// or a stop, and the heap must hold exactly the bytes of an animation it
// returned, or nothing.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "scene/animation/animation.h"
#include "scene/animation/animation_load.h"

namespace
{

cFxMemoryHeapPassThru gAnimationHeap;
std::string gFilePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/animation_load_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    const std::string root = pattern;
    gFilePath = root + "/anims/fuzz.ban";
    if (std::system(("mkdir -p '" + root + "/anims'").c_str()) != 0)
        std::abort();
    DVDSetDiscRoot(root.c_str());
    NANDSetRootDirectory(root.c_str());
    hcBaseInit(0, nullptr, false, false);
    gAnimationHeap.init("FuzzAnimations", 1 << 28);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(gFilePath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    cAnimation* animation = Graphics::exAnimation_load("@app:anims/", "fuzz", &gAnimationHeap);
    const int held = gAnimationHeap.getUsedBytes();
    if (animation == nullptr ? held != 0 : held != static_cast<int>(size))
        std::abort();
    if (animation != nullptr)
        gAnimationHeap.free(animation, static_cast<int>(size));
    return 0;
}
