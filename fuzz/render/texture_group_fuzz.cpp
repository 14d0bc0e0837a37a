// libFuzzer target: arbitrary bytes loaded as a texture-group file through
// the texture loader, which reads them with cDeltaSerializer over the
// renderer's generated records. A damaged file must be refused (the loader
// writes a message and registers nothing) and a loaded one removed again,
// never a crash, a stop or a leak.

#include <cstddef>
#include <cstdint>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "render/textures/texture.h"
#include "render/textures/texture_resolver.h"
#include "tests/reflection/memory_file.h"

namespace
{

cFxMemoryHeapPassThru gGroupHeap;
cFxMemoryHeapPassThru gTemporaryHeap;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gGroupHeap.init("FuzzGroups", 1 << 28);
    gTemporaryHeap.init("FuzzTemporaries", 1 << 28);
    gHcDynamicMemory = &gTemporaryHeap;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cMemoryFile file(data, size);
    // The first byte asks for debug data, so that path is reached too.
    const bool debugData = size > 0 && (data[0] & 1) != 0;
    cHcTextureGroup* group = cHcTexture::loadGroup(file, cFxPath("@app:fuzz.TgWii"), &gGroupHeap, debugData);
    if (group != nullptr)
        cHcTexture::removeGroup(group);
    cHcTexture::removeAll();
    return 0;
}
