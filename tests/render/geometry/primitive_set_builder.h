// Builds primitive-set descriptions the way the object-stream loader does:
// the sizing properties first, then each description's block through its
// blob callback, with the bytes a model file holds (big-endian).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/temporary.h"
#include "platform/gx/gx_enum.h"
#include "render/geometry/primitive_set.h"

namespace primtest
{

inline void putBe16(std::vector<uint8_t>& bytes, uint16_t v)
{
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
}

inline void putBeFloat(std::vector<uint8_t>& bytes, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(bits >> shift));
}

inline std::vector<uint8_t> floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float f : values)
        putBeFloat(bytes, f);
    return bytes;
}

struct sArray
{
    std::vector<uint8_t> bytes;
    int32_t offset = -1; // -1: right after the array before it
};

// A strip: per vertex, one index per field of the format (weights excluded).
struct sStrip
{
    uint32_t format = 0;
    std::vector<std::vector<uint16_t>> vertices;
    std::vector<sArray> arrays;
    int32_t dataSize = -1; // -1: up to the end of the last array
};

// One triangle of positions only (format 0x1), its three vertices in order.
inline sStrip oneTriangle()
{
    sStrip strip;
    strip.format = 0x1;
    strip.vertices = {{0}, {1}, {2}};
    strip.arrays = {{floats({0, 0, 0, 1, 0, 0, 0, 1, 0})}};
    return strip;
}

// The display list a tool writes: strip command, count, indices, padding.
inline std::vector<uint8_t> displayList(const sStrip& strip)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(GX_TRIANGLESTRIP);
    putBe16(bytes, static_cast<uint16_t>(strip.vertices.size()));
    for (const std::vector<uint16_t>& vertex : strip.vertices)
        for (uint16_t index : vertex)
            putBe16(bytes, index);
    return bytes;
}

// Sets the properties of `desc` and loads both blocks.
inline cHcPrimitiveSetDescWii* build(const sStrip& strip)
{
    auto* desc = new cHcPrimitiveSetDescWii;
    auto* array = new cHcPrimitiveSetDescWii::cHcVertexArrayWii;
    if (desc == nullptr || array == nullptr)
        return nullptr;
    desc->mNumPrimitives = strip.vertices.size() >= 2 ? static_cast<uint32_t>(strip.vertices.size() - 2) : 0;
    desc->mIndices = static_cast<uint32_t>(strip.vertices.size());
    desc->mDataType = strip.format;
    desc->mVertexArray = array;
    const std::vector<uint8_t> list = displayList(strip);
    void* data = nullptr;
    int size = 0;
    desc->acquireBlob(data, size, false, true);
    if (data != nullptr)
        std::memcpy(data, list.data(), std::min<size_t>(list.size(), static_cast<size_t>(size)));

    std::vector<uint8_t> block;
    array->setArrayCount(static_cast<int>(strip.arrays.size()));
    for (size_t k = 0; k < strip.arrays.size(); ++k)
    {
        const sArray& a = strip.arrays[k];
        const int32_t offset = a.offset >= 0 ? a.offset : static_cast<int32_t>(block.size());
        if (block.size() < offset + a.bytes.size())
            block.resize(offset + a.bytes.size());
        std::memcpy(block.data() + offset, a.bytes.data(), a.bytes.size());
        array->setArrayOffset(static_cast<int>(k), offset);
        array->setArraySize(static_cast<int>(k), static_cast<int32_t>(a.bytes.size()));
    }
    array->mDataSize =
        strip.dataSize >= 0 ? static_cast<uint32_t>(strip.dataSize) : static_cast<uint32_t>(block.size());
    block.resize(array->mDataSize);
    array->acquireBlob(data, size, false, true);
    if (data != nullptr)
        std::memcpy(data, block.data(), static_cast<size_t>(size));
    return desc;
}

// The dynamic and second-bank heaps of a load; every test ends with no
// temporaries and nothing left in the second bank.
class PrimitiveSetHeaps : public ::testing::Test
{
protected:
    static cFxMemoryHeapPassThru& dynamicHeap()
    {
        static cFxMemoryHeapPassThru heap;
        return heap;
    }
    static cFxMemoryHeapPassThru& mem2Heap()
    {
        static cFxMemoryHeapPassThru heap;
        return heap;
    }

    void SetUp() override
    {
        ASSERT_TRUE(dynamicHeap().init("HcDynamicMemory", 1 << 20));
        ASSERT_TRUE(mem2Heap().init("HcMem2Memory", 4 << 20)); // room for the frame buffers
        mSavedDynamic = gHcDynamicMemory;
        mSavedMem2 = gHcMem2Memory;
        gHcDynamicMemory = &dynamicHeap();
        gHcMem2Memory = &mem2Heap();
    }
    void TearDown() override
    {
        cHcTemporary::deleteAll();
        // The tracking list keeps the heap of its first node; this one goes.
        cHcTemporary::mList.mHeap = nullptr;
        EXPECT_EQ(mem2Heap().getUsedBytes(), 0);
        EXPECT_EQ(dynamicHeap().getUsedBytes(), 0);
        gHcDynamicMemory = mSavedDynamic;
        gHcMem2Memory = mSavedMem2;
        mem2Heap().shutdown();
        dynamicHeap().shutdown();
    }

    cFxMemoryHeap* mSavedDynamic = nullptr;
    cFxMemoryHeap* mSavedMem2 = nullptr;
};

} // namespace primtest
