// primitive_set_fuzz: arbitrary bytes as a primitive-set description and its
// two blocks, given to the set the way the object-stream loader gives them.
// Layout: format flags (u32), strip vertices (u16), array count (u8), per
// array offset and size (two i32, at most 17 arrays), data size (u32); then
// the display list, up to its block size, and the vertex data. A description
// that isConsistent accepts must build, walk and free without a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/temporary.h"
#include "render/geometry/primitive_set.h"

namespace
{

class cReader
{
public:
    cReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    template <class T> T read()
    {
        T value{};
        if (mSize - mPos >= sizeof value)
            std::memcpy(&value, mData + mPos, sizeof value);
        mPos += sizeof value < mSize - mPos ? sizeof value : mSize - mPos;
        return value;
    }
    const uint8_t* rest() const { return mData + mPos; }
    size_t restSize() const { return mSize - mPos; }
    void skip(size_t n) { mPos += n < restSize() ? n : restSize(); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

struct cCounter : iHcTriangleVisitor
{
    bool visitTriangle(cFxVector4* v, cFxVector2* t, cFxVector4& n, bool& done) override
    {
        mSum += v[0].x + v[1].y + v[2].z + n.x + (t != nullptr ? t[0].x + t[2].y : 0.0f);
        done = (++mCount % 7) == 0;
        return mCount % 2 == 0;
    }
    float mSum = 0.0f;
    int mCount = 0;
};

// Copies what the input holds into the buffer, as the loader does; returns
// the bytes copied, which the owner is told.
int load(void* buffer, int size, const uint8_t* bytes, size_t available)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    const size_t copied = static_cast<size_t>(size) < available ? static_cast<size_t>(size) : available;
    std::memcpy(buffer, bytes, copied);
    return static_cast<int>(copied);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cFxMemoryHeapPassThru dynamic;
    static cFxMemoryHeapPassThru mem2;
    static bool started = false;
    if (!started)
    {
        dynamic.init("HcDynamicMemory", 64 << 20);
        mem2.init("HcMem2Memory", 64 << 20);
        gHcDynamicMemory = &dynamic;
        gHcMem2Memory = &mem2;
        started = true;
    }
    cReader reader(data, size);
    auto* desc = new cHcPrimitiveSetDescWii;
    auto* array = new cHcPrimitiveSetDescWii::cHcVertexArrayWii;
    desc->mDataType = reader.read<uint32_t>() & 0x1000F131u;
    desc->mIndices = reader.read<uint16_t>();
    desc->mVertexArray = array;
    const int count = reader.read<uint8_t>() % 18;
    array->setArrayCount(count);
    for (int k = 0; k < count; ++k)
    {
        array->setArrayOffset(k, reader.read<int32_t>() % 4096);
        array->setArraySize(k, reader.read<int32_t>() % 4096);
    }
    array->mDataSize = reader.read<uint32_t>() % 65536;

    void* buffer = nullptr;
    int bufferSize = 0;
    desc->acquireBlob(buffer, bufferSize, false, true);
    desc->blobFilled(load(buffer, bufferSize, reader.rest(), reader.restSize()));
    reader.skip(static_cast<size_t>(bufferSize));
    array->acquireBlob(buffer, bufferSize, false, true);
    array->blobFilled(load(buffer, bufferSize, reader.rest(), reader.restSize()));

    char reason[192];
    const bool consistent = desc->isConsistent(reason, sizeof reason);
    {
        const cHcPrimitiveSet set(*desc);
        if (consistent != (set.mData.mArrays != nullptr))
            __builtin_trap();
        cCounter counter;
        set.mData.walkTriangles(counter, true);
        delete desc;
    }
    cHcTemporary::deleteAll();
    if (mem2.getUsedBytes() != 0)
        __builtin_trap();
    return 0;
}
