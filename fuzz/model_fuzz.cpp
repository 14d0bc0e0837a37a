// libFuzzer target: arbitrary bytes loaded as a model file through the model
// loader, which reads them with cDeltaSerializer over the renderer's
// generated records. A damaged file must be refused (the loader writes a
// message and keeps nothing of it) and a loaded model destroyed again, never
// a crash, a stop or a leak.

#include <cstddef>
#include <cstdint>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/pass_through_heap.h"
#include "render/draw/matrix_pipeline.h"
#include "render/geometry/geometry.h"
#include "render/textures/main_heap.h"
#include "tests/reflection/memory_file.h"

namespace
{

cFxMemoryHeapPassThru gModelHeap;
cFxMemoryHeapPassThru gTemporaryHeap;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gModelHeap.init("FuzzModels", 1 << 28);
    gTemporaryHeap.init("FuzzTemporaries", 1 << 28);
    gHcDynamicMemory = &gTemporaryHeap;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cMemoryFile file(data, size);
    cHcBaseMainHeap heap(&gModelHeap, false);
    cHcGeometry* model = cHcGeometry::load(file, cFxPath("@app:fuzz.GeoWii"));
    if (model != nullptr)
    {
        // What drawing and instancing read must hold together.
        model->computeWorldTransforms(gIdentity, false);
        delete model;
    }
    return 0;
}
