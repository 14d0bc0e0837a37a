// The draw statistics' per-object tables: four tables of 256 buckets on the
// main heap and 1,024 counters at zero; the draw shutdown's free gives every
// primitive-set, geometry-node and texture record back to the heap.

#include "render/draw/draw_statistics.h"

#include <gtest/gtest.h>

#include <new>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"

namespace
{

// A record from the table's heap under the object's address, as a tool
// filling the statistics would add it.
template <class tRecord>
tRecord* addStatisticsRecord(cHcDrawStatistics::tRecordTable<tRecord>& table, const void* object)
{
    tRecord* record = new (table.getNodeHeap()->alloc(static_cast<int>(sizeof(tRecord)))) tRecord();
    EXPECT_TRUE(table.add(record, object));
    return record;
}

TEST(DrawStatisticsTest, TheTablesTakeTheMainHeapAndTheCountersStartAtZero)
{
    cHcDrawStatistics& statistics = cHcDrawStatistics::getIt();
    cFxMemoryHeap* main = gHcMainMemory;
    EXPECT_EQ(statistics.getPrimitiveSetTable().getNodeHeap(), main);
    EXPECT_EQ(statistics.getGeometryNodeTable().getNodeHeap(), main);
    EXPECT_EQ(statistics.getMaterialTable().getNodeHeap(), main);
    EXPECT_EQ(statistics.getTextureTable().getNodeHeap(), main);
    EXPECT_EQ(statistics.getPrimitiveSetTable().getTable().getBucketCount(), 256);
    EXPECT_EQ(statistics.getPrimitiveSetTable().getCount(), 0) << "nothing in the program adds records";
    for (int i = 0; i < cHcDrawStatistics::kCounterCount; ++i)
        ASSERT_EQ(statistics.getCounters()[i], 0u) << i;
}

TEST(DrawStatisticsTest, FreeingGivesEveryRecordAndNodeBackToTheMainHeap)
{
    cHcDrawStatistics& statistics = cHcDrawStatistics::getIt();
    cFxMemoryHeap* main = gHcMainMemory;
    const int before = main->getUsedBytes();
    // Neighbouring addresses: several records share a bucket.
    const char objects[6] = {};
    auto* set = addStatisticsRecord(statistics.getPrimitiveSetTable(), &objects[0]);
    addStatisticsRecord(statistics.getPrimitiveSetTable(), &objects[1]);
    addStatisticsRecord(statistics.getPrimitiveSetTable(), &objects[2]);
    addStatisticsRecord(statistics.getGeometryNodeTable(), &objects[3]);
    addStatisticsRecord(statistics.getGeometryNodeTable(), &objects[4]);
    addStatisticsRecord(statistics.getTextureTable(), &objects[5]);
    EXPECT_GT(main->getUsedBytes(), before);
    ASSERT_NE(statistics.getPrimitiveSetTable().find(&objects[0]), nullptr);
    EXPECT_EQ(*statistics.getPrimitiveSetTable().find(&objects[0]), set);
    EXPECT_EQ(statistics.getPrimitiveSetTable().find(&objects[3]), nullptr);

    statistics.freePrimitiveSets();
    EXPECT_EQ(statistics.getPrimitiveSetTable().getCount(), 0);
    EXPECT_EQ(statistics.getGeometryNodeTable().getCount(), 0);
    EXPECT_EQ(statistics.getTextureTable().getCount(), 0);
    EXPECT_EQ(main->getUsedBytes(), before);
}

} // namespace
