// libFuzzer target: arbitrary bytes loaded as a shader-group file through the
// group loader, which reads them with cDeltaSerializer over the renderer's
// generated records. A damaged file must be refused (a message, nothing
// registered) and whatever a loaded one registers removed again, never a
// crash, a stop or a leak.

#include <cstddef>
#include <cstdint>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "render/shaders/shader.h"
#include "render/shaders/shader_group.h"
#include "tests/reflection/memory_file.h"

namespace
{

cFxMemoryHeapPassThru gShaderHeap;
cFxMemoryHeapPassThru gTemporaryHeap;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gShaderHeap.init("FuzzShaders", 1 << 28);
    gTemporaryHeap.init("FuzzTemporaries", 1 << 28);
    gHcDynamicMemory = &gTemporaryHeap;
    cHcShader::mRegistryShadersHeap = &gShaderHeap;
    cHcShader::initRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cMemoryFile file(data, size);
    cHcShaderGroup::load(file, cFxPath("@app:fuzz.shaders"));
    cHcShader::removeAll();
    return 0;
}
