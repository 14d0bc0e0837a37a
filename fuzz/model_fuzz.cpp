// libFuzzer target: arbitrary bytes loaded as a model file through
// cHcGeometry::load, which reads them with cDeltaSerializer over the
// renderer's generated records (model, nodes, primitive sets, materials). A
// damaged file must be refused (a message, a null model, no temporaries
// left) and a loaded one destroyed again, never a crash, a stop or a leak.
//
// Each input is written to the disc as fuzz.GeoWii, in a temporary disc root
// of its own, and loaded by name as the game loads models.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/base.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/temporary.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "render/materials/base_material.h"
#include "scene/geometry/geometry.h"

namespace
{

cFxMemoryHeapPassThru gTemporaryHeap;
cFxMemoryHeapPassThru gMem2Heap;
std::string gModelPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/model_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    const std::string root = pattern;
    gModelPath = root + "/fuzz.GeoWii";
    DVDSetDiscRoot(root.c_str());
    NANDSetRootDirectory(root.c_str());
    hcBaseInit(0, nullptr, false, false);
    gTemporaryHeap.init("FuzzTemporaries", 1 << 28);
    gMem2Heap.init("FuzzMem2", 1 << 28);
    gHcDynamicMemory = &gTemporaryHeap;
    gHcMem2Memory = &gMem2Heap;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(gModelPath.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    delete cHcGeometry::load(cFxString<char>("@app:fuzz"));
    // A refused or loaded model leaves no temporaries and nothing in the
    // second memory bank.
    if (gTemporaryHeap.getUsedBytes() != 0 || gMem2Heap.getUsedBytes() != 0)
        std::abort();
    return 0;
}
