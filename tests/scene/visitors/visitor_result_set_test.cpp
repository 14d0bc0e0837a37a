// The result set's record protocol: where records go, what they start with,
// and what a full set does.
#include "scene/visitors/visitor_result_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "scene/collision/collision_primitive.h"
#include "scene/visitors/finders.h"

namespace
{

// A record kind of a given size, its bytes filled with 0xAB.
class cSizedPrimitive : public cHcVisitorPrimitive
{
public:
    // mSize is both the size reported and the number of bytes filled.
    explicit cSizedPrimitive(unsigned int size) : mSize(size) {}
    // Writes only when handed a record and returns the size either way.
    unsigned int createNewResult(void* record) const override
    {
        if (record != nullptr)
            std::memset(record, 0xAB, mSize);
        return mSize;
    }
    unsigned int mSize;
};

TEST(VisitorResultSetTest, RecordsTakeMultiplesOfSixteenAndStartWithFlagsAndTheUserWord)
{
    // Three slots of 128 bytes each. The constructor argument becomes mRequestFlags.
    tHcVisitorResultSet<3> results(1);
    EXPECT_EQ(results.getCount(), 0u);
    EXPECT_EQ(results.mStorageSize, 3u * 128u);
    EXPECT_EQ(results.mUserWord, 0u);
    EXPECT_EQ(results.mRequestFlags, 1u);
    results.mUserWord = 0x1234;
    const cHcVisitorFindLODSelector finder(nullptr);
    const cSizedPrimitive odd(17);
    const cSizedPrimitive whole(128);
    void* first = results.addNew(&finder);
    void* second = results.addNew(&odd);
    void* third = results.addNew(&whole);
    // Records are packed from the start of the storage. Trace: the finder's record takes 16 bytes,
    // so the second starts at 16. Its 17 bytes round up to 32, so the third starts at 48. That
    // one's 128 bytes bring the total to 176.
    EXPECT_EQ(first, results.mStorage);
    EXPECT_EQ(static_cast<uint8_t*>(second), results.mStorage + 16);
    EXPECT_EQ(static_cast<uint8_t*>(third), results.mStorage + 48);
    EXPECT_EQ(results.mStorageUsed, 176u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(results.mStorage) % 16, 0u);
    // The header overwrites the start of the 0xAB fill. Flags come back cleared, and the set's
    // user word is copied in.
    const auto* header = static_cast<const sHcResultHeader*>(second);
    EXPECT_EQ(header->mFlags, 0u);
    EXPECT_EQ(header->mUserWord, 0x1234u);
    EXPECT_EQ(results.findResult(&odd), second);
    // getOwner maps a record's position back to the primitive that added it.
    EXPECT_EQ(results.getOwner(2), &whole);
}

// Every slot taken, or a record larger than a slot: nothing is added and
// nothing written past the storage.
TEST(VisitorResultSetTest, AFullSetAddsNothing)
{
    const cSizedPrimitive small(8);
    tHcVisitorResultSet<2> slots(0);
    EXPECT_NE(slots.addNew(&small), nullptr);
    EXPECT_NE(slots.addNew(&small), nullptr);
    // The third add fails on the slot count alone: 32 of 256 bytes are used.
    EXPECT_EQ(slots.addNew(&small), nullptr);
    EXPECT_EQ(slots.getCount(), 2u);
    EXPECT_EQ(slots.mStorageUsed, 32u);

    const cSizedPrimitive tooLarge(129);
    tHcVisitorResultSet<2> storage(0);
    // 129 bytes exceeds one 128-byte slot, so it is refused even though the set holds 256 bytes.
    EXPECT_EQ(storage.addNew(&tooLarge), nullptr);
    EXPECT_EQ(storage.getCount(), 0u);
    EXPECT_EQ(storage.mStorageUsed, 0u);
}

TEST(VisitorResultSetTest, AHitRecordStartsEmpty)
{
    tHcVisitorResultSet<1> results(0);
    class cQuery : public cHcCollisionPrimitive
    {
    public:
        bool canVisitInGeometrySpace() override { return false; }
        bool visitTriangle(cFxVector4*, cFxVector2*, cHcVisitorContext&, cFxVector4&, bool&) override { return false; }
        bool visitTriangleStrip(cFxVector4*, int, cHcVisitorContext&, bool&) override { return false; }
        void calcBoundingSphere(cFxVector4&, float&) const override {}
    } query;
    // Collision primitives start out collidable-only.
    EXPECT_TRUE(query.mCollidableOnly);
    auto* record = static_cast<sHcCollisionResult*>(results.addNew(&query));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mFlags, 0u);
    EXPECT_TRUE(record->mPoint == cFxVector4());
    EXPECT_TRUE(record->mNormal == cFxVector4());
    EXPECT_EQ(record->mU, 0.0f);
    // A hit record takes exactly its own size rounded up to 16.
    EXPECT_EQ(results.mStorageUsed, cHcVisitorResultSet::roundedSize(sizeof(sHcCollisionResult)));
}

} // namespace
