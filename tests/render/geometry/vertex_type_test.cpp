// Vertex types: the fields a format decodes to, their sizes, and the
// thread-safe lazy decoding.

#include "render/geometry/vertex_type.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Each case lists, in order, the usage, usage index and size of every field a flag word decodes
// to; vertexSize is their sum. For example, 0xF001 gives a 12-byte field of usage 0 and then four
// 8-byte fields of usage 4 with indices 0 to 3, so 12 + 4 × 8 = 44.
TEST(VertexTypeTest, FormatsDecodeToFieldsInTableOrder)
{
    const struct
    {
        uint32_t flags;
        std::vector<unsigned int> usages;
        std::vector<unsigned int> usageIndices;
        std::vector<unsigned int> sizes;
        unsigned int vertexSize;
    } cases[] = {
        {0x1101, {0, 2, 4}, {0, 0, 0}, {12, 4, 8}, 24},
        {0x10000011, {0, 1, 3}, {0, 0, 0}, {12, 12, 0}, 24}, // weights: no room in a vertex
        {0x21, {0, 24}, {0, 0}, {12, 36}, 48},
        {0xF001, {0, 4, 4, 4, 4}, {0, 0, 1, 2, 3}, {12, 8, 8, 8, 8}, 44},
        {0x1 | 0x40 | 0x200, {0}, {0}, {12}, 12}, // bits outside the table are ignored
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        cHcVertexTypeWii type(c.flags);
        // A new type starts at kNotDecoded and decodes on the first getter call, so this check has
        // to run before getNumFields.
        EXPECT_EQ(type.mNumFields, cHcVertexTypeWii::kNotDecoded);
        ASSERT_EQ(type.getNumFields(), c.usages.size());
        for (unsigned int i = 0; i < c.usages.size(); ++i)
        {
            EXPECT_EQ(type.getFieldUsage(i), c.usages[i]);
            // For every decoded field, the platform-specific field type is expected to equal its
            // usage.
            EXPECT_EQ(type.getPlatformSpecificFieldType(i), c.usages[i]);
            EXPECT_EQ(type.getFieldUsageIndex(i), c.usageIndices[i]);
            EXPECT_EQ(type.getFieldSize(i), c.sizes[i]);
        }
        EXPECT_EQ(type.calcSingleVertexSize(), c.vertexSize);
        // An index one past the last field answers HC_USAGE_NONE instead of stopping the program.
        EXPECT_EQ(type.getFieldUsage(static_cast<unsigned int>(c.usages.size())), HC_USAGE_NONE);
        EXPECT_EQ(type.getStorageType(), 0u);
        EXPECT_FALSE(type.hasInstanceVariants());
        EXPECT_FALSE(type.hasPerPassVariants());
    }
}

TEST(VertexTypeTest, TheSingleUVPrelitTypeIsFormat0x1101)
{
    // This shared type must come back as the same object on each call, and it must match the
    // 0x1101 case above.
    cHcVertexTypeWii& type = cHcVertexWiiPrelitSingleUV::getVertexType();
    EXPECT_EQ(type.mFormatFlags, 0x1101u);
    EXPECT_EQ(type.calcSingleVertexSize(), 24u);
    EXPECT_EQ(&type, &cHcVertexWiiPrelitSingleUV::getVertexType());
}

TEST(VertexTypeTest, TypesAreEqualByTheirFlags)
{
    class cOtherType : public cHcVertexType
    {
        unsigned int getNumFields() override { return 0; }
        unsigned int getFieldUsage(unsigned int) override { return 0; }
        unsigned int getFieldUsageIndex(unsigned int) override { return 0; }
        bool operator==(cHcVertexType&) override { return false; }
        unsigned int getStorageType() override { return 1; }
        unsigned int calcSingleVertexSize() override { return 0; }
        unsigned int getPlatformSpecificFieldType(unsigned int) override { return 0; }
        unsigned int getFieldSize(unsigned int) override { return 0; }
    } other;
    // 0x1101 and 0x1001 differ by a single bit, so equality compares the whole flag word.
    cHcVertexTypeWii a(0x1101), b(0x1101), c(0x1001);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    // Comparing against a vertex type of another class is false, even when that class's own
    // operator== is never consulted.
    EXPECT_FALSE(a.operator==(other));
}

// The death tests set this as the tidy-up callback so the stop text reaches stderr, where
// EXPECT_EXIT matches it.
void printStopTextInVertexType()
{
    std::fprintf(stderr, "%s\n", cDebugStream::mStopBuf);
}

TEST(VertexTypeDeathTest, AFieldSizeOfAnUnknownUsageIsABrokenInvariant)
{
    cHcVertexTypeWii unknown(0x1);
    // The fields are set by hand to reach states that decoding would not produce: an unknown usage
    // 7 here, and below a position field in flags that lack the position bit.
    unknown.mNumFields = 1;
    unknown.mFieldUsage[0] = 7;
    // The child must exit with code 255, and the parentheses in the expected text are escaped for
    // the regex match.
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopTextInVertexType;
            unknown.getFieldSize(0);
        },
        testing::ExitedWithCode(255), "Vertex type 0x1: field 0 has no usage the renderer knows \\(7\\)");
    cHcVertexTypeWii positionWithoutBit(0x10);
    positionWithoutBit.mNumFields = 1;
    positionWithoutBit.mFieldUsage[0] = HC_USAGE_POSITION;
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopTextInVertexType;
            positionWithoutBit.getFieldSize(0);
        },
        testing::ExitedWithCode(255), "Vertex type 0x10 has a position field without the position bit");
}

ENGINE_TEST_STARTS_THREADS(VertexTypeTest, ThreadsAskingAtOnceSeeOneDecoding);
TEST(VertexTypeTest, ThreadsAskingAtOnceSeeOneDecoding)
{
    // Each round uses a fresh, undecoded type, which gives the four threads twenty chances to race
    // on the first decode.
    for (int round = 0; round < 20; ++round)
    {
        cHcVertexTypeWii type(0xF111);
        std::vector<unsigned int> sizes(4);
        std::vector<std::thread> threads;
        for (unsigned int& size : sizes)
            threads.emplace_back([&type, &size] { size = type.calcSingleVertexSize(); });
        for (std::thread& thread : threads)
            thread.join();
        for (unsigned int size : sizes)
            EXPECT_EQ(size, 12u + 12u + 4u + 4u * 8u);
    }
}

} // namespace
